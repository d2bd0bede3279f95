#pragma once
// TSQLDBBackend: the music database on an SQL connection. It checks the schema version at
// creation and runs every request in one frame: the backend's write lock, the route the path
// matches, and at the end a commit (or, when the handler raised, a rollback), so that every
// completed request is durable and no transaction stays open between requests.

#include "core/contracts/playlist.h"
#include "core/contracts/playlist_item.h"
#include "db/base_db_backend.h"

#include <functional>
#include <string>
#include <vector>

namespace kestrova {

class TSQLDBBackend : public TBaseDBBackend, public virtual ISQLDBBackend {
    KESTROVA_CLASS(TSQLDBBackend)
public:
    // Raises ESchemaVersion when the schema version is missing or not DBSchemaVersion.
    TSQLDBBackend(const TInstanceRef& iInstance, const TRef<ISQLConnection>& iConnection);

    TRef<IPersistentStorage> ProcessRequest(const std::string& iMethod, const std::string& iURL,
                                            const std::string& iStation,
                                            const TRef<IDBPermissions>& iPermissions,
                                            const TRef<IPersistentStorage>& iUploadDocument,
                                            const TRef<IStrings>& iParameters) override;
    TRef<ISQLConnection> GetConnection() override { return m_connection; }
    void GetFilenamesForStorage(const std::string& iStorage, TRef<IStrings>& oFilenames,
                                TRef<IStrings>& oIDs) override;

    // The operations of the dialects.
    virtual void BeginTransaction() = 0;
    virtual void CommitTransaction() = 0;
    virtual void RollbackTransaction() = 0;
    // Prepares an INSERT whose generated key (column iIDColumn) GetLastInsertID answers.
    virtual TRef<ISQLStatement> PrepareStatement(const std::string& iIDColumn,
                                                 const std::string& iSQL) = 0;
    // Runs such an INSERT; raises "Cannot retrieve insert ID" when the key cannot be read.
    virtual int64_t GetLastInsertID(const TRef<ISQLStatement>& iStatement) = 0;
    // Creates a temporary one-column ID table ("idx") under a new random name. The caller drops it.
    virtual void CreateTempTable(std::string& oTableName);

    // Runs iBody between the dialect's begin and commit; when it raises, rolls back and passes
    // the exception on unchanged.
    void Transaction(const std::function<void()>& iBody);
    // Binds the text of each element of iIDs at iIndex of iStatement and runs it, all in one
    // transaction.
    void ExecuteForEachID(const TRef<ISQLStatement>& iStatement, int32_t iIndex,
                          const TRef<IPersistentArray>& iIDs);

    // The catalogue item with that ID (or external ID) with all its details; raises EInvalidItem
    // "Invalid item ID: %s" when no row matches.
    TRef<IPlaylistItem> LoadItem(const std::string& iID, bool iByExternalID);
    // A new playlist of the entries iRows holds; its first four columns are item, xmldata,
    // timing and fixtime.
    TRef<IPlaylist> LoadPlaylistRows(const TRef<ISQLResultSet>& iRows);

    // The search filter after the item list head for iTerm (a LIKE pattern between "%"), and the
    // texts it binds from parameter 5 on, in order.
    virtual std::string SearchTail(const std::string& iTerm, std::vector<std::string>& oValues);
    // Keep a search index of the dialect in step with the items table, inside the caller's
    // transaction. The base has no index of its own.
    virtual void IndexItemForSearch(int64_t iItemID, const std::string& iTitle,
                                    const std::string& iArtists);
    virtual void RemoveFromSearchIndex(const std::string& iTempTable);

protected:
    // The frame of every call that runs SQL: the write lock, iBody, then a commit; a rollback
    // when iBody or the commit raised. The exception passes on unchanged.
    void RunCommitted(const std::function<void()>& iBody);
    // Creates temporary tables as iCreateStatement (ending in a blank) followed by the name.
    void CreateTempTableAs(const std::string& iCreateStatement, const std::string& iPrefix,
                           std::string& oTableName);

private:
    void CheckSchemaVersion();
    void LoadItemDetails(const TRef<IPlaylistItem>& iItem, int64_t iIDX);

    TRef<ISQLConnection> m_connection;
    // How deep LoadItem runs inside itself: containers hold catalogue items, which may be
    // containers again, and a cycle in stored rows must end with an error.
    int32_t m_loadDepth = 0;
};

} // namespace kestrova
