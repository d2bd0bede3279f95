/*
 * Connects to the music database through an exchangeable backend: a TDisconnectedDBBackend at
 * first, the one from CreateBackend once OpenBackend has run, and a disconnected one again after
 * DoDisconnect. AfterConnect then checks that it is the expected database and loads the stations
 * and storages through the same ProcessRequest that clients use. From the storages it builds the
 * two prefix maps behind LocalPathOf and StorageLocationOf. A login given to ConnectWithLogin
 * takes the place of the configured one for reconnects until the connection is deactivated. Kinds
 * with the capability for it run a second thread that caches playlists.
 */
#include "db/db_connection.h"

#include "core/contracts/configuration.h"
#include "core/contracts/logger.h"
#include "core/format.h"
#include "core/paths.h"
#include "core/persistent_storage.h"
#include "core/strings_adapter.h"
#include "core/translate.h"
#include "db/base_db_backend.h"

#include <algorithm>
#include <charconv>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseDBConnection)

namespace {

// The category of the per-computer storage overrides, one section per database ID.
constexpr const char* kDBConnectionOverrideCategory = "KestrovaDB";

// The overrides belong to one database: for the ID "main" the section is "Storages main".
std::string DBConnectionOverrideSection(const std::string& iDatabaseID) {
    return "Storages " + iDatabaseID;
}

// The station text as a number; the station request has already refused one that is none.
int64_t DBConnectionStationNumber(const std::string& iStation) {
    // from_chars leaves the value untouched when the text does not start with a number, so "12"
    // gives 12 and "" gives 0. The result only goes into an error message.
    int64_t value = 0;
    std::from_chars(iStation.data(), iStation.data() + iStation.size(), value);
    return value;
}

} // namespace

// The backend is set from the start, so IsConnectionAlive and ProcessRequest have an object to
// call before the first connect. The lists are later cleared and refilled, not replaced.
TBaseDBConnection::TBaseDBConnection(const TInstanceRef& iInstance)
    : TBaseDatabase(iInstance), m_backend(New<TDisconnectedDBBackend>(iInstance)),
      m_stations(TStringsAdapter::Create()), m_storages(TStringsAdapter::Create()),
      m_storageLocations(TStringsAdapter::Create()),
      m_overrideLocations(TStringsAdapter::Create()), m_localPathMap(TStringsAdapter::Create()),
      m_storageURLMap(TStringsAdapter::Create()) {}

void TBaseDBConnection::AfterConstruction() {
    TBaseDatabase::AfterConstruction();
    // Without this capability m_cacheThread stays null, which SetPlaylistCacheInterval has to
    // allow for.
    if (GetDBCapabilities().Contains(dbcPlaylistCaching))
        m_cacheThread = std::make_unique<TSimpleThread>(
            Format("PlaylistCacheThread %s", GetUniqueID()),
            [this](TSimpleThread& thread) { CacheThreadExecute(thread); });
}

void TBaseDBConnection::BeforeDestruction() {
    // The cache thread calls virtual methods of this object, so it has to end while the object is
    // whole. No lock is held meanwhile, as a cycle waiting for it could not finish.
    m_cacheThread.reset();
    TBaseDatabase::BeforeDestruction();
}

void TBaseDBConnection::CacheThreadExecute(TSimpleThread& iThread) {
    while (!iThread.Terminated() && !Closed()) {
        try {
            CachePlaylists();
        } catch (const std::exception& e) {
            Instance()->GetLogger()->SystemLog(
                lcError, Format(_("Error caching playlists of %s: %s"), GetCaption(), e.what()));
        } catch (...) {
            Instance()->GetLogger()->SystemLog(
                lcError, Format(_("Error caching playlists of %s: %s"), GetCaption(),
                                "unknown exception"));
        }
        // The interval is in minutes and Sleep takes milliseconds: 5 gives 300000. Zero or a
        // negative setting counts as one minute, which keeps the loop from spinning.
        iThread.Sleep(std::max(1, GetPlaylistCacheInterval()) * 60000);
    }
}

// The caller gets its own copy, made under the lock, and can go through it while a reconnect
// clears and refills the original.
TRef<IStrings> TBaseDBConnection::CopyOf(const TRef<IStrings>& iList) {
    TReadBracket bracket(this);
    return iList->Clone();
}

// ---- settings

void TBaseDBConnection::SetUser(const std::string& iValue) {
    LockedSetString(m_user, iValue, cdDBConnectionDetails);
}

void TBaseDBConnection::SetPassword(const std::string& iValue) {
    LockedSetString(m_password, iValue, cdDBConnectionDetails);
}

// The ID is part of GetUniqueID and of the override section's name, and the change is flagged with
// all 32 bits set. An open connection is not checked against the new ID until the next
// AfterConnect.
void TBaseDBConnection::SetDatabaseID(const std::string& iValue) {
    LockedSetString(m_databaseID, iValue, 0xFFFFFFFF);
}

void TBaseDBConnection::SetStation(const std::string& iValue) {
    LockedSetString(m_station, iValue, cdDBStation);
}

void TBaseDBConnection::SetOptions(TDBOptions iValue) { LockedSet(m_options, iValue, cdDBOther); }

void TBaseDBConnection::SetPlaylistCacheHours(int32_t iValue) {
    LockedSetInteger(m_playlistCacheHours, iValue, 1);
}

void TBaseDBConnection::SetPlaylistCacheInterval(int32_t iValue) {
    LockedSetInteger(m_playlistCacheInterval, iValue, 1);
    // Without the wake-up the thread would sleep out the old interval before the new one counted.
    if (m_cacheThread)
        m_cacheThread->WakeUp();
}

void TBaseDBConnection::DoLoadConfig(S iCategory, S iSection) {
    TBaseDatabase::DoLoadConfig(iCategory, iSection);
    const TRef<IConfiguration> config = Config();
    const TDBCapabilities capabilities = GetDBCapabilities();
    m_databaseID = config->ReadString(iCategory, iSection, "DatabaseID", "");
    m_station = config->ReadString(iCategory, iSection, "Station", "1");
    m_options = LoadDBOptions(config, iCategory, iSection, m_options);
    // The present member values serve as defaults here, so a missing entry leaves the setting as
    // it is.
    if (capabilities.Contains(dbcLoginCredentials)) {
        m_user = config->ReadString(iCategory, iSection, "User", m_user);
        m_password = config->ReadPassword(iCategory, iSection, "Password", m_password);
    }
    if (capabilities.Contains(dbcPlaylistCaching)) {
        m_playlistCacheInterval =
            config->ReadInteger(iCategory, iSection, "PlaylistCacheInterval", m_playlistCacheInterval);
        m_playlistCacheHours =
            config->ReadInteger(iCategory, iSection, "PlaylistCacheHours", m_playlistCacheHours);
    }
    if (capabilities.Contains(dbcStorageRedirection)) {
        // m_databaseID names the section, so it must have been read before this point.
        TRef<IStrings> overrides = config->ReadSectionValues(
            kDBConnectionOverrideCategory, DBConnectionOverrideSection(m_databaseID));
        // Cleared first, so that a missing section leaves no overrides from an earlier load.
        m_overrideLocations->Clear();
        if (overrides)
            m_overrideLocations->Assign(overrides);
    }
}

void TBaseDBConnection::DoSaveConfig(S iCategory, S iSection) {
    TBaseDatabase::DoSaveConfig(iCategory, iSection);
    const TRef<IConfiguration> config = Config();
    const TDBCapabilities capabilities = GetDBCapabilities();
    config->WriteString(iCategory, iSection, "DatabaseID", m_databaseID);
    config->WriteString(iCategory, iSection, "Station", m_station);
    SaveDBOptions(config, iCategory, iSection, m_options);
    if (capabilities.Contains(dbcLoginCredentials)) {
        config->WriteString(iCategory, iSection, "User", m_user);
        config->WritePassword(iCategory, iSection, "Password", m_password);
    }
    if (capabilities.Contains(dbcPlaylistCaching)) {
        config->WriteInteger(iCategory, iSection, "PlaylistCacheInterval", m_playlistCacheInterval);
        config->WriteInteger(iCategory, iSection, "PlaylistCacheHours", m_playlistCacheHours);
    }
    if (capabilities.Contains(dbcStorageRedirection)) {
        const std::string section = DBConnectionOverrideSection(m_databaseID);
        // The section is erased first so that overrides taken out of the list do not live on in
        // the configuration.
        config->EraseSection(kDBConnectionOverrideCategory, section);
        config->WriteSectionValues(kDBConnectionOverrideCategory, section, m_overrideLocations);
    }
}

std::string TBaseDBConnection::DoGetCaption() {
    const std::string custom = TBaseDatabase::GetCustomCaption();
    return custom.empty() ? _("Database") : custom;
}

std::string TBaseDBConnection::GetUniqueID() { return "KestrovaDB:" + GetDatabaseID(); }

TDatabaseCapabilities TBaseDBConnection::GetCapabilities() {
    // Reverse lookup is offered at every level, but updating items needs a level above
    // ulFolderManager; that level itself is not enough. AfterConnect reads the level from the
    // backend, so the answer can change with a new login.
    TDatabaseCapabilities result{dcReverseLookup};
    if (GetUserLevel() > ulFolderManager)
        result.Include(dcUpdateItem);
    return result;
}

// ---- storages

std::string TBaseDBConnection::GetStorageLocation(const std::string& iStorage) {
    TReadBracket bracket(this);
    // An unknown storage and a known one without a folder both have no entry and raise the same
    // error. Disconnecting does not clear the list, so the locations of the last connect still
    // answer afterwards.
    std::string folder = m_storageLocations->GetValue(iStorage);
    if (folder.empty())
        throw Exception("Invalid storage");
    return folder;
}

// The new overrides do not touch the current locations and path maps; AfterConnect works them in
// at the next connect. A null list removes all overrides, and a kind without storage redirection
// ignores the call.
void TBaseDBConnection::SetOverrideLocations(const TRef<IStrings>& iValue) {
    if (!GetDBCapabilities().Contains(dbcStorageRedirection))
        return;
    TUpdateBracket bracket(this);
    m_overrideLocations->Clear();
    if (iValue)
        m_overrideLocations->Assign(iValue);
}

std::string TBaseDBConnection::LocalPathOf(const std::string& iLocation) {
    TReadBracket bracket(this);
    return MapPathPrefix(iLocation, m_localPathMap);
}

std::string TBaseDBConnection::StorageLocationOf(const std::string& iPath) {
    TReadBracket bracket(this);
    return MapPathPrefix(iPath, m_storageURLMap);
}

// ---- connecting

bool TBaseDBConnection::IsConnectionAlive() { return m_backend->IsConnectionAlive(); }

void TBaseDBConnection::DoConnect() {
    // The connect thread comes through here on each reconnect, so a typed login also serves after
    // a lost connection.
    if (m_typedLogin)
        OpenBackend(m_typedUser, m_typedPassword);
    else
        OpenBackend(m_user, m_password);
}

// Works in dsConnecting too, where it merely swaps one disconnected backend for another. Stations,
// storages and path maps are kept.
void TBaseDBConnection::DoDisconnect() { m_backend = New<TDisconnectedDBBackend>(Instance()); }

void TBaseDBConnection::Deactivate() {
    TBaseDatabase::Deactivate();
    // The next activation starts again from the configured login.
    ForgetTypedLogin();
}

void TBaseDBConnection::ForgetTypedLogin() {
    m_typedLogin = false;
    m_typedUser.clear();
    m_typedPassword.clear();
}

void TBaseDBConnection::OpenBackend(const std::string& iUser, const std::string& iPassword) {
    TUpdateBracket bracket(this);
    // Only a schema mismatch sets dsDisconnected here, which stops the connect thread's attempts.
    // Other errors from CreateBackend leave the state alone, so in dsConnecting the next cycle
    // tries again.
    try {
        m_backend = CreateBackend(iUser, iPassword);
    } catch (const ESchemaVersion&) {
        // Trying the same database again cannot give it another schema.
        SetState(dsDisconnected);
        throw;
    }
    // Must come before AfterConnect: its requests pass CheckConnected, which would raise in any
    // other state. The bracket keeps other threads from making requests until the lists are
    // loaded.
    SetState(dsConnected);
    try {
        AfterConnect();
    } catch (...) {
        // A wrong database ID or station also ends in dsDisconnected, so the connect thread does
        // not repeat the attempt.
        SetState(dsDisconnected);
        throw;
    }
}

// The login is remembered only after OpenBackend has succeeded, so a mistyped password is not used
// for reconnects. On failure the state becomes dsDisconnected even if the database was connected
// before, and an earlier typed login is forgotten as well.
void TBaseDBConnection::ConnectWithLogin(const std::string& iUser, const std::string& iPassword) {
    TUpdateBracket bracket(this);
    try {
        OpenBackend(iUser, iPassword);
        m_typedLogin = true;
        m_typedUser = iUser;
        m_typedPassword = iPassword;
        Notify("DATABASE_CONNECTED");
    } catch (const Exception& e) {
        SetErrorMessage(e.Message());
        SetState(dsDisconnected);
        ForgetTypedLogin();
        throw;
    }
}

void TBaseDBConnection::AfterConnect() {
    // Checked before any list is cleared, so a wrong database leaves the old stations and storages
    // in place. A database without a "dbid" string reads as "", which matches only an empty
    // configured ID.
    const std::string found = GetConfigValue("dbid", "");
    if (found != m_databaseID)
        throw EMessage(Format(_("Database ID does not match. Expected: %s. Found: %s"),
                              m_databaseID, found));
    m_userLevel = m_backend->GetUserLevel();

    m_stations->Clear();
    TRef<IPersistentStorage> stations = ProcessRequest("GET", "/stations/", nullptr, nullptr);
    if (stations && stations->GetType() == ptArray) {
        TRef<IPersistentArray> list = stations->AsArray();
        for (int32_t i = 0; i < list->GetCount(); ++i) {
            TRef<IPersistentStorage> element = list->GetItem(i);
            if (!element || element->GetType() != ptObject)
                continue;
            TRef<IPersistentObject> station = element->AsObject();
            // Stored as ID=name, for example "1=Main", so that IndexOfName below finds a station
            // by its ID.
            m_stations->Add(
                Format("%s=%s", station->FindString("_id", ""), station->FindString("Name", "")));
        }
    }
    // If the answer was no array the list is empty, and every configured station is refused here.
    if (m_stations->IndexOfName(m_station) < 0)
        throw Exception(Format(_("Invalid station ID: %d. Please check configuration."),
                               DBConnectionStationNumber(m_station)));

    // All four lists are rebuilt together; a leftover entry would keep mapping paths to a storage
    // that has gone or moved.
    m_storageLocations->Clear();
    m_storages->Clear();
    m_localPathMap->Clear();
    m_storageURLMap->Clear();
    TRef<IPersistentStorage> storages = ProcessRequest("GET", "/storages/", nullptr, nullptr);
    if (storages && storages->GetType() == ptArray) {
        TRef<IPersistentArray> list = storages->AsArray();
        for (int32_t i = 0; i < list->GetCount(); ++i) {
            TRef<IPersistentStorage> element = list->GetItem(i);
            if (!element || element->GetType() != ptObject)
                continue;
            TRef<IPersistentObject> storage = element->AsObject();
            const std::string id = storage->FindString("_id", "");
            // An override for this computer wins over the location stored in the database; an
            // empty one falls back to it.
            std::string folder = m_overrideLocations->GetValue(id);
            if (folder.empty())
                folder = storage->FindString("DefaultLocation", "");
            // Entered before the folder is tested, so a storage without a folder is still listed
            // by name although GetStorageLocation raises for it.
            m_storages->SetValue(id, storage->FindString("Name", ""));
            // A storage without a folder has no location: mapping "/" to it would claim every
            // absolute path for it.
            if (folder.empty())
                continue;
            // The delimiter keeps a prefix from matching half a folder name: "/music/" does not
            // match "/music2/a.mp3".
            folder = IncludeTrailingPathDelimiter(folder);
            const std::string prefix = Format("storage:///%s/", id);
            m_storageLocations->SetValue(id, folder);
            m_localPathMap->SetValue(prefix, folder);
            m_storageURLMap->SetValue(folder, prefix);
        }
    }
}

// ---- requests

TRef<IPersistentStorage> TBaseDBConnection::ProcessRequest(const std::string& iMethod,
                                                           const std::string& iURL,
                                                           const TRef<IPersistentStorage>& iUploadDocument,
                                                           const TRef<IStrings>& iParameters) {
    // Held until the backend has answered, so requests through this connection run one at a time.
    // AfterConnect gets here with the lock already held, which works because it is re-entrant.
    TUpdateBracket bracket(this);
    CheckConnected();
    return m_backend->ProcessRequest(iMethod, iURL, m_station, GetPermissions(), iUploadDocument,
                                     iParameters);
}

std::string TBaseDBConnection::GetConfigValue(const std::string& iName,
                                              const std::string& iDefault) {
    TRef<IPersistentStorage> answer = ProcessRequest("GET", "/config/" + iName, nullptr, nullptr);
    // The default covers a missing answer and one that is not a string. It does not cover a
    // missing connection or a backend error: those raise from ProcessRequest.
    if (answer && answer->GetType() == ptString)
        return answer->AsString()->GetValue();
    return iDefault;
}

void TBaseDBConnection::SetConfigValue(const std::string& iName, const std::string& iValue) {
    // The name travels as the key of the uploaded object, while GetConfigValue puts it into the
    // path.
    TRef<IPersistentObject> upload = CreatePersistentObject();
    upload->SetString(iName, iValue);
    ProcessRequest("POST", "/config", TRef<IPersistentStorage>(upload.get()), nullptr);
}

// ---- routines

TDBSchedulerOptions LoadDBSchedulerOptions(const TRef<IDBConnection>& iConnection,
                                           TDBSchedulerOptions iDefaults) {
    // Only the exact text "on" includes an option. The default counts just when the database has
    // no string for it: a stored "off" switches off an option that is on by default. Each option
    // costs one request.
    TDBSchedulerOptions result;
    for (TDBSchedulerOption option : {dbsoErrorWhenMissing, dbsoNoErrorsIfOptional})
        if (iConnection->GetConfigValue(GetDBSchedulerOptionName(option),
                                        iDefaults.Contains(option) ? "on" : "off") == "on")
            result.Include(option);
    return result;
}

} // namespace kestrova
