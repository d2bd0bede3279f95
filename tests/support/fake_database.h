#pragma once
// A music database for the tests of the database's callers. It answers GetPlaylist from a table
// of (hour slot, sub-playlist) -> playlist, as a connected database does (inside its update
// bracket, a copy of the stored playlist with its metadata, empty for an hour it has nothing
// for), notes each slot it was asked for, and raises "Not connected." once set unconnected.

#include "core/config_object.h"
#include "core/contracts/database.h"
#include "support/database_stub.h"
#include "support/test_instance.h"

#include <map>
#include <utility>
#include <vector>

namespace kestrova::test {

class TFakePlaylistDatabase : public TConfigObject, public TDatabaseStubOps {
    KESTROVA_CLASS(TFakePlaylistDatabase)
public:
    TFakePlaylistDatabase(const TInstanceRef& iInstance, std::string iUniqueID);

    // Test wiring, any thread.
    void SetConnected(bool iValue);
    // What GetPlaylist answers for that hour and sub-playlist (kept as a copy).
    void SetHourPlaylist(TDateTime iSlot, int32_t iSubPlaylist, const TRef<IPlaylist>& iPlaylist);
    // The (slot, sub-playlist) pairs asked for so far, in order.
    std::vector<std::pair<TDateTime, int32_t>> Asked();

    // IDatabase
    void SetActiveSync() override {}
    std::string GetUniqueID() override { return m_uniqueID; }
    TRef<IPlaylistItem> CreatePlaylistItem(const std::string&) override { return nullptr; }
    TRef<IPlaylist> GetPlaylist(TDateTime iSlot, int32_t iSubPlaylist) override;
    TDatabaseCapabilities GetCapabilities() override { return {}; }
    TRef<IPlaylistItem> ReverseLookup(const std::string&) override { return nullptr; }

private:
    // Slots compared to the millisecond, so an hour computed another way still matches.
    using TKey = std::pair<int64_t, int32_t>;
    static TKey KeyOf(TDateTime iSlot, int32_t iSubPlaylist);

    const std::string m_uniqueID;
    bool m_connected = true;
    std::map<TKey, TRef<IPlaylist>> m_hours;
    std::vector<std::pair<TDateTime, int32_t>> m_asked;
};

// A connected database under that unique ID in the instance's database list (a list is made
// when the instance has none).
TRef<TFakePlaylistDatabase> AddFakePlaylistDatabase(TTestInstance& iInstance,
                                                    const std::string& iUniqueID);

} // namespace kestrova::test
