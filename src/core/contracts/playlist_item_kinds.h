#pragma once
// The kinds of playlist items, each a marker the factory's creators answer through.

#include "core/contracts/file_type_handler.h"
#include "core/contracts/playlist.h"
#include "core/contracts/playlist_item.h"
#include "core/contracts/stream.h"

namespace kestrova {

// An item that plays an audio file.
class IFilePlaylistItem : public virtual IPlaylistItem {
public:
    KESTROVA_INTERFACE("{25B41388-72A2-41CE-A08C-6D976D3ADF62}");
    // The item's location: a file path (stored with "\" or "/"), or a URL, "db:" or "ram:".
    virtual std::string GetFilename() = 0;
    // A different name drops the cached file-type handler.
    virtual void SetFilename(const std::string& iValue) = 0;
    // The audio data of a "ram:" location.
    virtual TRef<IStream> GetFileData() = 0;
    virtual void SetFileData(const TRef<IStream>& iValue) = 0;
    // A tag value of the file by name; empty when the file's handler cannot read tags.
    virtual std::string GetFileTagData(const std::string& iName) = 0;
    // The metadata sidecar (".kmd"): true when one was read. Plain files only.
    virtual bool LoadKMD() = 0;
    virtual void SaveKMD() = 0;
    // Positions taken from a "~seconds" suffix of the file name; the ones set.
    virtual TCuePositionTypes UpdateTilde() = 0;
    // The handler that serves this file; a plain one that supports nothing when none does.
    virtual TRef<IFileTypeHandler> GetFileTypeHandler() = 0;
    // A new reader over the item's audio data (memory data or the file manager's stream).
    virtual TRef<IStream> CreateFileStream() = 0;
};

// The factory class of the file item classes.
class IFilePlaylistItemClass : public virtual IFactoryClass {
public:
    KESTROVA_INTERFACE("{D43B4F02-00D2-409D-8A96-C6BA5EA4FD25}");
    virtual bool SupportsExtension(const std::string& iExtension) = 0;
};

// An item that stops the automation.
class IBreakPlaylistItem : public virtual IPlaylistItem {
public:
    KESTROVA_INTERFACE("{100FEBDC-5A8F-4BA6-9300-2A71CC878A2E}");
};

// An item whose command text goes to the remote controller.
class ICommandPlaylistItem : public virtual IPlaylistItem {
public:
    KESTROVA_INTERFACE("{9407BADF-A30E-43DC-A438-3EC7A3C1573F}");
    virtual std::string GetCommand() = 0;
    virtual void SetCommand(const std::string& iValue) = 0;
};

// An item that plays a playlist of its own.
class IContainerPlaylistItem : public virtual IPlaylistItem {
public:
    KESTROVA_INTERFACE("{BC717A27-DBCF-4C14-A876-E477EBF0C807}");
    virtual TRef<IPlaylist> GetPlaylist() = 0; // the items inside the container
    // Kept with the item for the editors; playback does not read it.
    virtual TTimeValue GetInnerFadeDuration() = 0;
    virtual void SetInnerFadeDuration(TTimeValue iValue) = 0;
};

// A container with one playlist per region.
class IRegionContainerPlaylistItem : public virtual IPlaylistItem {
public:
    KESTROVA_INTERFACE("{C1FB0CE2-DC04-4010-B633-123FBC30CAFB}");
    // Regions 1 to 255. Whether the region's playlist exists and holds an item.
    virtual bool HasContent(TRegion iRegion) = 0;
    // The region's playlist, made empty when it is missing.
    virtual TRef<IPlaylist> GetContent(TRegion iRegion) = 0;
    // afmSilence spreads the time a region is shorter than the item over the gaps between its
    // items.
    virtual TAutoFillMethod GetAutoFillMethod() = 0;
    virtual void SetAutoFillMethod(TAutoFillMethod iValue) = 0;
};

// A placeholder that holds text only.
class IDummyPlaylistItem : public virtual IPlaylistItem {
public:
    KESTROVA_INTERFACE("{9EEAA260-FBB4-46C4-9078-89CE1C5A119C}");
};

class ISilencePlaylistItem : public virtual IPlaylistItem {
public:
    KESTROVA_INTERFACE("{DA02B967-3352-4158-B11E-DE91B3D5FB2C}");
};

// Silence until the player stops or fades it.
class IInfiniteSilencePlaylistItem : public virtual IPlaylistItem {
public:
    KESTROVA_INTERFACE("{44FDF9CB-E8AD-422F-8A9B-E2624D57C1DE}");
};

// An item that plays what it finds at a URL.
class IURLPlaylistItem : public virtual IPlaylistItem {
public:
    KESTROVA_INTERFACE("{BFB5D018-66D4-4349-8638-C76ECCA907FE}");
    virtual std::string GetURL() = 0;
    virtual void SetURL(const std::string& iValue) = 0;
};

// An item that plays a network stream.
class IStreamPlaylistItem : public virtual IURLPlaylistItem {
public:
    KESTROVA_INTERFACE("{9BAA87CB-EE1C-49FB-8007-4C458E5F5D6F}");
    // Seconds a lost connection may last before the stream counts as ended; 0: wait for ever.
    virtual int32_t GetTimeout() = 0;
    virtual void SetTimeout(int32_t iValue) = 0;
};

} // namespace kestrova
