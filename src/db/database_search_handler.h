#pragma once
// TDatabaseSearchHandler: the second half of a database search. The database has found the IDs
// of the matching items in the caller's thread; the handler turns them into items in a thread of
// its own and appends them to the caller's result playlist in batches of ten, so a browser shows
// the first hits while the rest are still being made. "SEARCH_DONE" goes to its observers when
// the search has ended, whichever way.
//
// The thread holds no reference to the handler: releasing the last reference stops the search
// after the item in hand, appends what was made, and waits for the thread.

#include "core/contracts/database.h"
#include "core/simple_thread.h"
#include "core/update_object.h"

#include <atomic>
#include <memory>

namespace kestrova {

class ISQLResultSet;

// How many items a search appends at a time.
inline constexpr int32_t kDatabaseSearchBatchSize = 10;

class TDatabaseSearchHandler : public TUpdateObject, public virtual IDatabaseSearchHandler {
    KESTROVA_CLASS(TDatabaseSearchHandler)
public:
    // Starts the search thread at the lowest priority at once.
    TDatabaseSearchHandler(const TInstanceRef& iInstance, const TRef<IPlaylist>& iResultPlaylist,
                           const TRef<IDatabase>& iDatabase, const TRef<IStrings>& iIDs);

    // Ends the search (after the current item) and waits for its thread.
    void BeforeDestruction() override;

    // Any thread, without the handler's lock: true until the thread has finished.
    bool IsActive() override { return m_active.load(std::memory_order_acquire); }

    // The search thread, for tests and diagnostics; it is there until the thread has ended.
    const TSimpleThread* SearchThread() const { return m_thread.get(); }

private:
    void SearchThreadExecute(TSimpleThread& iThread);

    TRef<IPlaylist> m_resultPlaylist;
    TRef<IDatabase> m_database;
    TRef<IStrings> m_ids;
    std::atomic<bool> m_active{true};
    std::unique_ptr<TSimpleThread> m_thread;
};

// A search handler over the rows of a query that has run: column 1 of each row is an item ID.
// The rows are read in the caller's thread, so an error reading them reaches the caller.
class TSQLDatabaseSearchHandler : public TDatabaseSearchHandler {
    KESTROVA_CLASS(TSQLDatabaseSearchHandler)
public:
    TSQLDatabaseSearchHandler(const TInstanceRef& iInstance, const TRef<IPlaylist>& iResultPlaylist,
                              const TRef<IDatabase>& iDatabase,
                              const TRef<ISQLResultSet>& iResultSet);

    // The text of column 1 of every remaining row.
    static TRef<IStrings> ReadIDs(const TRef<ISQLResultSet>& iResultSet);
};

} // namespace kestrova
