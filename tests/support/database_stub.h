/*
 * Gives test doubles ready answers in three manners: fixed or empty values, calls that do nothing,
 * and calls that raise. A few methods forward instead, so what a double supplies in GetPlaylist or
 * CreatePlaylistItem also serves the current and next playlist and CreatePlaylistItemEx.
 * TDBConnectionStubOps adds the connection's operations on top of TDatabaseStubOps. The interfaces
 * are virtual bases, so a double can combine these classes with others that name the same
 * interface. Nothing here keeps state.
 */
#pragma once
// The operations of IDatabase and IDBConnection that most database doubles have no use for, with
// plain answers, so that a double states only what its test looks at. A double derives from its
// configured-object base and from one of these; it still supplies SetActiveSync, GetUniqueID,
// CreatePlaylistItem, GetPlaylist, GetCapabilities and ReverseLookup itself.

#include "core/clock.h"
#include "core/contracts/database.h"
#include "core/exceptions.h"

#include <string>

namespace kestrova::test {

// A connected database that holds nothing beyond what the double answers.
class TDatabaseStubOps : public virtual IDatabase {
public:
    // Constant: a double whose test needs another state has to override it.
    TDatabaseState GetState() override { return dsConnected; }
    std::string GetErrorMessage() override { return {}; }
    std::string GetID() override { return {}; }
    TRef<IDatabaseSearchHandler> SearchItems(const std::string&, const TRef<IPlaylist>&) override {
        return nullptr;
    }
    // Raises instead of ignoring the item, so a caller does not take the save for done.
    void SavePlaylistItem(const TRef<IPlaylistItem>&) override {
        throw Exception("not implemented");
    }
    TRef<IPlaylist> GetCurrentPlaylist(int32_t iSubPlaylist) override {
        // The clock's time is passed on as it is, not cut to the hour: at 10:20 the double is
        // asked for 10:20. A double that looks up exact slots must allow for that.
        return GetPlaylist(GetClock().Now(), iSubPlaylist);
    }
    TRef<IPlaylist> GetNextPlaylist(int32_t iSubPlaylist) override {
        // Value counts days, so 1.0 / 24 is one hour: 10:20 asks for 11:20, and 23:30 asks for
        // 00:30 of the next day.
        return GetPlaylist(TDateTime(GetClock().Now().Value + 1.0 / 24), iSubPlaylist);
    }
    TRef<IPlaylist> GetPlaylistByID(const std::string&) override { return nullptr; }
    void ExecuteSQL(const std::string&) override { throw Exception("not implemented"); }
    // Leaves the tree as the caller passed it, without adding nodes.
    void FillDatabaseTree(const TRef<IDatabaseTree>&, uint32_t, const TDatabaseNodeData&) override {}
    std::string GetCustomCaption() override { return {}; }
    TRef<IStrings> GetSubPlaylists() override { return nullptr; }
    void SetCustomCaption(const std::string&) override {}
    TRef<IStream> CreateFileStream(const std::string&) override {
        throw Exception("Operation not supported");
    }
};

// A music database connection of station "1" without login, storages or requests.
class TDBConnectionStubOps : public TDatabaseStubOps, public virtual IDBConnection {
public:
    TDBCapabilities GetDBCapabilities() override { return {}; }
    std::string GetUser() override { return {}; }
    // The setters of this class drop their value and the getters keep their fixed answers. A
    // double whose test reads a setting back must override both.
    void SetUser(const std::string&) override {}
    std::string GetPassword() override { return {}; }
    void SetPassword(const std::string&) override {}
    std::string GetDatabaseID() override { return {}; }
    void SetDatabaseID(const std::string&) override {}
    std::string GetStation() override { return "1"; }
    void SetStation(const std::string&) override {}
    TDBOptions GetOptions() override { return {}; }
    void SetOptions(TDBOptions) override {}
    int32_t GetPlaylistCacheHours() override { return 24; }
    void SetPlaylistCacheHours(int32_t) override {}
    int32_t GetPlaylistCacheInterval() override { return 5; }
    void SetPlaylistCacheInterval(int32_t) override {}
    TDBUserLevel GetUserLevel() override { return ulAdmin; }
    TRef<IDBBackend> CreateBackend(const std::string&, const std::string&) override {
        throw Exception("Operation not supported");
    }
    TRef<IStrings> GetStations() override { return nullptr; }
    TRef<IStrings> GetStorages() override { return nullptr; }
    // Raises for every name, in keeping with GetStorages, which has none to offer.
    std::string GetStorageLocation(const std::string&) override {
        throw Exception("Invalid storage");
    }
    // From here on, operations that need a real connection raise, although GetState still answers
    // dsConnected. A caller that checks the state first gets the exception all the same, so a
    // double must override the ones its test reaches.
    TRef<IStrings> GetFolders(bool) override { throw Exception("Not connected."); }
    TRef<IStrings> GetOverrideLocations() override { return nullptr; }
    void SetOverrideLocations(const TRef<IStrings>&) override {}
    void ConnectWithLogin(const std::string&, const std::string&) override {}
    // The flag is ignored, and whatever the double's CreatePlaylistItem answers, null included,
    // goes back to the caller.
    TRef<IPlaylistItem> CreatePlaylistItemEx(const std::string& iID, bool) override {
        return CreatePlaylistItem(iID);
    }
    TRef<IPlaylistItem> SavePlaylistItemEx(const TRef<IPlaylistItem>&, TDBSaveOptions,
                                           const std::string&) override {
        throw Exception("Not connected.");
    }
    void DeleteItem(const TRef<IPlaylistItem>&) override { throw Exception("Not connected."); }
    void DeleteItemByID(const std::string&) override { throw Exception("Not connected."); }
    // Raises before touching the second list, so the caller's reference stays as it was.
    void DeleteItemsByID(const TRef<IStrings>&, TRef<IStrings>&) override {
        throw Exception("Not connected.");
    }
    TRef<IPlaylist> GetPlaylistEx(TDateTime, const std::string&, int32_t) override {
        throw Exception("Not connected.");
    }
    void SavePlaylist(TDateTime, int32_t, const TRef<IPlaylist>&) override {
        throw Exception("Not connected.");
    }
    TRef<IDBTemplate> LoadTemplate(const std::string&) override {
        throw Exception("Not connected.");
    }
    TRef<IPlaylist> GeneratePlaylist(const std::string&, TTimeValue) override {
        throw Exception("Not connected.");
    }
    // Callers act as if no value were stored, even after SetConfigValue.
    std::string GetConfigValue(const std::string&, const std::string& iDefault) override {
        return iDefault;
    }
    void SetConfigValue(const std::string&, const std::string&) override {}
    TRef<IPersistentStorage> ProcessRequest(const std::string&, const std::string&,
                                            const TRef<IPersistentStorage>&,
                                            const TRef<IStrings>&) override {
        throw Exception("Not connected.");
    }
    TRef<IFilePlaylistItem> UploadFile(const TRef<IFilePlaylistItem>&, const std::string&,
                                       const std::string&,
                                       const TRef<IProgressIndicator>&) override {
        throw Exception("Not connected.");
    }
};

} // namespace kestrova::test
