#pragma once
// TDBConnectionLite: the music database in one SQLite file on this computer ("local mode"). No
// login (every login is ulAdmin: the file's own permissions are its access control), no playlist
// cache, no storage overrides.

#include "db/local_db_connection.h"

namespace kestrova {

class IDBConnectionLite : public virtual ILocalDBConnection {
public:
    KESTROVA_INTERFACE("{2393E23B-A05A-452E-BC04-0E87492EC41E}");
    // The full path of the database file.
    virtual std::string GetFilename() = 0;
    virtual void SetFilename(const std::string& iValue) = 0;
    // SQLite's synchronous setting (OFF, NORMAL, FULL, EXTRA); empty leaves SQLite's default.
    virtual std::string GetSynchronousMode() = 0;
    virtual void SetSynchronousMode(const std::string& iValue) = 0;
};

class TDBConnectionLite : public TBaseLocalDBConnection, public virtual IDBConnectionLite {
    KESTROVA_CLASS(TDBConnectionLite)
public:
    using TBaseLocalDBConnection::TBaseLocalDBConnection;
    static std::string GetClassID() { return "KestrovaDBLite"; }
    static std::string GetClassDescription();

    TDBCapabilities GetDBCapabilities() override { return {}; }
    // Opens the file (never creating it) with the SQLite backend; the login is not used. A
    // missing file raises "File not found.".
    TRef<IDBBackend> CreateBackend(const std::string& iUser, const std::string& iPassword) override;

    std::string GetFilename() override { return LockedGetString(m_filename); }
    void SetFilename(const std::string& iValue) override;
    std::string GetSynchronousMode() override { return LockedGetString(m_synchronousMode); }
    void SetSynchronousMode(const std::string& iValue) override;

protected:
    // "Filename" is stored as "$DATAFOLDER/..." when the file is inside the root folder.
    void DoLoadConfig(S iCategory, S iSection) override;
    void DoSaveConfig(S iCategory, S iSection) override;

private:
    std::string m_filename;
    std::string m_synchronousMode;
};

} // namespace kestrova
