/*
 * Judges whether a playlist item fits a set of search criteria and builds two ready-made sets.
 * Each builder starts from a default filter and sets what differs from it; Accepts then needs the
 * item to pass every criterion, stopping at the first failure.
 */
#include "playout/item_search_filter.h"

#include "core/enum_table.h"

namespace kestrova {

namespace {

// Exclusion wins over requirement: with excluded {A} and required {A, B}, a value of {A, B} fails.
// Empty sets pass any value.
template <class E> bool Accepted(EnumSet<E> iValue, EnumSet<E> iExcluded, EnumSet<E> iRequired) {
    return (iValue & iExcluded).Empty() && (iValue & iRequired) == iRequired;
}

} // namespace

TItemSearchFilter TItemSearchFilter::ForAutomation() {
    TItemSearchFilter filter;
    filter.ExcludedStatusFlags = {pisfOverflow};
    filter.ExcludedOptions = {pioSkipInAutomation};
    filter.Capabilities = {picPlayable};
    filter.ItemTypes = AllEnumValues<TPlaylistItemType>();
    return filter;
}

TItemSearchFilter TItemSearchFilter::ForPlayerAutoLoad(TPlaylistItemTypes iItemTypes) {
    TItemSearchFilter filter;
    filter.RespectLinks = true;
    filter.Capabilities = {picPlayable};
    filter.ItemTypes = iItemTypes;
    return filter;
}

bool TItemSearchFilter::Accepts(IPlaylistItem& iItem, IPlaylistItemMetadata& iMetadata) const {
    if (!IncludeHistory && iMetadata.GetState() == pisHistory) return false;
    const TPlaylistItemStatusFlags statusFlags = iMetadata.GetStatusFlags();
    if (statusFlags.Contains(pisfError)) return false;
    if (!Capabilities.Empty() && (iItem.GetCapabilities() & Capabilities).Empty()) return false;
    // Unlike Capabilities, an empty ItemTypes lets nothing through, so a filter needs its types
    // filled in.
    if (!ItemTypes.Contains(iItem.GetItemType())) return false;
    return Accepted(iItem.GetOptions(), ExcludedOptions, RequiredOptions) &&
           Accepted(iMetadata.GetFlags(), ExcludedFlags, RequiredFlags) &&
           Accepted(statusFlags, ExcludedStatusFlags, RequiredStatusFlags);
}

} // namespace kestrova
