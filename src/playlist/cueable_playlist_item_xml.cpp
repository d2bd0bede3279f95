// The cueable item's part of the item's XML element: "Tempo", "Pitch", the "CueData" element
// holding the track items and one marker entry per set position, and "ChildElements".

#include "core/enum_names.h"
#include "core/number_text.h"
#include "core/time_text.h"
#include "playlist/cueable_playlist_item.h"

namespace kestrova {

// Writes on top of the inherited element. Tempo and pitch of 0 are left out, and DoLoadFromXML
// matches that by setting both to 0 before it reads. The pidCueData filter drops the track items
// and the cue positions together, since both live in one "CueData" element.
XmlElement TCueablePlaylistItem::DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                                     TPlaylistItemDataFilter iFilter) {
    XmlElement element = TPlayablePlaylistItem::DoSaveAsFilteredXML(iDocument, iFilter);
    if (m_tempo != 0 && !iFilter.Contains(pidTempo))
        XMLAddTextElement(element, "Tempo", SingleToStr(m_tempo));
    if (m_pitch != 0 && !iFilter.Contains(pidPitch))
        XMLAddTextElement(element, "Pitch", SingleToStr(m_pitch));
    if (!iFilter.Contains(pidCueData)) {
        XmlElement cueData = CueDataAsXML(iDocument);
        // The helper returns an element in every case, so one without children is dropped here and
        // an item with neither tracks nor positions gets no "CueData" at all.
        if (!cueData.ChildElements().empty())
            element.AppendChild(cueData);
    }
    if (!iFilter.Contains(pidChildElements) && m_childElements->GetCount() > 0)
        element.AppendChild(m_childElements->SaveAsXMLRenamed(iDocument, "ChildElements", false));
    return element;
}

XmlElement TCueablePlaylistItem::CueDataAsXML(const TRef<XmlDocument>& iDocument) {
    // Without picPersistentCueData the track items stay out, but the element is still made so the
    // markers have somewhere to go.
    XmlElement result = GetCapabilities().Contains(picPersistentCueData)
                            ? m_cueData->SaveAsXML(iDocument, false)
                            : iDocument->CreateElement("CueData");
    for (size_t i = 0; i < m_positions.size(); ++i) {
        // 0 means not set, so such a position gets no marker.
        if (m_positions[i] <= 0)
            continue;
        XmlElement marker = result.AddElement("CueDataItem");
        marker.SetAttribute("Class", "Marker");
        marker.SetAttribute("Type", CuePositionTypeToStr(static_cast<TCuePositionType>(i)));
        marker.SetAttribute("Position", TimeValueToStr(Instance(), m_positions[i]));
    }
    return result;
}

void TCueablePlaylistItem::DoLoadFromXML(const XmlNode& iXML) {
    TPlayablePlaylistItem::DoLoadFromXML(iXML);
    // Elements missing from the document mean the default, so old values must go before the
    // children are read, or a reload would keep them.
    m_tempo = 0;
    m_pitch = 0;
    m_cueData->Clear();
    m_positions.fill(0);
    const bool persistentCueData = GetCapabilities().Contains(picPersistentCueData);
    for (const XmlElement& child : iXML.ChildElements()) {
        const std::string name = child.NodeName();
        // Files written under another locale may hold a ",".
        if (name == "Tempo")
            m_tempo = static_cast<float>(StrToFloatAnySeparator(child.Text()));
        else if (name == "Pitch")
            m_pitch = static_cast<float>(StrToFloatAnySeparator(child.Text()));
        else if (name == "CueData" && persistentCueData)
            ReadCueDataFromXML(child);
        else if (name == "ChildElements")
            m_childElements->LoadFromXML(child);
        else
            ReadLegacyPositionFromXML(child);
    }
}

// Reads the same element twice: first the list takes its tracks, then this loop picks out the
// "Marker" entries, which go to m_positions.
void TCueablePlaylistItem::ReadCueDataFromXML(const XmlElement& iXML) {
    m_cueData->LoadFromXML(iXML);
    for (const XmlElement& entry : iXML.ChildElements()) {
        if (entry.NodeName() != "CueDataItem" || entry.GetAttribute("Class") != "Marker")
            continue;
        // One past the last enum value stands for an unknown name. It must be skipped, never used
        // as an index into m_positions.
        const auto none = static_cast<TCuePositionType>(EnumCount<TCuePositionType>());
        const TCuePositionType type = StrToEnum(entry.GetAttribute("Type"), none);
        if (type != none)
            m_positions[type] = StrToTimeValue(Instance(), entry.GetAttribute("Position"));
    }
}

// Gets the children that DoLoadFromXML did not take itself, so names that match no position are
// normal and pass silently. With several "Value" children the last one wins.
void TCueablePlaylistItem::ReadLegacyPositionFromXML(const XmlElement& iXML) {
    const std::string name = iXML.NodeName();
    const auto none = static_cast<TCuePositionType>(EnumCount<TCuePositionType>());
    // The older name "Ramp" has no number, so it is mapped to ptRamp1 by hand.
    const TCuePositionType type = name == "Ramp" ? ptRamp1 : StrToEnum(name, none);
    if (type == none)
        return;
    for (const XmlElement& value : iXML.ChildElements())
        if (value.NodeName() == "Value")
            m_positions[type] = StrToTimeValue(Instance(), value.Text());
}

} // namespace kestrova
