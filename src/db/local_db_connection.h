#pragma once
// TBaseLocalDBConnection: the music database connection whose backend runs inside the program
// and opens the SQL database itself. It checks the schema version after connecting, checks the
// rights of its own requests, copies uploaded audio files into storage folders and lists the
// file locations of a storage.

#include "db/db_backend.h"
#include "db/db_connection.h"

namespace kestrova {

class ILocalDBConnection : public virtual IDBConnection {
public:
    KESTROVA_INTERFACE("{EE6BB5E8-9A81-4F7E-8453-4A4F6F9B52D3}");
    // Connected: the relative file names of every file location in the storage and, in
    // parallel, the ID of the item that owns each.
    virtual void GetFilenamesForStorage(const std::string& iStorage, TRef<IStrings>& oFilenames,
                                        TRef<IStrings>& oIDs) = 0;
};

class TBaseLocalDBConnection : public TBaseDBConnection,
                               public virtual ILocalDBConnection,
                               public virtual IDBPermissions {
    KESTROVA_CLASS(TBaseLocalDBConnection)
public:
    using TBaseDBConnection::TBaseDBConnection;

    // IDBPermissions: raises EAccessDenied "You must be <level>." when the user's level is lower.
    void RequireUserLevel(TDBUserLevel iLevel) override;
    // ILocalDBConnection
    void GetFilenamesForStorage(const std::string& iStorage, TRef<IStrings>& oFilenames,
                                TRef<IStrings>& oIDs) override;

protected:
    // The checks of every connection, then the schema version.
    void AfterConnect() override;
    TRef<IDBPermissions> GetPermissions() override { return TRef<IDBPermissions>(this); }
    // Copies the file into the storage's folder; the target is never overwritten and the source
    // stays.
    void DoUploadFile(const std::string& iSourceFilename, const TRef<IFilePlaylistItem>& iItem,
                      const std::string& iStorage, const std::string& iRelativePath) override;
};

} // namespace kestrova
