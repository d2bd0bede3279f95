#pragma once
// The music database tests' world: a database file made by the program's own set-up in a
// temporary folder, the sqlite3 command-line tool as a second process, a connection wrapper that
// records every statement, and the template item kinds.

#include "core/exceptions.h"
#include "core/factory.h"
#include "core/factory_class_adapter.h"
#include "core/ref_counted.h"
#include "db/db_registration.h"
#include "db/db_setup.h"
#include "db/templates/db_template_items.h"
#include "sql/sql_registration.h"
#include "sql/sqlite_connection.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kestrova::test {

inline void RegisterDatabaseTestLibraries() {
    RegisterSQLLibrary();
    RegisterDatabaseLibrary();
}

// The message of the exception the call raises, or "<nothing raised>".
inline std::string RaisedBy(const std::function<void()>& iCall) {
    try {
        iCall();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "<nothing raised>";
}

// The six template item kinds, as their modules register them.
inline void RegisterDBTemplateItemKinds(TFactory& iFactory) {
    for (const TInstanceObjectClass* itemClass :
         {&TRandomDBTemplateItem::Class(), &TSpecificDBTemplateItem::Class(),
          &TSubPlaylistContainerDBTemplateItem::Class(),
          &TNextFromSubPlaylistDBTemplateItem::Class(), &TAllFromSubPlaylistDBTemplateItem::Class(),
          &TRegionContainerDBTemplateItem::Class()})
        iFactory.RegisterClass(kDBTemplateItemCategory, GetFactoryClass(*itemClass), 0);
}

// A fresh music database file, made by SetupMusicDatabase.
class TMusicDBFile {
public:
    TMusicDBFile() : m_path(m_folder.File("music.db")) {
        RegisterDatabaseTestLibraries();
        TRef<ISQLConnection> connection = CreateSQLiteDatabase(m_path);
        m_databaseID = SetupMusicDatabase(connection, "lite");
    }
    const std::string& Path() const { return m_path; }
    const std::string& DatabaseID() const { return m_databaseID; }
    const TTempFolder& Folder() const { return m_folder; }
    TRef<ISQLConnection> Open(int32_t busyTimeoutMs = 5000) const {
        return OpenSQLiteConnection(m_path, TSQLiteOpenOptions{.BusyTimeoutMs = busyTimeoutMs});
    }

private:
    TTempFolder m_folder;
    std::string m_path;
    std::string m_databaseID;
};

// Runs SQL (or a dot command) with the sqlite3 tool on the file; output and error text together.
inline TToolResult SQLiteTool(const std::string& path, const std::string& sql) {
    return RunTool("sqlite3 " + ShellQuote(path) + " " + ShellQuote(sql) + " 2>&1");
}

// Every statement text the wrapped connection was asked to prepare or run.
class TRecordingSQLConnection final : public TRefCounted, public ISQLConnection {
public:
    explicit TRecordingSQLConnection(TRef<ISQLConnection> inner) : m_inner(std::move(inner)) {}

    TRef<ISQLStatement> PrepareStatement(const std::string& iSQL) override {
        Record(iSQL);
        return m_inner->PrepareStatement(iSQL);
    }
    int64_t ExecutePlain(const std::string& iSQL) override {
        Record(iSQL);
        return m_inner->ExecutePlain(iSQL);
    }
    void SetAutoCommit(bool iValue) override { m_inner->SetAutoCommit(iValue); }
    bool GetAutoCommit() override { return m_inner->GetAutoCommit(); }
    void Commit() override { m_inner->Commit(); }
    void Rollback() override { m_inner->Rollback(); }
    bool InTransaction() override { return m_inner->InTransaction(); }

    std::vector<std::string> Statements() {
        std::lock_guard guard(m_lock);
        return m_statements;
    }
    void Clear() {
        std::lock_guard guard(m_lock);
        m_statements.clear();
    }

private:
    void Record(const std::string& iSQL) {
        std::lock_guard guard(m_lock);
        m_statements.push_back(iSQL);
    }

    TRef<ISQLConnection> m_inner;
    std::mutex m_lock;
    std::vector<std::string> m_statements;
};

} // namespace kestrova::test
