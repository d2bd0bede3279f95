#pragma once
// TBaseDBConnection: the client of the program's own music database. Every operation is a
// request of the request interface that a backend answers; while the connection is not
// connected, a disconnected backend stands in and refuses every request. The kinds differ only
// in how they open a backend (CreateBackend).
//
// A file location inside a storage is kept in the database as "storage:///<id>/" and the path
// relative to the storage folder; what leaves the connection has local paths (LocalPathMap), what
// enters it has storage locations (StorageURLMap).

#include "db/base_database.h"
#include "db/db_types.h"

#include <memory>
#include <string>

namespace kestrova {

class IFilePlaylistItem;
class IProgressIndicator;

class TBaseDBConnection : public TBaseDatabase, public virtual IDBConnection {
    KESTROVA_CLASS(TBaseDBConnection)
public:
    explicit TBaseDBConnection(const TInstanceRef& iInstance);

    // Starts the cache thread when the kind caches playlists.
    void AfterConstruction() override;
    void BeforeDestruction() override;

    // IDatabase
    std::string GetUniqueID() override;
    TDatabaseCapabilities GetCapabilities() override;

    // IDBConnection
    TDBCapabilities GetDBCapabilities() override = 0;
    std::string GetUser() override { return LockedGetString(m_user); }
    void SetUser(const std::string& iValue) override;
    std::string GetPassword() override { return LockedGetString(m_password); }
    void SetPassword(const std::string& iValue) override;
    std::string GetDatabaseID() override { return LockedGetString(m_databaseID); }
    void SetDatabaseID(const std::string& iValue) override;
    std::string GetStation() override { return LockedGetString(m_station); }
    void SetStation(const std::string& iValue) override;
    TDBOptions GetOptions() override { return LockedGet(m_options); }
    void SetOptions(TDBOptions iValue) override;
    int32_t GetPlaylistCacheHours() override { return LockedGet(m_playlistCacheHours); }
    void SetPlaylistCacheHours(int32_t iValue) override;
    int32_t GetPlaylistCacheInterval() override { return LockedGet(m_playlistCacheInterval); }
    void SetPlaylistCacheInterval(int32_t iValue) override;
    TDBUserLevel GetUserLevel() override { return LockedGet(m_userLevel); }
    TRef<IDBBackend> CreateBackend(const std::string& iUser, const std::string& iPassword) override = 0;
    TRef<IStrings> GetStations() override { return CopyOf(m_stations); }
    TRef<IStrings> GetStorages() override { return CopyOf(m_storages); }
    std::string GetStorageLocation(const std::string& iStorage) override;
    TRef<IStrings> GetFolders(bool iIncludeUnsorted) override;
    TRef<IStrings> GetOverrideLocations() override { return CopyOf(m_overrideLocations); }
    void SetOverrideLocations(const TRef<IStrings>& iValue) override;
    void ConnectWithLogin(const std::string& iUser, const std::string& iPassword) override;
    TRef<IPlaylistItem> CreatePlaylistItemEx(const std::string& iID, bool iExternal) override;
    TRef<IPlaylistItem> SavePlaylistItemEx(const TRef<IPlaylistItem>& iItem,
                                           TDBSaveOptions iOptions,
                                           const std::string& iDefaultFolder) override;
    void DeleteItem(const TRef<IPlaylistItem>& iItem) override;
    void DeleteItemByID(const std::string& iID) override;
    void DeleteItemsByID(const TRef<IStrings>& iIDs, TRef<IStrings>& oFilenames) override;
    TRef<IPlaylist> GetPlaylistEx(TDateTime iSlot, const std::string& iStation,
                                  int32_t iSubPlaylist) override;
    void SavePlaylist(TDateTime iSlot, int32_t iSubPlaylist,
                      const TRef<IPlaylist>& iPlaylist) override;
    TRef<IDBTemplate> LoadTemplate(const std::string& iID) override;
    // Holds the lock for the whole generation; uses before the hour do not count (start time 0).
    TRef<IPlaylist> GeneratePlaylist(const std::string& iTemplateID,
                                     TTimeValue iTargetDuration) override;
    // IDatabase: while not connected the master playlist and "Category 1" to "Category 64", each
    // of 3600 seconds; while connected the database's list with whole seconds.
    TRef<IStrings> GetSubPlaylists() override;
    std::string GetConfigValue(const std::string& iName, const std::string& iDefault) override;
    void SetConfigValue(const std::string& iName, const std::string& iValue) override;
    TRef<IPersistentStorage> ProcessRequest(const std::string& iMethod, const std::string& iURL,
                                            const TRef<IPersistentStorage>& iUploadDocument,
                                            const TRef<IStrings>& iParameters) override;
    // The relative target is the storage's "ImportFolder" pattern expanded from the item's tags,
    // with every value made a plain name ("/", "\", "." and ".." become "_"), then the file's
    // name; a target that would still lie outside the storage folder raises "Cannot upload %s".
    TRef<IFilePlaylistItem> UploadFile(const TRef<IFilePlaylistItem>& iItem,
                                       const std::string& iStorage,
                                       const std::string& iDefaultFolder,
                                       const TRef<IProgressIndicator>& iProgressIndicator) override;

    // The playlist of the hour slot as stored, with this database's links and local paths.
    TRef<IPlaylist> FetchPlaylist(TDateTime iSlot, int32_t iSubPlaylist);

    // A local path for a location of the database, and the database's form of a local path.
    std::string LocalPathOf(const std::string& iLocation);
    std::string StorageLocationOf(const std::string& iPath);
    // The playlist cache thread; only kinds with dbcPlaylistCaching have one.
    const TSimpleThread* CacheThread() const { return m_cacheThread.get(); }

protected:
    void DoLoadConfig(S iCategory, S iSection) override;
    void DoSaveConfig(S iCategory, S iSection) override;
    std::string DoGetCaption() override;
    void Deactivate() override;
    bool IsConnectionAlive() override;
    void DoConnect() override;
    void DoDisconnect() override;

    TRef<IPlaylistItem> DoCreatePlaylistItem(const std::string& iID) override;
    // Saves without options and folder; the saved copy is dropped.
    void DoSavePlaylistItem(const TRef<IPlaylistItem>& iItem) override;
    void DoFillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                            const TDatabaseNodeData& iParentData) override;
    // The IDs the database finds, made into items by a search handler in the background.
    TRef<IDatabaseSearchHandler> DoSearchItems(const std::string& iSearchString,
                                               const TRef<IPlaylist>& iResultPlaylist) override;
    // Asks only the first storage whose folder begins iFilename; none begins it: no request.
    TRef<IPlaylistItem> DoReverseLookup(const std::string& iFilename) override;

    // The checks after connecting, with the state already dsConnected.
    virtual void AfterConnect();
    // The permission checker sent with every request.
    virtual TRef<IDBPermissions> GetPermissions() = 0;
    // Puts the audio file into the storage.
    virtual void DoUploadFile(const std::string& iSourceFilename,
                              const TRef<IFilePlaylistItem>& iItem, const std::string& iStorage,
                              const std::string& iRelativePath) = 0;
    // One run of the playlist cache thread.
    virtual void CachePlaylists() {}

    // Opens a backend with that login, then checks the database. A backend that cannot be
    // opened leaves the state as it was, so the connect thread tries again; a database that is
    // reachable but wrong (ID, station, schema) leaves it dsDisconnected, so it is not retried.
    void OpenBackend(const std::string& iUser, const std::string& iPassword);

    // Under the lock.
    const TRef<IDBBackend>& Backend() const { return m_backend; }
    TDBUserLevel UserLevel() const { return m_userLevel; }

private:
    // The item of that ID (or external ID) with this database's link and local paths.
    TRef<IPlaylistItem> ReadPlaylistItem(const std::string& iID, bool iExternal);
    TRef<IPlaylistItem> WritePlaylistItem(const TRef<IPlaylistItem>& iItem, TDBSaveOptions iOptions,
                                          const std::string& iDefaultFolder);
    // The item of an answer object, with this database's link and local paths.
    TRef<IPlaylistItem> ItemFromAnswer(const TRef<IPersistentStorage>& iAnswer);
    void AddFolderNodes(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                        const std::string& iParentFolder);
    void AddItemNodes(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                      const TRef<IStrings>& iParameters, bool iWithArtists);
    TRef<IStrings> CopyOf(const TRef<IStrings>& iList);
    void CacheThreadExecute(TSimpleThread& iThread);
    void ForgetTypedLogin();

    std::string m_user;
    std::string m_password;
    std::string m_databaseID;
    TDBOptions m_options{dboDatabaseButtonInPlayoutWindow, dboImportVoiceTracks};
    int32_t m_playlistCacheHours = 24;
    int32_t m_playlistCacheInterval = 5;
    TRef<IDBBackend> m_backend;
    std::string m_station = "1";
    TRef<IStrings> m_stations;
    TRef<IStrings> m_storages;
    TRef<IStrings> m_storageLocations;
    TRef<IStrings> m_overrideLocations;
    TRef<IStrings> m_localPathMap;
    TRef<IStrings> m_storageURLMap;
    TDBUserLevel m_userLevel = ulAdmin;
    // The login of the last successful ConnectWithLogin; reconnects use it until deactivation.
    bool m_typedLogin = false;
    std::string m_typedUser;
    std::string m_typedPassword;
    std::unique_ptr<TSimpleThread> m_cacheThread;
};

// Routines for ForEachPlaylistItem. A file item whose file name begins with a name of iMap gets
// that name's value instead; an item with a database ID is linked to the database iUniqueID.
void MapFileItemPath(const TRef<IPlaylistItem>& iItem, const TRef<IStrings>& iMap);
void LinkItemToDatabase(const TRef<IPlaylistItem>& iItem, const std::string& iUniqueID);
// An item whose database is not iUniqueID loses its database link and ID.
void UnlinkForeignItem(const TRef<IPlaylistItem>& iItem, const std::string& iUniqueID);

// Each scheduler option from the database's configuration values: on only for the exact text
// "on". Against the SQL backend a missing value reads as "", so off whatever iDefaults say.
TDBSchedulerOptions LoadDBSchedulerOptions(const TRef<IDBConnection>& iConnection,
                                           TDBSchedulerOptions iDefaults);

} // namespace kestrova
