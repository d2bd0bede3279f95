#pragma once
// TBaseAction: the base of every action kind. It keeps what all kinds share (a title, a time
// offset for variables, whether texts are expanded, the playlist addressed), stores it in the
// "Action" element, and gives the kinds their way to the engine and its playlists.

#include "core/contracts/action.h"
#include "core/contracts/engine.h"
#include "core/contracts/playback_control.h"
#include "core/persistent_list_item.h"

#include <string>
#include <string_view>

namespace kestrova {

class TBaseAction : public TPersistentListItem, public virtual IAction {
    KESTROVA_CLASS(TBaseAction)
    KESTROVA_PROPERTIES()
public:
    using TPersistentListItem::TPersistentListItem;

    // The stored ID of a kind is its class name without "T" and "Action" ("TPlayFileAction"
    // gives "PlayFile"); a kind may declare a fixed GetClassID instead.
    static std::string ClassIDFromClassName(std::string_view iClassName);
    static std::string GetClassTypeDescription();
    // What the kinds that play do after putting their entries in: move on at once when the
    // playlist played before the change, else start it.
    static void StartPlayback(IPlaybackControl& iControl, bool iWasPlaying);

    std::string GetCaption() override;
    // DoExecute inside the update bracket; what it raises passes on once the bracket is closed.
    void Execute(int32_t iPlaylist, int32_t iTimeOffset) override;
    std::string GetTitle() override;
    void SetTitle(const std::string& iValue) override;
    int32_t GetTimeOffset() override;
    void SetTimeOffset(int32_t iValue) override;
    bool GetUseVariables() override;
    void SetUseVariables(bool iValue) override;
    int32_t GetPlaylist() override;
    void SetPlaylist(int32_t iValue) override;
    TRef<IAction> CloneAsAction() override;

protected:
    // The kind's work. iPlaylist is the caller's default playlist, iTimeOffset its seconds.
    virtual void DoExecute(int32_t iPlaylist, int32_t iTimeOffset) = 0;

    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;

    // Raises "No engine attached to instance." while no engine runs.
    TRef<IEngine> GetEngine();
    // The playlist the action addresses: its own Playlist, or iPlaylist when that is -1. Raises
    // "Invalid playlist %d" for an index the engine does not have.
    TRef<IPlaybackControl> GetPlaybackControl(int32_t iPlaylist);
    // iText with its variables expanded for the program clock plus both offsets, when
    // UseVariables is set; else iText as it stands.
    std::string ExpandVariables(const std::string& iText, int32_t iTimeOffset);

private:
    std::string m_title;
    int32_t m_timeOffset = 0;
    bool m_useVariables = false;
    int32_t m_playlist = -1;
};

} // namespace kestrova
