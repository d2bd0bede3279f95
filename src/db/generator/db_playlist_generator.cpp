/*
 * Builds one playlist per Generate call from the slots of a template. A TRun turns the slots into
 * items in three passes, sorts them into four lists and then walks the template again to place
 * them. Random slots are filled from a folder by PickRandomItem, which scores items by how
 * recently the track, its artists and its title were used. Folders, items, templates and last uses
 * are cached in the generator and shared by successive calls, so a pick for one hour counts
 * against the same artist in the next; sub-playlists are fetched afresh for each run.
 */
#include "db/generator/db_playlist_generator.h"

#include "core/contracts/factory.h"
#include "core/enum_names.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/interface_cast.h"
#include "core/number_text.h"
#include "core/persistent_storage.h"
#include "core/strings_adapter.h"
#include "core/time_text.h"
#include "core/translate.h"
#include "core/variable_expansion.h"
#include "db/db_connection.h"
#include "db/generator/error_dummy_playlist_item.h"
#include "db/templates/db_template_items.h"
#include "playlist/region_container_playlist_item.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

namespace kestrova {

namespace {

// Attribute under which PickRandomItem notes the source folder on the item it hands out.
constexpr const char* kGenFromFolderAttribute = "$$$FROMFOLDER$$$";
constexpr int32_t kGenItemMapCapacity = 32768;
constexpr int32_t kGenMinLastUseCapacity = 1024;
constexpr int64_t kGenMsPerHour = 3600000;

// Declared to return int32_t, though it never returns, so that it can stand as one arm of the
// conditional expressions in the checked helpers below.
[[noreturn]] int32_t GenRaiseOverflow() { throw EIntOverflow(_("Integer overflow")); }

// Separations and penalties come from the configuration, so a large value raises EIntOverflow here
// instead of running into signed overflow, which C++ leaves undefined. The builtin answers true
// when the exact sum does not fit 32 bits.
int32_t GenCheckedAdd(int32_t a, int32_t b) {
    int32_t result;
    return __builtin_add_overflow(a, b, &result) ? GenRaiseOverflow() : result;
}

int32_t GenCheckedSub(int32_t a, int32_t b) {
    int32_t result;
    return __builtin_sub_overflow(a, b, &result) ? GenRaiseOverflow() : result;
}

int32_t GenCheckedMul(int32_t a, int32_t b) {
    int32_t result;
    return __builtin_mul_overflow(a, b, &result) ? GenRaiseOverflow() : result;
}

// Whole hours from iFrom to iTime, halves to even. The difference is first taken to whole
// milliseconds, so that a use 2.5 hours before is a half whatever the binary fractions of the
// two day numbers make of it.
int32_t GenHoursBetween(double iFrom, TDateTime iTime) {
    const double ms = std::nearbyint((iTime.Value - iFrom) * 86400000.0);
    // Written as a negated test so that NaN, which fails both comparisons, is refused as well. The
    // bounds keep the cast to int64_t defined.
    if (!(ms > -9.0e18 && ms < 9.0e18))
        GenRaiseOverflow();
    const int64_t total = static_cast<int64_t>(ms);
    int64_t hours = total / kGenMsPerHour;
    int64_t rest = total % kGenMsPerHour;
    // Integer division rounds toward zero, so a negative difference is brought down to the hour
    // below with a positive rest: -1.5 hours divides to -1 with half an hour negative, and becomes
    // -2 with half an hour positive.
    if (rest < 0) {
        rest += kGenMsPerHour;
        --hours;
    }
    // 2.5 hours stay 2 because 2 is even, 3.5 become 4, and -1.5 stay at the -2 found above.
    if (rest > kGenMsPerHour / 2 || (rest == kGenMsPerHour / 2 && (hours & 1) != 0))
        ++hours;
    if (hours < INT32_MIN || hours > INT32_MAX)
        GenRaiseOverflow();
    return static_cast<int32_t>(hours);
}

// A configured whole number, or the default for anything else.
int32_t GenConfigInteger(const TRef<IDBConnection>& iConnection, const char* iKey,
                         int32_t iDefault) {
    return SafeStrToInt(iConnection->GetConfigValue(iKey, ""), iDefault);
}

// A null answer or one of another type becomes an empty array, so callers loop zero times instead
// of testing for it.
TRef<IPersistentArray> GenAnswerArray(const TRef<IPersistentStorage>& iAnswer) {
    if (iAnswer && iAnswer->GetType() == ptArray)
        return iAnswer->AsArray();
    return CreatePersistentArray();
}

TRef<IPersistentObject> GenAnswerObject(const TRef<IPersistentStorage>& iAnswer) {
    if (iAnswer && iAnswer->GetType() == ptObject)
        return iAnswer->AsObject();
    return CreatePersistentObject();
}

// Anything but a string node, null included, reads as empty text.
std::string GenNodeText(const TRef<IPersistentStorage>& iNode) {
    if (iNode && iNode->GetType() == ptString)
        return iNode->AsString()->GetValue();
    return {};
}

TRef<IPlaylistItem> GenClone(const TRef<IPlaylistItem>& iItem) {
    return SupportsOrRaise<IPlaylistItem>(iItem->Clone());
}

// For these two timings BuildSlot also sets a fix time, and AppendSlotItem hands both on to the
// opener.
bool GenIsFixedTiming(TTiming iTiming) { return iTiming == timHard || iTiming == timSoft; }

} // namespace

// ---- chance

void TDBGeneratorClockRandom::Reseed() {
    // Folds the upper half of the tick count into the lower one, since 32 bits go into the seed.
    const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
    m_engine.seed(static_cast<uint32_t>(ticks ^ (ticks >> 32)));
}

// Answers 0 to iRange - 1, both included. A range of zero or less is lifted to 1 and gives 0,
// since a distribution whose upper bound lies below its lower one is undefined.
int32_t TDBGeneratorClockRandom::Next(int32_t iRange) {
    return std::uniform_int_distribution<int32_t>(0, std::max(1, iRange) - 1)(m_engine);
}

int32_t TDBGeneratorSeededRandom::Next(int32_t iRange) {
    return std::uniform_int_distribution<int32_t>(0, std::max(1, iRange) - 1)(m_engine);
}

// ---- parts of one run

// One of the four lists a run sorts its slots into, with an opener and a closer (or none) beside
// each entry.
struct TDBPlaylistGenerator::TSlotList {
    // The three members run in parallel: index i in each belongs to the same slot, and a null
    // opener or closer marks a slot without that jingle.
    TRef<IPlaylist> Playlist;
    std::vector<TRef<IPlaylistItem>> Openers;
    std::vector<TRef<IPlaylistItem>> Closers;
};

// One attribute condition of a random slot, after ExpandFilters has split off the "!" (Negated)
// and "~" (Contains) marks.
struct TDBPlaylistGenerator::TAttributeFilter {
    std::string Name;
    std::string Text;
    bool Negated = false;
    bool Contains = false;
};

// One Generate call: the hour's lists, its fetched sub-playlists and its result.
class TDBPlaylistGenerator::TRun {
public:
    // m_result is made through m_factory, so m_factory has to stay declared before it: members are
    // initialised in the order of their declaration.
    TRun(TDBPlaylistGenerator& iOwner, TDateTime iSlotTime)
        : m_owner(iOwner), m_factory(iOwner.m_instance->GetFactory()), m_slotTime(iSlotTime),
          m_warnings(TStringsAdapter::Create()), m_result(m_factory->CreatePlaylist()) {
        for (TSlotList& list : m_lists)
            list.Playlist = m_factory->CreateTemporaryPlaylist();
    }

    void Run(const TRef<IDBTemplate>& iTemplate, TTimeValue iTargetDuration);
    TRef<IStrings> Warnings() const { return m_warnings; }
    TRef<IPlaylist> Result() const { return m_result; }

private:
    // The list of a slot: 0 = A (fixed), 1 = B, 2 = C (optional fixed), 3 = D (optional).
    static int32_t ListOf(const TRef<IDBTemplateItem>& iItem) {
        // An optional slot that is not fixed gives 2 + 1 = 3, list D.
        return (iItem->GetOptional() ? 2 : 0) + (iItem->GetFixed() ? 0 : 1);
    }
    void BuildSlot(const TRef<IDBTemplate>& iTemplate, const TRef<IDBTemplateItem>& iItem,
                   int32_t iSlot, int32_t iPass);
    TRef<IPlaylistItem> SlotItemOfKind(const TRef<IDBTemplateItem>& iItem,
                                       TRef<IPlaylistItem>& ioOpener,
                                       TRef<IPlaylistItem>& ioCloser);
    TRef<IPlaylistItem> LoadSlotJingle(int32_t iID);
    TRef<IPlaylist> SubPlaylistContent(int32_t iNumber);
    void TakeEntry(TSlotList& ioList, int32_t iIndex);
    void AppendSlotItem(const TRef<IPlaylistItem>& iItem, const TRef<IInterface>& iMetadata,
                        const TRef<IPlaylistItem>& iOpener, const TRef<IPlaylistItem>& iCloser);

    TDBPlaylistGenerator& m_owner;
    IFactory* m_factory;
    TDateTime m_slotTime;
    TRef<IStrings> m_warnings;
    TRef<IPlaylist> m_result;
    TSlotList m_lists[4];
    // Sub-playlists by number, fetched on first use and emptied as slots consume them.
    std::map<int32_t, TRef<IPlaylist>> m_subPlaylists;
    // Running length of what has been built, jingles included; Run compares it with the target
    // before an optional slot.
    TTimeValue m_duration = 0;
};

void TDBPlaylistGenerator::TRun::Run(const TRef<IDBTemplate>& iTemplate,
                                     TTimeValue iTargetDuration) {
    const int32_t count = iTemplate->GetCount();
    // Mandatory slots come first, so that their length is known before optional ones are
    // considered. Optional fixed slots then have first call on the remaining time, ahead of the
    // optional slots that are not fixed.
    for (int32_t pass = 0; pass < 3; ++pass) {
        for (int32_t i = 0; i < count; ++i) {
            TRef<IDBTemplateItem> item = iTemplate->GetItem(i);
            const bool optional = item->GetOptional();
            const bool fixed = item->GetFixed();
            const bool inPass = pass == 0   ? !optional
                                : pass == 1 ? optional && fixed
                                            : optional && !fixed;
            if (!inPass)
                continue;
            // Mandatory slots are built even past the target. With a target of 100 and 95 built,
            // one more optional slot is built whatever its length, and the check stops the one
            // after it. The break ends this pass, and a later pass stops at its first slot in the
            // same way.
            if (pass > 0 && m_duration >= iTargetDuration)
                break;
            BuildSlot(iTemplate, item, i + 1, pass);
        }
    }

    // Second walk, in template order. A fixed slot takes the front of its list, which keeps fixed
    // items in the order of their slots; the others draw at random from theirs. When the optional
    // passes stopped early, the optional lists run dry and the later slots get nothing.
    for (int32_t i = 0; i < count; ++i) {
        TRef<IDBTemplateItem> item = iTemplate->GetItem(i);
        TSlotList& list = m_lists[ListOf(item)];
        const int32_t available = list.Playlist->GetCount();
        if (item->GetFixed()) {
            if (available > 0)
                TakeEntry(list, 0);
        } else if (available > 0) {
            TakeEntry(list, m_owner.m_random->Next(available));
        }
    }

    TUpdateBracket<IPlaylist> bracket(m_result.get());
    // Placeholders are no longer needed once the slots have drawn their entries. Deleting from the
    // back leaves the indexes still to be visited unchanged.
    for (int32_t i = m_result->GetCount() - 1; i >= 0; --i)
        if (Supports<IErrorDummyPlaylistItem>(m_result->GetItem(i)))
            m_result->Delete(i);
}

// Makes the item of one slot and files it with its jingles. Unless an exception leaves it, each
// call adds one entry to a list, a placeholder if nothing was found. That keeps the lists in step
// with the slots, so a later fixed item does not slip forward into the gap.
void TDBPlaylistGenerator::TRun::BuildSlot(const TRef<IDBTemplate>& iTemplate,
                                           const TRef<IDBTemplateItem>& iItem, int32_t iSlot,
                                           int32_t iPass) {
    TRef<IPlaylistItem> opener;
    TRef<IPlaylistItem> closer;
    TRef<IPlaylistItem> slotItem;
    // The jingles load inside the try too, so a missing opener costs the slot its item as well.
    // EMessage is what counts as a missing item here; an exception that is not one ends the run.
    try {
        if (iItem->GetOpener() >= 1)
            opener = LoadSlotJingle(iItem->GetOpener());
        if (iItem->GetCloser() >= 1)
            closer = LoadSlotJingle(iItem->GetCloser());
        slotItem = SlotItemOfKind(iItem, opener, closer);
    } catch (const EMessage& e) {
        // The test for optional slots goes first: with both options set, an optional slot is
        // dropped in silence while a mandatory one aborts the run. With neither set, the slot is
        // reported by its number, counted from 1, and the run goes on.
        if (!(iItem->GetOptional() &&
              m_owner.m_schedulerOptions.Contains(dbsoNoErrorsIfOptional))) {
            const std::string text =
                Format(_("Cannot find an item for template \"%s\", slot \"%d\": %s"),
                       iTemplate->GetName(), iSlot, e.Message());
            if (m_owner.m_schedulerOptions.Contains(dbsoErrorWhenMissing))
                throw EMessage(text);
            m_warnings->Add(text);
        }
        slotItem = New<TErrorDummyPlaylistItem>(m_owner.m_instance);
        // The opener may have loaded before the closer or the item failed; a placeholder must not
        // bring jingles into the result.
        opener = nullptr;
        closer = nullptr;
    }

    // Wraps opener, item and closer in one container, so that they are placed as a single item
    // under the title and artists of the slot's item. Both pointers are cleared afterwards, or
    // their lengths would be counted twice below and AppendSlotItem would add the jingles again.
    if (iItem->GetOpenerCloserContainer() && (opener || closer)) {
        TRef<IContainerPlaylistItem> container = m_factory->CreateContainerPlaylistItem();
        container->SetTitle(slotItem->GetTitle());
        container->GetArtists()->Assign(slotItem->GetArtists()->Clone());
        TRef<IPlaylist> content = container->GetPlaylist();
        if (opener)
            content->Add(GenClone(opener));
        content->Add(slotItem);
        if (closer)
            content->Add(GenClone(closer));
        slotItem = container;
        opener = nullptr;
        closer = nullptr;
    }

    m_duration += slotItem->GetEffectivePlaybackDuration();
    if (opener)
        m_duration += opener->GetEffectivePlaybackDuration();
    if (closer)
        m_duration += closer->GetEffectivePlaybackDuration();

    // Set after the wrapping, so that a container carries the timing rather than the item inside
    // it.
    const TTiming timing = iItem->GetTiming();
    slotItem->SetTiming(timing);
    if (GenIsFixedTiming(timing)) {
        // The template's fix time is an offset from the slot time, and just the time of day is
        // kept. A slot at 23:00 (0.9583) with an offset of 1:30 (0.0625) sums to 1.0208, and
        // without the whole day 0.0208 remains, which is 00:30.
        const double day = iItem->GetFixTime().Value + m_slotTime.Value;
        slotItem->SetFixTime(TDateTime(day - std::floor(day)));
    }

    // Pass 1 gives list 2 and pass 2 gives list 3, the lists that ListOf finds for the same slots
    // in Run's second walk.
    TSlotList& list = m_lists[iPass == 0 ? ListOf(iItem) : iPass + 1];
    list.Playlist->Add(slotItem);
    list.Openers.push_back(opener);
    list.Closers.push_back(closer);
}

TRef<IPlaylistItem> TDBPlaylistGenerator::TRun::LoadSlotJingle(int32_t iID) {
    return m_owner.m_connection->CreatePlaylistItem(std::to_string(iID));
}

// Tries the template item interfaces in turn and follows the first that fits. The jingles matter
// to random slots alone, where PickRandomItem fills in those of the folder; the other kinds leave
// them as they came.
TRef<IPlaylistItem> TDBPlaylistGenerator::TRun::SlotItemOfKind(const TRef<IDBTemplateItem>& iItem,
                                                               TRef<IPlaylistItem>& ioOpener,
                                                               TRef<IPlaylistItem>& ioCloser) {
    if (auto random = Supports<IRandomDBTemplateItem>(iItem))
        return m_owner.PickRandomItem(random, m_slotTime, ioOpener, ioCloser);
    if (auto specific = Supports<ISpecificDBTemplateItem>(iItem))
        return m_owner.m_connection->CreatePlaylistItem(specific->GetItem());
    if (auto container = Supports<ISubPlaylistContainerDBTemplateItem>(iItem)) {
        const int32_t number = container->GetSubPlaylist();
        TRef<IPlaylist> content = SubPlaylistContent(number);
        TRef<IContainerPlaylistItem> result = m_factory->CreateContainerPlaylistItem();
        result->GetPlaylist()->Assign(content);
        std::string title = container->GetTitle();
        // A container without a title of its own takes the name of the sub-playlist, provided that
        // the number is a valid index into the list of names.
        if (title.empty() && number >= 0 && number < m_owner.m_subPlaylistNames->GetCount())
            title = m_owner.m_subPlaylistNames->GetItem(number);
        if (!title.empty())
            result->SetTitle(title);
        result->GetArtists()->SetText(container->GetArtist());
        if (container->GetItemType() != pitUnknown)
            result->SetItemType(container->GetItemType());
        // Empties the run's shared content, so that a later slot using the same sub-playlist does
        // not place these items a second time.
        content->Clear();
        return result;
    }
    if (auto next = Supports<INextFromSubPlaylistDBTemplateItem>(iItem)) {
        const int32_t number = next->GetSubPlaylist();
        TRef<IPlaylist> content = SubPlaylistContent(number);
        TUpdateBracket<IPlaylist> bracket(content.get());
        // The head is taken off the shared content: with items x, y and z, three such slots
        // receive them in that order, and a fourth ends up in this exception.
        if (content->GetCount() == 0)
            throw Exception(Format(_("Sub-playlist %d is empty."), number));
        TRef<IPlaylistItem> first = content->GetItem(0);
        content->Delete(0);
        return first;
    }
    if (auto all = Supports<IAllFromSubPlaylistDBTemplateItem>(iItem)) {
        TRef<IPlaylist> content = SubPlaylistContent(all->GetSubPlaylist());
        // A carrier for several items in one slot: AppendSlotItem unpacks it, so the items land
        // directly in the result. An empty sub-playlist contributes none and raises nothing here.
        TRef<TTempContainerPlaylistItem> result =
            New<TTempContainerPlaylistItem>(m_owner.m_instance);
        result->GetPlaylist()->Assign(content);
        content->Clear();
        return result;
    }
    if (auto regions = Supports<IRegionContainerDBTemplateItem>(iItem)) {
        TRef<TRegionContainerPlaylistItem> result =
            New<TRegionContainerPlaylistItem>(m_owner.m_instance);
        TRef<IStrings> instanceRegions = m_owner.m_instance->GetRegions();
        // A null region list counts as no regions. The cap of 256 and the start at 1 keep the
        // region numbers within 1 to 255.
        const int32_t regionCount =
            std::min(instanceRegions ? instanceRegions->GetCount() : 0, 256);
        for (int32_t region = 1; region < regionCount; ++region) {
            const auto r = static_cast<TRegion>(region);
            // The content is not cleared here, so regions that name the same sub-playlist each
            // receive it. If an earlier slot has consumed that sub-playlist, what is left of it is
            // assigned.
            result->GetContent(r)->Assign(SubPlaylistContent(regions->GetSubPlaylist(r)));
        }
        if (!regions->GetTitle().empty())
            result->SetTitle(regions->GetTitle());
        result->GetArtists()->SetText(regions->GetArtist());
        if (regions->GetItemType() != pitUnknown)
            result->SetItemType(regions->GetItemType());
        result->SetAutoFillMethod(regions->GetAutoFillMethod());
        return result;
    }
    throw Exception(_("Don't know how to handle template item."));
}

// Hands out the cached list itself and not a copy: what a caller removes is gone for the rest of
// the run. The content is requested for the run's slot time and the connection's station.
TRef<IPlaylist> TDBPlaylistGenerator::TRun::SubPlaylistContent(int32_t iNumber) {
    auto found = m_subPlaylists.find(iNumber);
    if (found != m_subPlaylists.end())
        return found->second;
    TRef<IPlaylist> content = m_owner.m_connection->GetPlaylistEx(
        m_slotTime, m_owner.m_connection->GetStation(), iNumber);
    m_subPlaylists.emplace(iNumber, content);
    return content;
}

// Item and metadata are read before Delete takes the entry away, and both jingles are erased at
// the same index so that the parallel lists stay aligned. The bracket on the list closes before
// AppendSlotItem changes the result.
void TDBPlaylistGenerator::TRun::TakeEntry(TSlotList& ioList, int32_t iIndex) {
    TRef<IPlaylistItem> item;
    TRef<IInterface> metadata;
    {
        TUpdateBracket<IPlaylist> bracket(ioList.Playlist.get());
        item = ioList.Playlist->GetItem(iIndex);
        metadata = TRef<IInterface>(ioList.Playlist->GetMetadata(iIndex).get());
        ioList.Playlist->Delete(iIndex);
    }
    TRef<IPlaylistItem> opener = ioList.Openers[iIndex];
    TRef<IPlaylistItem> closer = ioList.Closers[iIndex];
    ioList.Openers.erase(ioList.Openers.begin() + iIndex);
    ioList.Closers.erase(ioList.Closers.begin() + iIndex);
    AppendSlotItem(item, metadata, opener, closer);
}

void TDBPlaylistGenerator::TRun::AppendSlotItem(const TRef<IPlaylistItem>& iItem,
                                                const TRef<IInterface>& iMetadata,
                                                const TRef<IPlaylistItem>& iOpener,
                                                const TRef<IPlaylistItem>& iCloser) {
    // Read before the opener branch, which may set the item back to normal timing while later
    // steps still need the original value.
    const TTiming timing = iItem->GetTiming();
    if (iOpener) {
        // Cloned because one jingle object, such as the cached opener of a folder, can serve
        // several slots, and the timing below belongs to this use of it.
        TRef<IPlaylistItem> opener = GenClone(iOpener);
        // The fix time is meant for the start of the group, so the opener takes it over and the
        // item behind it follows with normal timing.
        if (GenIsFixedTiming(timing)) {
            opener->SetTiming(timing);
            opener->SetFixTime(iItem->GetFixTime());
            iItem->SetTiming(timNormal);
        } else if (timing == timBacktimed) {
            // Backtiming covers the whole group: the opener, the items of an unpacked container
            // and the closer each take it.
            opener->SetTiming(timBacktimed);
        }
        m_result->Add(opener);
    }
    if (auto temp = Supports<ITempContainerPlaylistItem>(iItem)) {
        TRef<IPlaylist> content = temp->GetPlaylist();
        std::vector<TRef<IPlaylistItem>> inner;
        {
            // The items are gathered under the read bracket and added once it is released, so the
            // result is not changed while the container's playlist is held.
            TReadBracket<IPlaylist> bracket(content.get());
            for (int32_t i = 0, count = content->GetCount(); i < count; ++i)
                inner.push_back(content->GetItem(i));
        }
        for (size_t i = 0; i < inner.size(); ++i) {
            if (i == 0 && GenIsFixedTiming(timing)) {
                inner[i]->SetTiming(timing);
                inner[i]->SetFixTime(iItem->GetFixTime());
            } else if (timing == timBacktimed) {
                inner[i]->SetTiming(timBacktimed);
            }
            m_result->Add(inner[i]);
        }
    } else {
        m_result->AddWithMetadata(iItem, iMetadata);
    }
    if (iCloser) {
        TRef<IPlaylistItem> closer = GenClone(iCloser);
        if (timing == timBacktimed)
            closer->SetTiming(timBacktimed);
        m_result->Add(closer);
    }
}

// ---- the generator

TDBPlaylistGenerator::TDBPlaylistGenerator(const TInstanceRef& iInstance, TDateTime iStartTime,
                                           const TRef<IDBConnection>& iConnection,
                                           std::unique_ptr<IDBGeneratorRandom> iRandom)
    : m_instance(iInstance), m_connection(iConnection), m_random(std::move(iRandom)),
      m_referenceTime(iStartTime) {
    // A null iRandom falls back to the clock-seeded source, so the other methods use m_random
    // without testing it.
    if (!m_random)
        m_random = std::make_unique<TDBGeneratorClockRandom>();
    // Separations are in hours; a penalty is the number of points for each hour that a use falls
    // short of its separation. A value that is not a whole number gives the default.
    m_artistSeparation = GenConfigInteger(m_connection, "ArtistSeparation", 2);
    m_artistSeparationPenalty = GenConfigInteger(m_connection, "ArtistSeparationPenalty", 1);
    m_titleSeparation = GenConfigInteger(m_connection, "TitleSeparation", 3);
    m_titleSeparationPenalty = GenConfigInteger(m_connection, "TitleSeparationPenalty", 1);
    m_trackSeparation = GenConfigInteger(m_connection, "TrackSeparation", 3);
    m_trackSeparationPenalty = GenConfigInteger(m_connection, "TrackSeparationPenalty", 2);
    m_schedulerOptions =
        LoadDBSchedulerOptions(m_connection, {dbsoErrorWhenMissing, dbsoNoErrorsIfOptional});
    m_subPlaylistNames = m_connection->GetSubPlaylists();
    m_itemMap.reserve(kGenItemMapCapacity);
    // Asked for once, at construction; from then on PickRandomItem keeps both maps current with
    // its own picks.
    LoadLastUse("/artists/", m_artistLastUse);
    LoadLastUse("/titles/", m_titleLastUse);
}

TDBPlaylistGenerator::~TDBPlaylistGenerator() = default;

// The reference is the generator's start time, even for a folder that is first loaded while a
// later slot is being filled.
TRef<IStrings> TDBPlaylistGenerator::ReferenceParameters() {
    TRef<IStrings> parameters = TStringsAdapter::Create();
    parameters->AddValue("reference", DateTimeToISO8601(true, m_referenceTime));
    return parameters;
}

// Fills a map from name to last use. A missing time falls back to day 0, far outside the default
// separations, and of two elements with the same name the later one counts.
void TDBPlaylistGenerator::LoadLastUse(const std::string& iPath,
                                       std::unordered_map<std::string, float>& oMap) {
    TRef<IStrings> parameters = TStringsAdapter::Create();
    parameters->AddValue("get", "lastuse");
    parameters->AddValue("reference", DateTimeToISO8601(true, m_referenceTime));
    TRef<IPersistentArray> answer =
        GenAnswerArray(m_connection->ProcessRequest("GET", iPath, nullptr, parameters));
    const int32_t count = answer->GetCount();
    oMap.reserve(static_cast<size_t>(std::max(kGenMinLastUseCapacity, count)));
    for (int32_t i = 0; i < count; ++i) {
        TRef<IPersistentStorage> element = answer->GetItem(i);
        if (!element || element->GetType() != ptObject)
            continue;
        TRef<IPersistentObject> entry = element->AsObject();
        const TDateTime lastUse = ISO8601ToDateTime(entry->FindString("LastUse", ""), TDateTime(0));
        // Kept as float: day numbers between 32768 and 65536 are held in steps of 1/256 day, about
        // 5.6 minutes.
        oMap[entry->FindString("Name", "")] = static_cast<float>(lastUse.Value);
    }
}

// Nothing here drops a cached template, so one that is edited after its first use keeps its
// earlier form for this generator. If loading raises, nothing is cached and the next call tries
// again.
TRef<IDBTemplate> TDBPlaylistGenerator::GetTemplate(const std::string& iID) {
    for (const TRef<IDBTemplate>& cached : m_templateCache)
        if (cached->GetID() == iID)
            return cached;
    TRef<IDBTemplate> loaded = m_connection->LoadTemplate(iID);
    m_templateCache.push_back(loaded);
    return loaded;
}

// For a known ID the other arguments are ignored. The entry keeps its LastUse, which
// PickRandomItem may have moved on in the meantime, and folders that hold the same item share one
// entry, so a pick from one counts in the other.
TItemCacheEntry& TDBPlaylistGenerator::GetItemCacheEntry(const std::string& iID,
                                                         TPlaylistItemType iItemType,
                                                         const std::string& iTitle,
                                                         TDateTime iLastUse) {
    auto found = m_itemMap.find(iID);
    if (found != m_itemMap.end())
        return *found->second;
    auto entry = std::make_unique<TItemCacheEntry>();
    entry->ID = iID;
    entry->ItemType = iItemType;
    entry->Title = iTitle;
    entry->LastUse = iLastUse;
    // The map stores a plain pointer to the entry, while m_itemCache owns it. Moving the
    // unique_ptr leaves the object where it is on the heap, so the pointer and this reference stay
    // valid.
    TItemCacheEntry& result = *entry;
    m_itemCache.push_back(std::move(entry));
    m_itemMap.emplace(iID, &result);
    return result;
}

// Answers null for an ID that is not cached, without requesting it.
TItemCacheEntry* TDBPlaylistGenerator::FindItemCacheEntry(const std::string& iID) {
    auto found = m_itemMap.find(iID);
    return found == m_itemMap.end() ? nullptr : found->second;
}

// Restates a failure with the ID of the folder, since the folder's configuration is where the
// jingle is named.
TRef<IPlaylistItem> TDBPlaylistGenerator::LoadFolderJingle(const std::string& iFolderID,
                                                           const std::string& iItemID,
                                                           bool iOpener) {
    try {
        return m_connection->CreatePlaylistItem(iItemID);
    } catch (const Exception& e) {
        throw Exception(Format(iOpener ? _("Error loading opener jingle for folder %s: %s")
                                       : _("Error loading closer jingle for folder %s: %s"),
                               iFolderID, e.Message()));
    }
}

// Loads a folder on first use: its items, its jingles, then the order in which PickRandomItem
// tries them. The entry joins m_folderCache as the last step, so a failed request leaves no
// half-built folder behind. Folders are held by pointer, so the returned reference outlasts later
// additions.
TFolderCacheEntry& TDBPlaylistGenerator::GetFolderCacheEntry(const std::string& iFolderID) {
    for (const auto& cached : m_folderCache)
        if (cached->FolderID == iFolderID)
            return *cached;

    auto folder = std::make_unique<TFolderCacheEntry>();
    folder->FolderID = iFolderID;
    TRef<IPersistentArray> items = GenAnswerArray(m_connection->ProcessRequest(
        "GET", Format("/folders/%s/items/", iFolderID), nullptr, ReferenceParameters()));
    const int32_t count = items->GetCount();
    folder->Items.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        TRef<IPersistentStorage> element = items->GetItem(i);
        if (!element || element->GetType() != ptObject)
            continue;
        TRef<IPersistentObject> row = element->AsObject();
        const TDateTime lastUse = ISO8601ToDateTime(row->FindString("LastUse", ""), TDateTime(0));
        TItemCacheEntry& entry = GetItemCacheEntry(
            row->FindString("_id", ""), StrToPlaylistItemType(row->FindString("Type", ""), pitUnknown),
            row->FindString("Title", ""), lastUse);
        const std::string restrictions = row->FindString("Restrictions", "");
        // All hours start as allowed, and each character then settles one: "1" allows it and
        // anything else forbids it. An empty text leaves the whole week open, while "01" forbids
        // just the first hour of Monday.
        entry.Restrictions.set();
        for (size_t k = 0; k < restrictions.size() && k < entry.Restrictions.size(); ++k)
            entry.Restrictions[k] = restrictions[k] == '1';
        // -1 marks a penalty that has not been worked out for the current run.
        folder->Items.push_back(TFolderCacheItemData{&entry, -1});
    }

    TRef<IPersistentObject> config = GenAnswerObject(m_connection->ProcessRequest(
        "GET", Format("/folders/%s/config/", iFolderID), nullptr, nullptr));
    for (int32_t i = 0, members = config->GetCount(); i < members; ++i) {
        const std::string name = config->GetName(i);
        if (name == "Opener")
            folder->Opener =
                LoadFolderJingle(iFolderID, GenNodeText(config->GetValueFromIndex(i)), true);
        else if (name == "Closer")
            folder->Closer =
                LoadFolderJingle(iFolderID, GenNodeText(config->GetValueFromIndex(i)), false);
    }

    std::vector<TFolderCacheItemData>& list = folder->Items;
    const auto n = static_cast<int32_t>(list.size());
    // Shuffles by swapping position i with a partner from i to n - 1: with n = 4 and i = 1,
    // Next(3) gives 0 to 2 and so the partners 1 to 3. After the sort by last use, chance still
    // decides the order of equal times, such as items without a known use, which all stand at day
    // 0.
    for (int32_t i = 0; i < n; ++i)
        std::swap(list[static_cast<size_t>(i)],
                  list[static_cast<size_t>(i + m_random->Next(n - i))]);
    // Stable, so that a scripted source of chance decides the order of equal last uses alone.
    std::stable_sort(list.begin(), list.end(),
                     [](const TFolderCacheItemData& a, const TFolderCacheItemData& b) {
                         return a.Entry->LastUse.Value < b.Entry->LastUse.Value;
                     });

    m_folderCache.push_back(std::move(folder));
    return *m_folderCache.back();
}

// An item without artists holds an empty list, which counts as loaded and is not requested again.
// The member is set last, so a failed request is repeated on the next call.
void TDBPlaylistGenerator::LoadItemArtists(TItemCacheEntry& ioEntry) {
    if (ioEntry.Artists)
        return;
    TRef<IPersistentArray> answer = GenAnswerArray(m_connection->ProcessRequest(
        "GET", Format("/items/%s/artists", ioEntry.ID), nullptr, nullptr));
    std::vector<std::string> artists;
    for (int32_t i = 0, count = answer->GetCount(); i < count; ++i)
        artists.push_back(GenNodeText(answer->GetItem(i)));
    ioEntry.Artists = std::move(artists);
}

// Keeps its answer as LoadItemArtists does. PassesFilters calls it when a slot has filters, which
// spares a request per item for slots without them.
void TDBPlaylistGenerator::LoadItemAttributes(TItemCacheEntry& ioEntry) {
    if (ioEntry.Attributes)
        return;
    TRef<IPersistentObject> answer = GenAnswerObject(m_connection->ProcessRequest(
        "GET", Format("/items/%s/attributes", ioEntry.ID), nullptr, nullptr));
    std::unordered_map<std::string, std::string> attributes;
    for (int32_t i = 0, count = answer->GetCount(); i < count; ++i)
        attributes[answer->GetName(i)] = GenNodeText(answer->GetValueFromIndex(i));
    ioEntry.Attributes = std::move(attributes);
}

// The cached item serves as the master from which PickRandomItem takes its clones.
void TDBPlaylistGenerator::LoadCachedItem(TItemCacheEntry& ioEntry) {
    if (!ioEntry.Item)
        ioEntry.Item = m_connection->CreatePlaylistItem(ioEntry.ID);
}

// Adds points for each hour by which an earlier use falls short of its separation. With the
// default settings, a track, its one artist and its title all used an hour ago give (3 - 1) * 2 +
// (2 - 1) * 1 + (3 - 1) * 1 = 7. A use exactly at the separation adds 0, and one later than iTime
// gives negative hours and so counts more. oTrack answers the track's part alone, for the scan in
// PickRandomItem.
int32_t TDBPlaylistGenerator::CalculatePenalty(const TItemCacheEntry& iEntry, TDateTime iTime,
                                               int32_t& oTrack) {
    int32_t penalty = 0;
    oTrack = 0;
    int32_t hours = GenHoursBetween(iEntry.LastUse.Value, iTime);
    if (hours <= m_trackSeparation) {
        oTrack = GenCheckedMul(GenCheckedSub(m_trackSeparation, hours), m_trackSeparationPenalty);
        penalty = GenCheckedAdd(penalty, oTrack);
    }
    // Artists that have not been loaded add nothing, so LoadItemArtists has to run first. Several
    // artists each add their own part.
    if (iEntry.Artists)
        for (const std::string& artist : *iEntry.Artists) {
            auto found = m_artistLastUse.find(artist);
            // An artist without a known use counts as used at day 0: at day 45000 that is 1080000
            // hours ago.
            hours = GenHoursBetween(found == m_artistLastUse.end() ? 0.0 : found->second, iTime);
            if (hours <= m_artistSeparation)
                penalty = GenCheckedAdd(
                    penalty, GenCheckedMul(GenCheckedSub(m_artistSeparation, hours),
                                           m_artistSeparationPenalty));
        }
    auto title = m_titleLastUse.find(iEntry.Title);
    hours = GenHoursBetween(title == m_titleLastUse.end() ? 0.0 : title->second, iTime);
    if (hours <= m_titleSeparation)
        penalty = GenCheckedAdd(penalty, GenCheckedMul(GenCheckedSub(m_titleSeparation, hours),
                                                       m_titleSeparationPenalty));
    return penalty;
}

// Variables are expanded first and the marks read from the result, "!" before "~". So "!~live"
// means that the value does not contain "live", while "~!live" looks for the text "!live".
std::vector<TDBPlaylistGenerator::TAttributeFilter>
TDBPlaylistGenerator::ExpandFilters(const TRef<IRandomDBTemplateItem>& iSlot, TDateTime iTime) {
    std::vector<TAttributeFilter> filters;
    TRef<IStrings> attributes = iSlot->GetAttributes();
    TRef<IStrings> copy = attributes->Clone();
    for (int32_t i = 0, count = copy->GetCount(); i < count; ++i) {
        TAttributeFilter filter;
        filter.Name = copy->GetName(i);
        std::string text = ExpandVariables(copy->GetValueFromIndex(i), m_instance, nullptr, 0,
                                           iTime, "");
        if (text.starts_with('!')) {
            filter.Negated = true;
            text.erase(0, 1);
        }
        if (text.starts_with('~')) {
            filter.Contains = true;
            text.erase(0, 1);
        }
        filter.Text = std::move(text);
        filters.push_back(std::move(filter));
    }
    return filters;
}

// All filters must hold. A missing attribute counts as empty text, so "!live" accepts an item
// without the attribute and "live" refuses it.
bool TDBPlaylistGenerator::PassesFilters(const std::vector<TAttributeFilter>& iFilters,
                                         TItemCacheEntry& ioEntry) {
    if (iFilters.empty())
        return true;
    LoadItemAttributes(ioEntry);
    for (const TAttributeFilter& filter : iFilters) {
        auto found = ioEntry.Attributes->find(filter.Name);
        // The conditional yields a temporary string, which this reference keeps alive until the
        // end of the loop body.
        const std::string& value =
            found == ioEntry.Attributes->end() ? std::string() : found->second;
        const bool holds = filter.Contains ? value.find(filter.Text) != std::string::npos
                                           : value == filter.Text;
        // Refuses the item when match and negation agree: a hit under "!", or a miss without it.
        if (holds == filter.Negated)
            return false;
    }
    return true;
}

bool TDBPlaylistGenerator::TypeAndHourAllowed(const TRef<IRandomDBTemplateItem>& iSlot,
                                              const TItemCacheEntry& iEntry, TDateTime iTime) {
    const TPlaylistItemType type = iSlot->GetItemType();
    // A slot of type pitUnknown accepts items of all types.
    if (type != pitUnknown && type != iEntry.ItemType)
        return false;
    // Counts the hours of the week from Monday 00 as cell 0 to Sunday 23 as cell 167: Wednesday at
    // 14:00 is (3 - 1) * 24 + 14 = 62. A cell outside the week is let through instead of indexing
    // past the restrictions.
    const int cell = (ISODayOfWeek(iTime) - 1) * 24 + DecodeDateTime(iTime).Hour;
    return cell < 0 || cell >= 168 || iEntry.Restrictions[static_cast<size_t>(cell)];
}

// Type and hour are tested first, which spares the attribute request for an item they already rule
// out. PickRandomItem keeps the same order but expands the filters once for the whole folder.
bool TDBPlaylistGenerator::ItemMatches(const TRef<IRandomDBTemplateItem>& iSlot,
                                       TItemCacheEntry& ioEntry, TDateTime iTime) {
    return TypeAndHourAllowed(iSlot, ioEntry, iTime) &&
           PassesFilters(ExpandFilters(iSlot, iTime), ioEntry);
}

// Scores the items of the slot's folder, picks among those with the lowest penalty, leaning
// towards the front of the list, and records the use so that the next pick takes it into account.
// An empty folder or one without a match raises EMessage, which BuildSlot turns into silence, a
// warning or an error.
TRef<IPlaylistItem> TDBPlaylistGenerator::PickRandomItem(const TRef<IRandomDBTemplateItem>& iSlot,
                                                         TDateTime iTime,
                                                         TRef<IPlaylistItem>& ioOpener,
                                                         TRef<IPlaylistItem>& ioCloser) {
    const std::string folderID = iSlot->GetFolder();
    TFolderCacheEntry& folder = GetFolderCacheEntry(folderID);
    if (folder.Items.empty())
        throw EMessage(_("The referenced folder is empty."));

    const std::vector<TAttributeFilter> filters = ExpandFilters(iSlot, iTime);
    const auto folderSize = static_cast<int32_t>(folder.Items.size());
    // Bounds how many candidates are worth collecting: a folder of 40 gives 10, and the cap of 32
    // is reached at 128 items.
    const int32_t folderLimit = std::min(folderSize / 4, 32);
    int32_t best = INT32_MAX;
    std::vector<size_t> candidates;
    for (size_t i = 0; i < folder.Items.size(); ++i) {
        TFolderCacheItemData& data = folder.Items[i];
        TItemCacheEntry& entry = *data.Entry;
        if (!TypeAndHourAllowed(iSlot, entry, iTime) || !PassesFilters(filters, entry))
            continue;
        LoadItemArtists(entry);
        int32_t track = 0;
        data.Penalty = CalculatePenalty(entry, iTime, track);
        // Relies on the list running from the oldest use to the most recent, so that the track's
        // part does not shrink further on. Once that part alone exceeds the best total, later
        // items cannot win, given penalties of zero or more.
        if (track > best)
            break;
        // A lower total discards the candidates so far, and an equal one is appended, which leaves
        // the candidates in list order.
        if (data.Penalty < best) {
            best = data.Penalty;
            candidates.clear();
        }
        if (data.Penalty == best)
            candidates.push_back(i);
        // With penalties of zero or more nothing beats a total of 0, so enough such candidates end
        // the scan, in a folder of 40 at the twelfth. The remaining items then cost no artist or
        // attribute requests.
        if (best == 0 && static_cast<int32_t>(candidates.size()) > folderLimit + 1)
            break;
    }
    if (candidates.empty())
        throw EMessage(_("Did not find any item that matches all filters."));

    // Twelve candidates give a limit of 3: the first is taken with a chance of 1/2, the second
    // with 1/4, the third and fourth with 1/8 each. Fewer than four candidates give 0, and the
    // first is taken without a draw.
    const int32_t limit = std::min(static_cast<int32_t>(candidates.size()) / 4, 32);
    int32_t chosen = 0;
    while (chosen < limit && m_random->Next(2) != 1)
        ++chosen;
    const size_t index = candidates[static_cast<size_t>(chosen)];
    TItemCacheEntry& entry = *folder.Items[index].Entry;

    // Comes before the last uses change, so an item that cannot be created leaves the history and
    // the order of the folder as they were.
    LoadCachedItem(entry);
    TRef<IPlaylistItem> clone = GenClone(entry.Item);

    const auto lastUse = static_cast<float>(iTime.Value);
    // The artists and the title count as used at the slot's time, so later picks from other
    // folders are scored against this one too.
    TRef<IStrings> artists = clone->GetArtists()->Clone();
    for (int32_t i = 0, count = artists->GetCount(); i < count; ++i)
        m_artistLastUse[artists->GetItem(i)] = lastUse;
    m_titleLastUse[clone->GetTitle()] = lastUse;
    entry.LastUse = iTime;
    // Moves the picked item to the end and the ones behind it up: [a, b, c, d] with index 1
    // becomes [a, c, d, b]. This keeps fresh picks where the scan expects them. The indexes in
    // candidates no longer fit afterwards, while entry stays valid because it refers to the cached
    // item and not to the list element.
    std::rotate(folder.Items.begin() + static_cast<std::ptrdiff_t>(index),
                folder.Items.begin() + static_cast<std::ptrdiff_t>(index) + 1, folder.Items.end());

    // A jingle named by the slot wins over that of the folder. What is handed out is the folder's
    // cached object, hence the clones made before it is placed.
    if (!ioOpener)
        ioOpener = folder.Opener;
    if (!ioCloser)
        ioCloser = folder.Closer;
    clone->GetAttributes()->SetValue(kGenFromFolderAttribute, folderID);
    return clone;
}

// Last uses carry over from call to call, so the order of calls shapes the result: an hour
// generated earlier is part of the history of the next. Both outputs are assigned after the run,
// so an exception leaves them as the caller had them, although picks already made stay recorded as
// uses.
void TDBPlaylistGenerator::Generate(const std::string& iTemplateID, TRef<IStrings>& oWarnings,
                                    TRef<IPlaylist>& oPlaylist, TTimeValue iTargetDuration,
                                    TDateTime iSlotTime) {
    m_random->Reseed();
    // Penalties depend on the slot time, so those of the previous call are marked as not worked
    // out.
    for (const auto& folder : m_folderCache)
        for (TFolderCacheItemData& data : folder->Items)
            data.Penalty = -1;
    TRun run(*this, iSlotTime);
    run.Run(GetTemplate(iTemplateID), iTargetDuration);
    oWarnings = run.Warnings();
    oPlaylist = run.Result();
}

} // namespace kestrova
