/*
 * Carries fade duration and amplification through assignment, XML and persistent objects, on top
 * of what the item base does. Both save paths leave out values that are not set and values the
 * caller's filter names, and loading from a persistent object passes 0 as the fallback to match.
 */
#include "playlist/playable_playlist_item.h"

#include "core/number_text.h"
#include "core/time_text.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TPlayablePlaylistItem)

TPlaylistItemCapabilities TPlayablePlaylistItem::GetCapabilities() {
    TPlaylistItemCapabilities result = TPlaylistItem::GetCapabilities();
    result.Include(picPlayable);
    return result;
}

// The result holds exactly one region: with iDefault 2, only bit 2 is set.
TRegions TPlayablePlaylistItem::GetRegions(TRegion iDefault) {
    TRegions result;
    result.set(iDefault);
    return result;
}

void TPlayablePlaylistItem::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TPlaylistItem::DoAssign(iItem);
    auto source = Supports<IPlaylistItem>(iItem);
    // Besides self-assignment, this stops sources that are not playable, after the base has
    // already taken the common fields.
    if (!source || source.get() == static_cast<IPlaylistItem*>(this) || !source->IsPlayable())
        return;
    m_fadeDuration = source->GetFadeDuration();
    m_amplification = source->GetAmplification();
}

// Children are matched by name in any order, and when a name occurs twice the later one wins.
// Other names are passed over here.
void TPlayablePlaylistItem::DoLoadFromXML(const XmlNode& iXML) {
    TPlaylistItem::DoLoadFromXML(iXML);
    for (const XmlElement& child : iXML.ChildElements()) {
        const std::string name = child.NodeName();
        if (name == "FadeDuration")
            m_fadeDuration = StrToTimeValue(Instance(), child.Text());
        else if (name == "Amplification")
            // Files written under another locale may hold a ",".
            m_amplification = static_cast<float>(StrToFloatAnySeparator(child.Text()));
    }
}

void TPlayablePlaylistItem::DoLoad(const TRef<IPersistentObject>& iSource) {
    TPlaylistItem::DoLoad(iSource);
    // The base sees a null source as well; only the two fields here are left untouched by it.
    if (!iSource)
        return;
    m_fadeDuration = iSource->FindNumber("FadeDuration", 0);
    m_amplification = static_cast<float>(iSource->FindNumber("Amplification", 0));
}

XmlElement TPlayablePlaylistItem::DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                                      TPlaylistItemDataFilter iFilter) {
    XmlElement element = TPlaylistItem::DoSaveAsFilteredXML(iDocument, iFilter);
    // The filter lists what to leave out, so an empty filter writes each value that is set.
    if (m_fadeDuration > 0 && !iFilter.Contains(pidFadeDuration))
        XMLAddTextElement(element, "FadeDuration", TimeValueToStr(Instance(), m_fadeDuration));
    // Tested against zero rather than for being positive, because a negative gain is a real
    // setting: -3 dB is written, 0 dB is not.
    if (m_amplification != 0 && !iFilter.Contains(pidAmplification))
        XMLAddTextElement(element, "Amplification", SingleToStr(m_amplification));
    return element;
}

TRef<IPersistentObject> TPlayablePlaylistItem::DoSaveFiltered(TPlaylistItemDataFilter iFilter) {
    TRef<IPersistentObject> result = TPlaylistItem::DoSaveFiltered(iFilter);
    // The same conditions as in the XML form; keep the two in step, so that both forms store the
    // same values.
    if (m_fadeDuration > 0 && !iFilter.Contains(pidFadeDuration))
        result->SetNumber("FadeDuration", m_fadeDuration);
    if (m_amplification != 0 && !iFilter.Contains(pidAmplification))
        result->SetNumber("Amplification", m_amplification);
    return result;
}

} // namespace kestrova
