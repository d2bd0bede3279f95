/*
 * Passes the start and stop of a play to the log interfaces one after another, in list order and
 * on the caller's thread.
 */
#include "core/log_interface_list.h"

#include "core/interface_cast.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TLogInterfaceList)

TRef<ILogInterface> TLogInterfaceList::GetItem(int32_t iIndex) {
    return SupportsOrRaise<ILogInterface>(GetListItem(iIndex));
}

void TLogInterfaceList::StartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                                 const std::string& iUniqueID) {
    // Held for the whole loop, so that the count and the items read by index belong to the same
    // state of the list.
    TReadBracket bracket(this);
    for (int32_t i = 0; i < Count(); ++i)
        SupportsOrRaise<ILogInterface>(ItemAt(i))->StartLog(iItem, iRegion, iUniqueID);
}

void TLogInterfaceList::StopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                                const std::string& iUniqueID, TTimeValue iDuration) {
    TReadBracket bracket(this);
    for (int32_t i = 0; i < Count(); ++i)
        SupportsOrRaise<ILogInterface>(ItemAt(i))->StopLog(iItem, iRegion, iUniqueID, iDuration);
}

} // namespace kestrova
