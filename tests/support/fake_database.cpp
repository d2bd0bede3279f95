/*
 * Serves playlists to the code under test from m_hours, which SetHourPlaylist fills and
 * GetPlaylist reads. Playlists are cloned on the way in and out, so changes a test or caller makes
 * to its own copy don't reach the stored one. AddFakePlaylistDatabase puts such a database into a
 * test instance.
 */
#include "support/fake_database.h"

#include "core/contracts/factory.h"
#include "core/database_list.h"
#include "core/exceptions.h"
#include "core/interface_cast.h"
#include "core/translate.h"

#include <cmath>

namespace kestrova::test {

KESTROVA_CLASS_IMPL(TFakePlaylistDatabase)

TFakePlaylistDatabase::TFakePlaylistDatabase(const TInstanceRef& iInstance, std::string iUniqueID)
    : TConfigObject(iInstance), m_uniqueID(std::move(iUniqueID)) {
    SetChangeMessage("DATABASE_CHANGE");
}

void TFakePlaylistDatabase::SetConnected(bool iValue) {
    LockedSetBoolean(m_connected, iValue, cdAll);
}

TFakePlaylistDatabase::TKey TFakePlaylistDatabase::KeyOf(TDateTime iSlot, int32_t iSubPlaylist) {
    // Value counts days, so the product is milliseconds: 06:00 is 0.25 and gives 21600000.
    // Rounding to the nearest absorbs tiny differences between doubles.
    return {std::llround(iSlot.Value * kMSecsPerDay), iSubPlaylist};
}

void TFakePlaylistDatabase::SetHourPlaylist(TDateTime iSlot, int32_t iSubPlaylist,
                                            const TRef<IPlaylist>& iPlaylist) {
    // Cloned before the bracket opens, so a clone that raises leaves the table and the bracket
    // untouched.
    TRef<IPlaylist> copy = SupportsOrRaise<IPlaylist>(iPlaylist->Clone(true));
    TUpdateBracket bracket(this);
    m_hours[KeyOf(iSlot, iSubPlaylist)] = copy;
}

std::vector<std::pair<TDateTime, int32_t>> TFakePlaylistDatabase::Asked() {
    TReadBracket bracket(this);
    return m_asked;
}

TRef<IPlaylist> TFakePlaylistDatabase::GetPlaylist(TDateTime iSlot, int32_t iSubPlaylist) {
    TUpdateBracket bracket(this);
    // Noted before the connection check, so Asked also lists requests that were refused.
    m_asked.emplace_back(iSlot, iSubPlaylist);
    if (!m_connected)
        throw Exception(_("Not connected."));
    auto found = m_hours.find(KeyOf(iSlot, iSubPlaylist));
    if (found == m_hours.end())
        return Instance()->GetFactory()->CreatePlaylist();
    return SupportsOrRaise<IPlaylist>(found->second->Clone(true));
}

TRef<TFakePlaylistDatabase> AddFakePlaylistDatabase(TTestInstance& iInstance,
                                                    const std::string& iUniqueID) {
    const TInstanceRef instance(&iInstance);
    TRef<IDatabaseList> list = iInstance.GetDatabases();
    if (!list) {
        list = TRef<IDatabaseList>(New<TDatabaseList>(instance).get());
        iInstance.SetDatabases(list);
    }
    TRef<TFakePlaylistDatabase> database = New<TFakePlaylistDatabase>(instance, iUniqueID);
    list->Add(IBaseList::TItem(static_cast<IDatabase*>(database.get())));
    return database;
}

} // namespace kestrova::test
