/*
 * Keeps two growing lists, the system-log entries and the plays, behind one mutex, so that threads
 * can log while a test reads. SystemLog adds an entry and wakes WaitForEntries; StartLog and
 * StopLog have PlayOf turn the item into a snapshot and append that. The readers answer copies,
 * which stay as they are while logging goes on.
 */
#include "support/test_logger.h"

#include "core/clock.h"

#include <chrono>

namespace kestrova::test {

void TTestLogger::SystemLog(TLogCategory iCategory, const std::string& iMessage) {
    {
        std::lock_guard guard(m_lock);
        m_entries.push_back({iCategory, iMessage});
    }
    m_added.notify_all();
}

namespace {
// A null item leaves the pointer null and the texts empty. The tick is taken here, before the
// caller waits for the lock.
TRecordedPlay PlayOf(bool start, const TRef<IPlaylistItem>& item, TRegion region,
                     const std::string& uniqueID, TTimeValue playedTime) {
    TRecordedPlay play{start, item.get(), {}, {}, {}, {}, region, uniqueID, playedTime, TickCount64()};
    if (item) {
        play.title = item->GetTitle();
        play.artists = item->GetArtistsString();
        play.itemType = item->GetItemType();
        play.options = item->GetOptions();
    }
    return play;
}
} // namespace

void TTestLogger::StartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                           const std::string& iUniqueID) {
    // Built before locking, so the item's getters never run under m_lock.
    TRecordedPlay play = PlayOf(true, iItem, iRegion, iUniqueID, 0);
    std::lock_guard guard(m_lock);
    m_plays.push_back(std::move(play));
}

void TTestLogger::StopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                          const std::string& iUniqueID, TTimeValue iPlayedTime) {
    TRecordedPlay play = PlayOf(false, iItem, iRegion, iUniqueID, iPlayedTime);
    std::lock_guard guard(m_lock);
    m_plays.push_back(std::move(play));
}

std::vector<TRecordedPlay> TTestLogger::Plays() {
    std::lock_guard guard(m_lock);
    return m_plays;
}

std::vector<TRecordedLogEntry> TTestLogger::Entries() {
    std::lock_guard guard(m_lock);
    return m_entries;
}

bool TTestLogger::WaitForEntries(size_t count, int timeoutMs) {
    std::unique_lock guard(m_lock);
    // The predicate is tested before sleeping, so entries recorded earlier count too.
    return m_added.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                            [&] { return m_entries.size() >= count; });
}

} // namespace kestrova::test
