#pragma once
// Actions that fetch the playlist a music database holds for an hour (the current one or the
// next, for a sub-playlist) and load, insert or append it into a playout playlist, optionally
// with a fixed time on its first entry at the top of the hour. TBaseDatabaseAction (which
// database, which sub-playlist) is also the base of the database library's own actions.

#include "core/contracts/action.h"
#include "core/contracts/database.h"
#include "playout/base_action.h"
#include "playout/playlist_placement.h"

#include <string>

namespace kestrova {

std::string PlaylistActionOptionToStr(TPlaylistActionOption iValue); // "NextPlaylist"
std::string PlaylistActionOptionCaption(TPlaylistActionOption iValue); // translated

class TBaseDatabaseAction : public TBaseAction, public virtual IDatabaseAction {
    KESTROVA_CLASS(TBaseDatabaseAction)
    KESTROVA_PROPERTIES()
public:
    using TBaseAction::TBaseAction;

    static std::string GetClassCategory();

    std::string GetDatabaseID() override;
    void SetDatabaseID(const std::string& iValue) override;
    int32_t GetSubPlaylist() override;
    void SetSubPlaylist(int32_t iValue) override;

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    // "SubPlaylist" (or the older "Category") that is no integer keeps the value.
    void DoLoadFromXML(const XmlNode& iXML) override;
    // "DatabaseID" always, "SubPlaylist" only above 0.
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;

    // The instance's database with DatabaseID as its unique ID; raises "Unknown database: %s".
    TRef<IDatabase> GetDatabase();

private:
    std::string m_databaseID;
    int32_t m_subPlaylist = 0;
};

class TBaseDatabasePlaylistAction : public TBaseDatabaseAction,
                                    public virtual IDatabasePlaylistAction {
    KESTROVA_CLASS(TBaseDatabasePlaylistAction)
public:
    using TBaseDatabaseAction::TBaseDatabaseAction;

    TPlaylistActionOptions GetPlaylistOptions() override;
    void SetPlaylistOptions(TPlaylistActionOptions iValue) override;

    // The hour asked for at iNow: the start of the hour that holds iNow, one hour later with
    // paoNextPlaylist.
    static TDateTime PlaylistSlot(TDateTime iNow, TPlaylistActionOptions iOptions);

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    // "PlaylistOptions" only when not empty: one "PlaylistOption" Name/Value="on" per member.
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;
    // The array "PlaylistOptions" of stored names, only when not empty.
    void DoLoad(const TRef<IPersistentObject>& iSource) override;
    TRef<IPersistentObject> DoSave() override;

    // Fetches the hour's playlist for the clock plus both offsets and puts it in as iPlacement
    // says. Every failure (unknown database, the database's own, an empty hour with
    // paoErrorIfEmpty) comes before the playout playlist changes.
    void PlaceDatabasePlaylist(TPlaylistPlacement iPlacement, int32_t iPlaylist,
                               int32_t iTimeOffset);

private:
    TRef<IPlaylist> RetrievePlaylist(int32_t iTimeOffset);

    uint8_t m_playlistOptions = 0; // TPlaylistActionOptions
};

// One database kind: where it puts the hour's playlist.
template <TPlaylistPlacement Placement>
class TDatabasePlaylistKindAction : public TBaseDatabasePlaylistAction {
public:
    using TBaseDatabasePlaylistAction::TBaseDatabasePlaylistAction;

protected:
    void DoExecute(int32_t iPlaylist, int32_t iTimeOffset) override {
        PlaceDatabasePlaylist(Placement, iPlaylist, iTimeOffset);
    }
};

class TDatabaseLoadPlaylistAction
    : public TDatabasePlaylistKindAction<TPlaylistPlacement::ppLoad> {
    KESTROVA_CLASS(TDatabaseLoadPlaylistAction)
public:
    using TDatabasePlaylistKindAction::TDatabasePlaylistKindAction;
    static std::string GetClassDescription();
};

class TDatabaseLoadAndPlayPlaylistAction
    : public TDatabasePlaylistKindAction<TPlaylistPlacement::ppLoadAndPlay> {
    KESTROVA_CLASS(TDatabaseLoadAndPlayPlaylistAction)
public:
    using TDatabasePlaylistKindAction::TDatabasePlaylistKindAction;
    static std::string GetClassDescription();
};

class TDatabaseInsertPlaylistAction
    : public TDatabasePlaylistKindAction<TPlaylistPlacement::ppInsert> {
    KESTROVA_CLASS(TDatabaseInsertPlaylistAction)
public:
    using TDatabasePlaylistKindAction::TDatabasePlaylistKindAction;
    static std::string GetClassDescription();
};

class TDatabaseInsertAndPlayPlaylistAction
    : public TDatabasePlaylistKindAction<TPlaylistPlacement::ppInsertAndPlay> {
    KESTROVA_CLASS(TDatabaseInsertAndPlayPlaylistAction)
public:
    using TDatabasePlaylistKindAction::TDatabasePlaylistKindAction;
    static std::string GetClassDescription();
};

class TDatabaseAppendPlaylistAction
    : public TDatabasePlaylistKindAction<TPlaylistPlacement::ppAppend> {
    KESTROVA_CLASS(TDatabaseAppendPlaylistAction)
public:
    using TDatabasePlaylistKindAction::TDatabasePlaylistKindAction;
    static std::string GetClassDescription();
};

} // namespace kestrova
