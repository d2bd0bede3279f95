#pragma once
// The networked music database ("network mode"): a database server that several studio
// computers share. TDBConnectionPro is the common base (server and database name, every
// capability: its own login, the playlist cache and per-computer storage folders); the kinds
// open the server connection of their SQL dialect.
//
// Its messages (the play log) are handled in a thread of its own, so a slow server does not hold
// up the message dispatcher.

#include "db/local_db_connection.h"

namespace kestrova {

class IDBConnectionPro : public virtual ILocalDBConnection {
public:
    KESTROVA_INTERFACE("{4E49ADFB-2D9C-47A5-9ED5-E4BF4C8883B4}");
    // The server: "name" or "name:port" (an IPv6 address in brackets: "[::1]:5432").
    virtual std::string GetHost() = 0;
    virtual void SetHost(const std::string& iValue) = 0;
    // The database's name on the server.
    virtual std::string GetDatabase() = 0;
    virtual void SetDatabase(const std::string& iValue) = 0;
};

class IDBConnectionProPG : public virtual IDBConnectionPro {
public:
    KESTROVA_INTERFACE("{35B4D7D9-856D-4C9B-99C0-81D6FF5511C9}");
    // The access protocol's name; only names beginning with "postgresql" are supported.
    virtual std::string GetProtocol() = 0;
    virtual void SetProtocol(const std::string& iValue) = 0;
};

class IDBConnectionProMSSQL : public virtual IDBConnectionPro {
public:
    KESTROVA_INTERFACE("{62DFC532-1B6A-4863-A658-B06EA5946EB4}");
};

class TDBConnectionPro : public TBaseLocalDBConnection, public virtual IDBConnectionPro {
    KESTROVA_CLASS(TDBConnectionPro)
public:
    using TBaseLocalDBConnection::TBaseLocalDBConnection;

    TDBCapabilities GetDBCapabilities() override {
        return {dbcLoginCredentials, dbcPlaylistCaching, dbcStorageRedirection};
    }

    std::string GetHost() override { return LockedGetString(m_host); }
    void SetHost(const std::string& iValue) override;
    std::string GetDatabase() override { return LockedGetString(m_database); }
    void SetDatabase(const std::string& iValue) override;

protected:
    // "MessageThread " and the class name, at a lower priority.
    std::unique_ptr<TMessageQueue> CreateMessageQueue() override;
    // "Host" and "Database", always written.
    void DoLoadConfig(S iCategory, S iSection) override;
    void DoSaveConfig(S iCategory, S iSection) override;

private:
    std::string m_host;
    std::string m_database;
};

// The server name and port of a Host setting: "name", "name:port", "[v6 address]:port". A text
// with more than one ":" outside brackets is an address without port.
void SplitDBHost(const std::string& iHost, std::string& oName, std::string& oPort);

class TDBConnectionProPG : public TDBConnectionPro, public virtual IDBConnectionProPG {
    KESTROVA_CLASS(TDBConnectionProPG)
public:
    using TDBConnectionPro::TDBConnectionPro;
    static std::string GetClassID() { return "KestrovaDBPro"; }
    static std::string GetClassDescription();

    // Connects to Host and Database with that login, each value passed to the client library on
    // its own (never inside a connection text, so a quote, blank or ";" in a value stays part of
    // it); a connect gives up after 10 seconds. A Protocol not beginning with "postgresql" raises
    // "Unsupported database protocol: %s".
    TRef<IDBBackend> CreateBackend(const std::string& iUser, const std::string& iPassword) override;

    std::string GetProtocol() override { return LockedGetString(m_protocol); }
    void SetProtocol(const std::string& iValue) override;
    // The client encoding the backend sets on the server connection; empty: UTF8.
    std::string GetEncoding() { return LockedGetString(m_encoding); }
    void SetEncoding(const std::string& iValue);

protected:
    // "Protocol" always, "Encoding" only when set.
    void DoLoadConfig(S iCategory, S iSection) override;
    void DoSaveConfig(S iCategory, S iSection) override;

private:
    std::string m_protocol = "postgresql-7";
    std::string m_encoding;
};

class TDBConnectionProMSSQL : public TDBConnectionPro, public virtual IDBConnectionProMSSQL {
    KESTROVA_CLASS(TDBConnectionProMSSQL)
public:
    using TDBConnectionPro::TDBConnectionPro;
    static std::string GetClassID() { return "KestrovaDBProMSSQL"; }
    static std::string GetClassDescription();

    // The SQL Server driver is not built yet: raises "Operation not supported".
    TRef<IDBBackend> CreateBackend(const std::string& iUser, const std::string& iPassword) override;
};

} // namespace kestrova
