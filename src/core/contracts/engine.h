#pragma once
// IEngine and IEngineInfo: the playout engine as the instance finds it among its clients, and
// the counts of playlists, players and cart players that the command vocabulary is built from.
// The instance answers IEngineInfo itself from the configuration while no engine runs.
// IEngineDesktopPlugin: a component that keeps its own contents in the desktop file.

#include "core/contracts/client_list.h"
#include "core/interface.h"
#include "core/observable.h"
#include "core/xml.h"

#include <cstdint>
#include <string>

namespace kestrova {

// core/contracts/playback_control.h: a playout playlist, and so a playlist; the instance's
// contracts that name the engine stay clear of the playlist's.
class IPlaybackControl;
// playout/cart_wall_interface.h: the playout's own type.
class ICartWallControl;

class IEngineDesktopPlugin : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{D5941B3D-6583-40DB-A3D5-0AF7486871C4}");
    // iXML is the desktop's root element.
    virtual void LoadDesktopContents(const XmlNode& iXML) = 0;
    // Appends the plug-in's elements to iParentNode, the root.
    virtual void SaveDesktopContents(const TRef<XmlDocument>& iDocument, const XmlNode& iParentNode,
                                     bool iAsTemplate) = 0;
    virtual void ClearDesktopContents() = 0;
};

// The running playout engine: its playlists, its cart wall, the players on air and the desktop
// file that stores all of them.
class IEngine : public virtual IUpdateObject {
public:
    KESTROVA_INTERFACE("{2CAF4D73-7981-4BFC-ADAA-026A00539379}");
    virtual int32_t GetPlaybackControlCount() = 0;
    // Raises the range error unless 0 <= iIndex < GetPlaybackControlCount.
    virtual TRef<IPlaybackControl> GetPlaybackControl(int32_t iIndex) = 0;
    // None without a cart wall.
    virtual TRef<ICartWallControl> GetCartwallControl() = 0;
    // The players now playing (their IPlaylistPlayerControl or ICartPlayerControl), the most
    // recently started first. Players are not reference counted: the entries are valid while
    // their owner keeps them.
    virtual TInterfaceList GetActivePlayers() = 0;
    // Empty when no desktop file is current (none loaded or a template loaded).
    virtual std::string GetDesktopFilename() = 0;
    virtual bool GetModified() = 0;
    virtual void SetModified(bool iValue) = 0;
    // Raises "Error opening <file>: <reason>" and leaves the file name and Modified as they were.
    virtual void LoadDesktop(const std::string& iFilename) = 0;
    // Raises "Desktop filename is not set." without a current desktop file.
    virtual void SaveDesktop() = 0;
    virtual void SaveDesktopAs(const std::string& iFilename) = 0;
    virtual void NewDesktop() = 0;
    // The root element, created in iDocument; the caller places it.
    virtual XmlElement SaveAsXML(const TRef<XmlDocument>& iDocument, bool iAsTemplate) = 0;
    virtual void LoadFromXML(const XmlNode& iXML) = 0;
    virtual void Initialize() = 0;
    virtual void Finalize() = 0;
    virtual void AddDesktopPlugin(const TRef<IEngineDesktopPlugin>& iPlugin) = 0;
    virtual void RemoveDesktopPlugin(const TRef<IEngineDesktopPlugin>& iPlugin) = 0;
};

class IEngineInfo : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{CF5E8B82-3A31-4A7A-93DB-0F2258908829}");
    virtual int32_t GetPlaybackControlCount() = 0;      // the number of playout playlists
    virtual int32_t GetPlayerCount(int32_t iIndex) = 0; // players of the playlist, 0-based index
    virtual int32_t GetCartPlayerCount() = 0;
    virtual void SetCartPlayerCount(int32_t iValue) = 0;
};

} // namespace kestrova
