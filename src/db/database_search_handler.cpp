/*
 * Makes playlist items from a list of IDs on a worker thread that the handler owns. The
 * constructor stores what the thread needs and starts it; SearchThreadExecute fills a temporary
 * playlist and appends it to the result batch by batch. BeforeDestruction joins the thread, which
 * works on a plain pointer to the handler.
 */
#include "db/database_search_handler.h"

#include "core/contracts/factory.h"
#include "core/contracts/logger.h"
#include "core/format.h"
#include "core/strings_adapter.h"
#include "sql/sql_connection.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TDatabaseSearchHandler)
KESTROVA_CLASS_IMPL(TSQLDatabaseSearchHandler)

TDatabaseSearchHandler::TDatabaseSearchHandler(const TInstanceRef& iInstance,
                                               const TRef<IPlaylist>& iResultPlaylist,
                                               const TRef<IDatabase>& iDatabase,
                                               const TRef<IStrings>& iIDs)
    : TUpdateObject(iInstance), m_resultPlaylist(iResultPlaylist), m_database(iDatabase),
      m_ids(iIDs ? iIDs : TStringsAdapter::Create()) {
    // The thread may run before a derived constructor has finished, so it may use only the members
    // set in the initialiser list above.
    m_thread = std::make_unique<TSimpleThread>(
        "SearchThread", [this](TSimpleThread& thread) { SearchThreadExecute(thread); }, true);
    m_thread->SetPriority(TThreadPriority::tpLowest);
    m_thread->Start();
}

void TDatabaseSearchHandler::BeforeDestruction() {
    // The thread still appends what it made and posts "SEARCH_DONE": both need the handler whole.
    // The thread object stays until the thread has ended, so it can still be asked meanwhile.
    m_thread->Terminate();
    m_thread->WaitFor();
    m_thread.reset();
    TUpdateObject::BeforeDestruction();
}

// An exception ends the whole search: batches already appended stay in the result, and the IDs
// after the failing one are not tried.
void TDatabaseSearchHandler::SearchThreadExecute(TSimpleThread& iThread) {
    try {
        TRef<IPlaylist> batch = Instance()->GetFactory()->CreateTemporaryPlaylist();
        for (int32_t i = 0, count = m_ids->GetCount(); i < count && !iThread.Terminated(); ++i) {
            batch->Add(TRef<IInterface>(m_database->CreatePlaylistItem(m_ids->GetItem(i))));
            // With 23 IDs the loop appends 10 and 10 items and the call after it the last 3; with
            // 20 IDs that last call gets an empty batch.
            if (batch->GetCount() >= kDatabaseSearchBatchSize) {
                m_resultPlaylist->Append(TRef<IBaseList>(batch), true);
                batch->Clear();
            }
        }
        m_resultPlaylist->Append(TRef<IBaseList>(batch), true);
    } catch (const Exception& e) {
        Instance()->GetLogger()->SystemLog(lcError, Format("Error searching database %s: %s",
                                                           m_database->GetUniqueID(), e.Message()));
    } catch (const std::exception& e) {
        Instance()->GetLogger()->SystemLog(lcError, Format("Error searching database %s: %s",
                                                           m_database->GetUniqueID(), e.what()));
    }
    // Cleared before the message, so an observer that asks IsActive on "SEARCH_DONE" gets false.
    // Caught errors lead here too.
    m_active.store(false, std::memory_order_release);
    Notify("SEARCH_DONE");
    iThread.Terminate();
}

TSQLDatabaseSearchHandler::TSQLDatabaseSearchHandler(const TInstanceRef& iInstance,
                                                     const TRef<IPlaylist>& iResultPlaylist,
                                                     const TRef<IDatabase>& iDatabase,
                                                     const TRef<ISQLResultSet>& iResultSet)
    : TDatabaseSearchHandler(iInstance, iResultPlaylist, iDatabase, ReadIDs(iResultSet)) {}

// Runs while the base constructor's arguments are evaluated, so all rows are read before the
// search thread exists.
TRef<IStrings> TSQLDatabaseSearchHandler::ReadIDs(const TRef<ISQLResultSet>& iResultSet) {
    TRef<IStrings> ids = TStringsAdapter::Create();
    while (iResultSet->Next())
        ids->Add(iResultSet->GetString(1));
    return ids;
}

} // namespace kestrova
