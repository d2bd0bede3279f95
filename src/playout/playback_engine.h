#pragma once
// TPlaybackEngine: the playout of a running instance. It owns the playout playlists and the cart
// wall, follows which players are on air, and stores the whole playout as a desktop file
// ("Kestrova" root: one "PlaybackControl" per playlist, the "CartWall", then whatever each
// desktop plug-in keeps). The main window creates it, calls Initialize, loads the default
// desktop and calls Finalize at shut-down; in between the instance hands it out (GetEngine).
//
// Lock order: engine, then playlist. Messages are handled in the dispatcher thread, so Modified
// and the active players follow the players asynchronously.

#include "core/contracts/engine.h"
#include "core/update_object.h"
#include "playout/cart_wall_control.h"
#include "playout/playback_control.h"

#include <vector>

namespace kestrova {

class TPlaybackEngine : public TUpdateObject, public virtual IEngine, public virtual IEngineInfo {
    KESTROVA_CLASS(TPlaybackEngine)
public:
    static constexpr const char* kDesktopNotChanged = "ENGINE_DESKTOPNOTCHANGED";

    TPlaybackEngine(const TInstanceRef& iInstance, bool iNoPlaylists);
    ~TPlaybackEngine() override;

    void AfterConstruction() override;
    void BeforeDestruction() override;

    // IEngine
    int32_t GetPlaybackControlCount() override;
    TRef<IPlaybackControl> GetPlaybackControl(int32_t iIndex) override;
    TRef<ICartWallControl> GetCartwallControl() override;
    // Resolved when asked; entries whose player is gone are dropped.
    TInterfaceList GetActivePlayers() override;
    std::string GetDesktopFilename() override { return LockedGet(m_desktopFilename); }
    bool GetModified() override { return LockedGet(m_modified); }
    void SetModified(bool iValue) override;
    void LoadDesktop(const std::string& iFilename) override;
    void SaveDesktop() override;
    void SaveDesktopAs(const std::string& iFilename) override;
    void NewDesktop() override;
    XmlElement SaveAsXML(const TRef<XmlDocument>& iDocument, bool iAsTemplate) override;
    void LoadFromXML(const XmlNode& iXML) override;
    void Initialize() override;
    void Finalize() override;
    void AddDesktopPlugin(const TRef<IEngineDesktopPlugin>& iPlugin) override;
    void RemoveDesktopPlugin(const TRef<IEngineDesktopPlugin>& iPlugin) override;

    // IEngineInfo; the playlist index is checked as for GetPlaybackControl.
    int32_t GetPlayerCount(int32_t iPlaybackControl) override;
    int32_t GetCartPlayerCount() override;
    void SetCartPlayerCount(int32_t iValue) override;

    // A name whose extension, in upper case, is ".KVT".
    static bool IsTemplateName(const std::string& iFilename);

protected:
    virtual void ObserveAll();
    virtual void UnobserveAll();

    std::unique_ptr<TMessageQueue> CreateMessageQueue() override;
    void HandleMessage(const TMessageRef& iMessage) override;

private:
    // A player on air as the engine remembers it: players are freed by their owners without
    // notice, so the list keeps where each one was and resolves it when asked.
    struct TActivePlayer {
        TPlayerType Type;
        int32_t Playlist;
        int32_t Player;
        TObjectID ObjectID;
    };
    // What the engine owns, taken under its lock and used after letting go of it: playlists
    // run actions inside their own brackets, and an action may ask the engine for a playlist,
    // so the engine never waits for a playlist while it holds its own lock.
    struct TParts {
        std::vector<TRef<TPlaybackControl>> Controls;
        TRef<TCartWallControl> Wall;
        std::vector<TRef<IEngineDesktopPlugin>> Plugins;
    };
    TParts Parts();
    // The live player the entry names, as its IPlaylistPlayerControl or ICartPlayerControl, or
    // none when it is gone (or another player took its place).
    static TRef<IInterface> Resolve(const TParts& iParts, const TActivePlayer& iEntry);
    // The player a start or stop message comes from; raises "Invalid sender".
    static TActivePlayer SenderOf(const TMessageRef& iMessage);
    void PlayerStarted(const TMessageRef& iMessage);
    void PlayerStopped(const TMessageRef& iMessage);
    void PostDesktopNotChanged();
    void SaveEventLists(const std::vector<TRef<TPlaybackControl>>& iControls);
    void CheckIndex(int32_t iIndex);

    const bool m_noPlaylists;
    bool m_modified = false;
    std::vector<TRef<TPlaybackControl>> m_controls;
    TRef<TCartWallControl> m_cartWall;
    std::vector<TActivePlayer> m_activePlayers;
    std::string m_desktopFilename;
    std::vector<TRef<IEngineDesktopPlugin>> m_plugins;
    bool m_observing = false;
    bool m_observingRemotes = false;
};

} // namespace kestrova
