/*
 * Keeps a database connected in the background and offers its operations under one lock. Activate
 * only moves the state to dsConnecting; the connect thread's next cycle opens the connection, and
 * later cycles check it and go back to dsConnecting when it is lost. SetActiveSync does the same
 * opening in the caller's thread and passes the error on. Most operations take the update bracket,
 * call CheckConnected and hand over to a Do hook, so the state cannot change between the check and
 * the work.
 */
#include "db/base_database.h"

#include "core/clock.h"
#include "core/contracts/factory.h"
#include "core/contracts/logger.h"
#include "core/format.h"
#include "core/strings_adapter.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TSyncDatabaseSearchHandler)
KESTROVA_CLASS_IMPL(TBaseDatabase)

TBaseDatabase::TBaseDatabase(const TInstanceRef& iInstance) : TConfigObject(iInstance) {
    SetChangeMessage("DATABASE_CHANGE");
}

std::string TBaseDatabase::GetClassTypeDescription() { return _("Database"); }

// GetUniqueID is pure virtual in this class and the thread calls further virtual hooks, so the
// thread is made here and not in the constructor, where the derived part does not exist yet.
void TBaseDatabase::AfterConstruction() {
    TConfigObject::AfterConstruction();
    m_connectThread = std::make_unique<TSimpleThread>(
        Format("ConnectThread %s", GetUniqueID()),
        [this](TSimpleThread& thread) { ConnectThreadExecute(thread); }, true);
    m_connectThread->Start();
}

void TBaseDatabase::BeforeDestruction() {
    // The thread's cycles take the lock, so it is ended before anything else and without it.
    m_connectThread.reset();
    TConfigObject::BeforeDestruction();
}

// Errors that ConnectCycle does not handle itself end up here, for example one raised by
// DoConnectedRound. They cost only the current cycle: the state stays as it was and the loop goes
// on after the wait.
void TBaseDatabase::ConnectThreadExecute(TSimpleThread& iThread) {
    while (!iThread.Terminated() && !Closed()) {
        // Nothing may leave the thread: an exception leaving it would end the program.
        try {
            ConnectCycle();
        } catch (const std::exception& e) {
            Instance()->GetLogger()->SystemLog(
                lcError, Format(_("Error in the connect thread of %s: %s"), GetCaption(), e.what()));
        } catch (...) {
            Instance()->GetLogger()->SystemLog(
                lcError, Format(_("Error in the connect thread of %s: %s"), GetCaption(),
                                "unknown exception"));
        }
        // The wait follows failed cycles too, so a database that cannot be reached is tried about
        // every 5 seconds and not in a tight loop.
        iThread.Sleep(kDatabaseConnectCycleMs);
    }
}

// The three steps are separate tests of m_state, not alternatives, so one pass can run through all
// of them. A dead connection found in dsConnected sets dsConnecting, is reopened right below, and
// on success gets its DoConnectedRound in the same pass. In dsDisconnected the pass does nothing.
void TBaseDatabase::ConnectCycle() {
    TUpdateBracket bracket(this);
    // Asked again under the lock, because the database may have been closed while this thread
    // waited for the bracket.
    if (Closed())
        return;
    const TRef<ILogger> logger = Instance()->GetLogger();
    if (m_state == dsConnected) {
        std::string lost;
        // A liveness check that raises counts as a lost connection, just like one that returns
        // false; its message then becomes the reason in the log.
        try {
            if (!IsConnectionAlive())
                lost = "connection lost";
        } catch (const Exception& e) {
            lost = e.Message();
        }
        if (!lost.empty()) {
            // DoDisconnect is not called on this path, so DoConnect has to cope with what is left
            // of the old connection. The state changes before the message goes out, so the message
            // does not run ahead of it.
            SetState(dsConnecting);
            Notify("DATABASE_DISCONNECTED");
            logger->SystemLog(lcError,
                              Format(_("Lost connection to %s: %s"), DoGetCaption(), lost));
        }
    }
    if (m_state == dsConnecting) {
        try {
            DoConnect();
            SetState(dsConnected);
            Notify("DATABASE_CONNECTED");
            logger->SystemLog(lcInfo, Format(_("Connected to %s"), DoGetCaption()));
        } catch (const Exception& e) {
            // The state is not touched here. Normally it is still dsConnecting and the next cycle
            // tries again; a DoConnect that set dsDisconnected before raising has thereby ended
            // the retries.
            logger->SystemLog(lcError, Format(_("Error connecting to %s: %s"), DoGetCaption(),
                                              e.Message()));
        }
    }
    if (m_state == dsConnected)
        DoConnectedRound();
}

// The value is not compared with the old one, so setting the same state again still flags a
// change. That happens when DoConnect has already set dsConnected and its caller sets it once
// more.
void TBaseDatabase::SetState(TDatabaseState iValue) {
    TUpdateBracket bracket(this);
    m_state = iValue;
    SetChangeFlags(cdDBState);
}

void TBaseDatabase::Activate() {
    TConfigObject::Activate();
    // A database that SetActiveSync has already connected is in dsConnected and keeps its
    // connection.
    if (m_state == dsDisconnected) {
        Instance()->GetLogger()->SystemLog(lcInfo, Format(_("Connecting to %s"), DoGetCaption()));
        SetState(dsConnecting);
    }
}

// DoDisconnect also runs from dsConnecting, so it must accept a connection that was never opened.
// The message is sent in that case as well.
void TBaseDatabase::Deactivate() {
    TConfigObject::Deactivate();
    if (m_state == dsConnecting || m_state == dsConnected) {
        DoDisconnect();
        SetState(dsDisconnected);
        Notify("DATABASE_DISCONNECTED");
    }
}

// An active database is left to its connect thread: the call returns at once whatever m_state is,
// so a normal return does not prove that the state is dsConnected.
void TBaseDatabase::SetActiveSync() {
    TUpdateBracket bracket(this);
    if (GetActive())
        return;
    try {
        if (!GetEnabled())
            throw Exception(_("Cannot connect to database because connection is disabled."));
        DoConnect();
        SetState(dsConnected);
        Notify("DATABASE_CONNECTED");
        SetActiveWithoutActivate();
    } catch (const Exception& e) {
        // The text is kept for GetErrorMessage, and a later success does not clear it. With
        // dsDisconnected set before the bracket ends, the connect thread does not take up the
        // failed attempt.
        m_errorMessage = e.Message();
        SetState(dsDisconnected);
        throw;
    }
}

std::string TBaseDatabase::DoGetCaption() {
    return m_customCaption.empty() ? GetClass().GetClassDescription() : m_customCaption;
}

// The ID of the class, so it is the same for all databases of one kind; GetUniqueID is what tells
// them apart.
std::string TBaseDatabase::GetID() { return GetClass().GetClassID(); }

void TBaseDatabase::SetCustomCaption(const std::string& iValue) {
    LockedSetString(m_customCaption, iValue, 1);
}

void TBaseDatabase::DoLoadConfig(S iCategory, S iSection) {
    TConfigObject::DoLoadConfig(iCategory, iSection);
    m_customCaption = Config()->ReadString(iCategory, iSection, "CustomCaption", "");
}

void TBaseDatabase::DoSaveConfig(S iCategory, S iSection) {
    TConfigObject::DoSaveConfig(iCategory, iSection);
    // No entry is needed for an empty caption, since DoLoadConfig reads a missing one as "".
    if (!m_customCaption.empty())
        Config()->WriteString(iCategory, iSection, "CustomCaption", m_customCaption);
}

// The answer holds only as long as the caller keeps the lock: without it the connect thread could
// change the state right after the test.
void TBaseDatabase::CheckConnected() {
    if (m_state != dsConnected)
        throw Exception("Not connected.");
}

TRef<IDatabaseSearchHandler> TBaseDatabase::SearchItems(const std::string& iSearchString,
                                                        const TRef<IPlaylist>& iResultPlaylist) {
    TUpdateBracket bracket(this);
    CheckConnected();
    return DoSearchItems(iSearchString, iResultPlaylist);
}

TRef<IPlaylistItem> TBaseDatabase::CreatePlaylistItem(const std::string& iID) {
    TUpdateBracket bracket(this);
    CheckConnected();
    return DoCreatePlaylistItem(iID);
}

void TBaseDatabase::SavePlaylistItem(const TRef<IPlaylistItem>& iItem) {
    TUpdateBracket bracket(this);
    CheckConnected();
    DoSavePlaylistItem(iItem);
}

TRef<IPlaylist> TBaseDatabase::GetPlaylist(TDateTime iSlot, int32_t iSubPlaylist) {
    TUpdateBracket bracket(this);
    CheckConnected();
    return DoGetPlaylist(iSlot, iSubPlaylist);
}

// The computer's clock, not the instance's corrected time.
TRef<IPlaylist> TBaseDatabase::GetCurrentPlaylist(int32_t iSubPlaylist) {
    return GetPlaylist(GetClock().Now(), iSubPlaylist);
}

TRef<IPlaylist> TBaseDatabase::GetNextPlaylist(int32_t iSubPlaylist) {
    // A TDateTime counts in days, so 1.0 / 24 is one hour: at 23:30 this asks for the slot at 0:30
    // of the next day. GetPlaylist takes the lock and checks the state.
    return GetPlaylist(TDateTime(GetClock().Now().Value + 1.0 / 24), iSubPlaylist);
}

TRef<IPlaylist> TBaseDatabase::GetPlaylistByID(const std::string& iID) {
    TUpdateBracket bracket(this);
    CheckConnected();
    return DoGetPlaylistByID(iID);
}

void TBaseDatabase::ExecuteSQL(const std::string& iSQL) {
    TUpdateBracket bracket(this);
    CheckConnected();
    DoExecuteSQL(iSQL);
}

void TBaseDatabase::FillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                                     const TDatabaseNodeData& iParentData) {
    TUpdateBracket bracket(this);
    CheckConnected();
    DoFillDatabaseTree(iTree, iParent, iParentData);
}

// Unlike the other lookups this one does not raise when the database is not connected. Null
// therefore means either that or an unknown file, and the caller cannot tell which.
TRef<IPlaylistItem> TBaseDatabase::ReverseLookup(const std::string& iFilename) {
    TUpdateBracket bracket(this);
    if (m_state != dsConnected)
        return nullptr;
    try {
        return DoReverseLookup(iFilename);
    } catch (const Exception&) {
        return nullptr; // a file the database cannot look up is simply not one of its items
    }
}

TRef<IStrings> TBaseDatabase::GetSubPlaylists() {
    TRef<IStrings> result = TStringsAdapter::Create();
    result->AddObject(_("Master Playlist"), 3600);
    return result;
}

TRef<IStream> TBaseDatabase::CreateFileStream(const std::string&) {
    throw Exception("Operation not supported");
}

TRef<IPlaylistItem> TBaseDatabase::DoCreatePlaylistItem(const std::string&) {
    throw Exception("not implemented");
}

// A kind that does not override this still answers playlist requests with a new playlist from the
// factory, whereas the item, save and SQL defaults raise.
TRef<IPlaylist> TBaseDatabase::DoGetPlaylist(TDateTime, int32_t) {
    return Instance()->GetFactory()->CreatePlaylist();
}

TRef<IPlaylist> TBaseDatabase::DoGetPlaylistByID(const std::string&) {
    return Instance()->GetFactory()->CreatePlaylist();
}

TRef<IDatabaseSearchHandler> TBaseDatabase::DoSearchItems(const std::string&,
                                                          const TRef<IPlaylist>&) {
    return New<TSyncDatabaseSearchHandler>(Instance());
}

void TBaseDatabase::DoSavePlaylistItem(const TRef<IPlaylistItem>&) {
    throw Exception("not implemented");
}

void TBaseDatabase::DoExecuteSQL(const std::string&) { throw Exception("not implemented"); }

} // namespace kestrova
