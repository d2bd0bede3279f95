/*
 * Holds a separate playlist for each region and presents them together as one playlist entry.
 * GetContent creates a region's playlist on first use and observes it, and HandleMessage picks
 * that playlist's messages out of those the item receives. Once a content change is flagged,
 * IncUpdateState derives the item's duration and cue point from the regions that hold items.
 * Assigning and loading also go through GetContent, so their playlists are owned and observed in
 * the same way, and ClearRegion undoes both ties.
 */
#include "playlist/region_container_playlist_item.h"

#include "core/enum_names.h"
#include "core/exceptions.h"
#include "core/number_text.h"
#include "core/persistent_storage.h"
#include "core/translate.h"
#include "playlist/multi_playlist.h"

#include <algorithm>

namespace kestrova {

KESTROVA_CLASS_IMPL(TRegionContainerPlaylistItem)

const TPropertyTable& TRegionContainerPlaylistItem::Properties() {
    using T = TRegionContainerPlaylistItem;
    static const TPropertyTable table(
        &TCueablePlaylistItem::Properties(),
        {Property<T>("AutoFillMethod", &T::GetAutoFillMethod, &T::SetAutoFillMethod)});
    return table;
}

std::string TRegionContainerPlaylistItem::GetClassDescription() {
    return _("Region Container");
}

void TRegionContainerPlaylistItem::BeforeDestruction() {
    MarkClosed();
    // Callers of GetContent may still hold a reference to a content, which can then outlive this
    // item. Each one is therefore detached before the base class takes its own part down.
    for (auto& content : m_content) {
        if (!content)
            continue;
        if (Queue())
            content->RemoveObserver(GetMessageHandle());
        content->ReleaseOwner();
    }
    TAggregatedPlaylistItem::BeforeDestruction();
}

// Regions count from 1 and the array from 0, so region 255 sits at index 254. Only 0 is rejected
// here; the upper bound rests on the range of TRegion.
TRef<TRegionContentPlaylist>& TRegionContainerPlaylistItem::Slot(TRegion iRegion) {
    if (iRegion == 0)
        throw ERangeError(_("Range check error"));
    return m_content[iRegion - 1];
}

// Indexes without a check, so the caller must pass 1 to 255.
TRef<TRegionContentPlaylist> TRegionContainerPlaylistItem::FilledContent(int iRegion) const {
    const TRef<TRegionContentPlaylist>& content = m_content[iRegion - 1];
    return content && content->GetCount() > 0 ? content : nullptr;
}

bool TRegionContainerPlaylistItem::HasContent(TRegion iRegion) {
    TReadBracket lock(this);
    const TRef<TRegionContentPlaylist>& content = Slot(iRegion);
    // A playlist that exists but is empty counts as no content, since merely asking GetContent for
    // a region creates one.
    return content && content->GetCount() > 0;
}

TRef<IPlaylist> TRegionContainerPlaylistItem::GetContent(TRegion iRegion) {
    // An update bracket although this is a getter, because the first call for a region changes
    // m_content.
    TUpdateBracket bracket(this);
    TRef<TRegionContentPlaylist>& content = Slot(iRegion);
    if (!content) {
        // With the shared mutex the item can read a content's count and durations under its own
        // lock, and there is no second lock whose order could matter.
        content = NewWithSharedLock<TRegionContentPlaylist>(TRef<IMutex>(Mutex()), Instance(),
                                                            static_cast<IPlaylistItem*>(this));
        content->AddObserver(GetMessageHandle());
    }
    return TRef<IPlaylist>(content.get());
}

void TRegionContainerPlaylistItem::ClearRegion(int iRegion) {
    TRef<TRegionContentPlaylist>& content = m_content[iRegion - 1];
    if (!content)
        return;
    // Detached before the reference is dropped: someone else may still hold the playlist, and its
    // later changes must no longer reach this item.
    content->RemoveObserver(GetMessageHandle());
    content->ReleaseOwner();
    content = nullptr;
    AddChangeFlags(cdAll);
}

void TRegionContainerPlaylistItem::ClearAllRegions() {
    for (int region = 1; region <= kRegionCount; ++region)
        ClearRegion(region);
}

void TRegionContainerPlaylistItem::SetAutoFillMethod(TAutoFillMethod iValue) {
    TUpdateBracket bracket(this);
    if (m_autoFillMethod == iValue)
        return;
    m_autoFillMethod = iValue;
    AddChangeFlags(kAutoFillChanged);
}

TRegions TRegionContainerPlaylistItem::GetRegions(TRegion) {
    TReadBracket lock(this);
    TRegions result;
    for (int region = 1; region <= kRegionCount; ++region)
        if (auto content = FilledContent(region))
            result |= content->GetRegions(static_cast<TRegion>(region));
    return result;
}

TRef<IMultiPlaylist> TRegionContainerPlaylistItem::CreateAggregatedItems() {
    TReadBracket lock(this);
    auto items = New<TMultiPlaylist>(Instance());
    const TTimeValue duration = GetDuration();
    for (int region = 1; region <= kRegionCount; ++region) {
        const TRef<TRegionContentPlaylist>& content = m_content[region - 1];
        if (!content)
            continue;
        // Existing but empty contents are added too, with no extra time. The test for more than
        // one item also keeps the divisor above 0. Example: an item of 30 s and a region with
        // three items lasting 24 s give (30 - 24) / (3 - 1) = 3 s for each of the two gaps.
        const int32_t count = content->GetCount();
        // Spreads the time this region is shorter than the item over the gaps between its
        // items, so that it ends with the item.
        const TTimeValue extra = m_autoFillMethod == afmSilence && count > 1
                                     ? (duration - content->GetDuration()) / (count - 1)
                                     : 0.0;
        items->AddPlaylist(TRef<IPlaylist>(content.get()), 0, true, static_cast<TRegion>(region),
                           0, extra);
    }
    return TRef<IMultiPlaylist>(items.get());
}

void TRegionContainerPlaylistItem::HandleMessage(const TMessageRef& iMessage) {
    TAggregatedPlaylistItem::HandleMessage(iMessage);
    const TObjectID sender = iMessage->GetSender();
    // The sender is compared with the playlists now in the array, so a message from one that has
    // been cleared in the meantime finds no match and goes no further.
    for (const auto& content : m_content)
        if (content && content->GetObjectID() == sender) {
            HandleContentMessage(iMessage);
            return;
        }
}

void TRegionContainerPlaylistItem::IncUpdateState() {
    TAggregatedPlaylistItem::IncUpdateState();
    if (!(ChangeFlags() & kContentChanged))
        return;
    TTimeValue duration = 0;
    TTimeValue startNext = 0;
    // The two values are separate maxima and may come from different regions. If region 1 has a
    // duration of 30 s and an effective duration of 25 s, and region 2 has 28 s and 27 s, the item
    // gets 30 s and Start Next at 27 s. With no filled region both become 0.
    for (int region = 1; region <= kRegionCount; ++region)
        if (auto content = FilledContent(region)) {
            duration = std::max(duration, content->GetDuration());
            startNext = std::max(startNext, content->GetEffectiveDuration());
        }
    SetDuration(duration);
    SetCuePosition(ptStartNext, startNext);
}

// Copies rather than shares the source's items, so the two containers stay independent.
void TRegionContainerPlaylistItem::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TNestingLevel level;
    TAggregatedPlaylistItem::DoAssign(iItem);
    auto source = Supports<IRegionContainerPlaylistItem>(iItem);
    // A source of another kind contributes only what the base class copied. Assigning the item to
    // itself stops here, before its contents would be copied onto themselves.
    if (!source || source.get() == static_cast<IRegionContainerPlaylistItem*>(this))
        return;
    for (int region = 1; region <= kRegionCount; ++region) {
        const auto number = static_cast<TRegion>(region);
        // HasContent is asked first because GetContent on a source of this class would create an
        // empty playlist for every region that lacks one.
        if (source->HasContent(number))
            GetContent(number)->Copy(source->GetContent(number), false);
        else
            ClearRegion(region);
    }
    m_autoFillMethod = source->GetAutoFillMethod();
}

void TRegionContainerPlaylistItem::DoLoadFromXML(const XmlNode& iXML) {
    TNestingLevel level;
    TAggregatedPlaylistItem::DoLoadFromXML(iXML);
    // Saved XML names only the regions that hold items, so the old contents must go first or an
    // unnamed region would keep them.
    ClearAllRegions();
    m_autoFillMethod = afmNone;
    for (const XmlElement& child : iXML.ChildElements()) {
        const std::string name = child.NodeName();
        if (name == "RegionContent") {
            // A missing or unreadable number becomes 0 and fails the range test below. The test is
            // made on the int, before the cast to TRegion, and GetContent would throw on 0.
            const int32_t region = SafeStrToInt(child.GetAttribute("Region"), 0);
            if (region >= 1 && region <= kRegionCount)
                GetContent(static_cast<TRegion>(region))->LoadFromXML(child);
        } else if (name == "AutoFill") {
            m_autoFillMethod = StrToAutoFillMethod(child.Text(), afmNone);
        }
    }
}

void TRegionContainerPlaylistItem::DoLoad(const TRef<IPersistentObject>& iSource) {
    TNestingLevel level;
    TAggregatedPlaylistItem::DoLoad(iSource);
    ClearAllRegions();
    TRef<IPersistentObject> contents;
    // The regions are already cleared at this point, so a tree without "Content" leaves the item
    // with none.
    if (!iSource || !iSource->FindObject("Content", contents))
        return;
    for (int region = 1; region <= kRegionCount; ++region) {
        TRef<IPersistentObject> content;
        if (contents->FindObject(std::to_string(region), content))
            GetContent(static_cast<TRegion>(region))
                ->Load(TRef<IPersistentStorage>(content.get()));
    }
}

TRef<IPersistentObject> TRegionContainerPlaylistItem::DoSave() {
    TRef<IPersistentObject> result = DoSaveFiltered({});
    TRef<IPersistentObject> contents = CreatePersistentObject();
    // The keys are the region numbers as decimal text, the same ones DoLoad looks up. Empty
    // regions are left out, but "Content" itself is written even if no region has items.
    for (int region = 1; region <= kRegionCount; ++region)
        if (auto content = FilledContent(region))
            if (auto tree = Supports<IPersistentObject>(content->Save()))
                contents->SetObject(std::to_string(region), tree);
    result->SetObject("Content", contents);
    return result;
}

XmlElement TRegionContainerPlaylistItem::DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                                             TPlaylistItemDataFilter iFilter) {
    XmlElement element = TAggregatedPlaylistItem::DoSaveAsFilteredXML(iDocument, iFilter);
    for (int region = 1; region <= kRegionCount; ++region)
        if (auto content = FilledContent(region)) {
            // DoLoadFromXML finds these children by the node name "RegionContent" and skips any
            // without a valid Region attribute, so the number has to be added to the content's own
            // element.
            XmlElement child = element.AppendChild(content->SaveAsXML(iDocument, false));
            child.SetAttribute("Region", std::to_string(region));
        }
    // Loading starts from afmNone, so leaving the element out reads back as the same value.
    if (m_autoFillMethod != afmNone)
        XMLAddTextElement(element, "AutoFill", AutoFillMethodToStr(m_autoFillMethod));
    return element;
}

} // namespace kestrova
