#pragma once
// The kinds of playlist items, each a marker the factory's creators answer through.

#include "core/contracts/playlist_item.h"

namespace kestrova {

// An item that plays an audio file.
class IFilePlaylistItem : public virtual IPlaylistItem {
public:
    KESTROVA_INTERFACE("{25B41388-72A2-41CE-A08C-6D976D3ADF62}");
    // The item's location: a file path (stored with "\" or "/"), or a URL, "db:" or "ram:".
    virtual std::string GetFilename() = 0;
    // A tag value of the file by name; empty when the file's handler cannot read tags.
    virtual std::string GetFileTagData(const std::string& iName) = 0;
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
};

// An item that plays a playlist of its own.
class IContainerPlaylistItem : public virtual IPlaylistItem {
public:
    KESTROVA_INTERFACE("{BC717A27-DBCF-4C14-A876-E477EBF0C807}");
};

// A container with one playlist per region.
class IRegionContainerPlaylistItem : public virtual IPlaylistItem {
public:
    KESTROVA_INTERFACE("{C1FB0CE2-DC04-4010-B633-123FBC30CAFB}");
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

// An item that plays a network stream.
class IStreamPlaylistItem : public virtual IPlaylistItem {
public:
    KESTROVA_INTERFACE("{9BAA87CB-EE1C-49FB-8007-4C458E5F5D6F}");
};

} // namespace kestrova
