/*
 * Puts the level, schema and backend checks of a local connection in front of its work and raises
 * an exception when one fails. Uploads go straight to the storage folder on disk, while the file
 * listing is handed on to the SQL backend.
 */
#include "db/local_db_connection.h"

#include "core/format.h"
#include "core/interface_cast.h"
#include "core/number_text.h"
#include "core/translate.h"
#include "db/storage_upload.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseLocalDBConnection)

void TBaseLocalDBConnection::RequireUserLevel(TDBUserLevel iLevel) {
    // Levels are compared by their order, so a user of exactly the required level passes.
    if (GetUserLevel() < iLevel)
        throw EAccessDenied(Format("You must be %s.", DBUserLevelName(iLevel)));
}

void TBaseLocalDBConnection::AfterConnect() {
    TBaseDBConnection::AfterConnect();
    int32_t version = 0;
    // A missing value, text that is no number and a stored 0 all end as 0, so the one test below
    // covers them.
    if (!TryStrToInt(GetConfigValue("schemaversion", ""), version))
        version = 0;
    if (version == 0)
        throw ESchemaVersion(_("Unable to retrieve schema version"));
    CheckDBSchemaVersion(version);
}

void TBaseLocalDBConnection::DoUploadFile(const std::string& iSourceFilename,
                                          const TRef<IFilePlaylistItem>&,
                                          const std::string& iStorage,
                                          const std::string& iRelativePath) {
    const std::string folder = GetStorageLocation(iStorage);
    // An import folder pattern sorts the files into folders that may not exist yet.
    CreateStorageSubfolders(folder, iRelativePath);
    CopyFileToStorageFolder(iSourceFilename, iStorage, folder, iRelativePath);
}

void TBaseLocalDBConnection::GetFilenamesForStorage(const std::string& iStorage,
                                                    TRef<IStrings>& oFilenames,
                                                    TRef<IStrings>& oIDs) {
    // Cleared before the checks, so a call that fails them leaves both outputs null instead of
    // lists from an earlier call.
    oFilenames = nullptr;
    oIDs = nullptr;
    TUpdateBracket bracket(this);
    CheckConnected();
    TRef<ISQLDBBackend> backend = Supports<ISQLDBBackend>(Backend());
    if (!backend)
        throw Exception("Operation not supported");
    backend->GetFilenamesForStorage(iStorage, oFilenames, oIDs);
}

} // namespace kestrova
