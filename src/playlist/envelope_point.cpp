/*
 * Stores one envelope point, its position, value in decibels and optional tag, and moves it
 * between items, XML and the property table. Assigning and loading write the fields directly, not
 * through the setters, so the setters' change flags are not raised there.
 */
#include "playlist/envelope_point.h"

#include "core/number_text.h"
#include "core/time_text.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TEnvelopePoint)

const TPropertyTable& TEnvelopePoint::Properties() {
    // Built on the first call and shared by all points; it continues the inherited table.
    static const TPropertyTable table(
        &TPersistentListItem::Properties(),
        {
            Property<TEnvelopePoint>("Position", &TEnvelopePoint::GetPosition,
                                     &TEnvelopePoint::SetPosition),
            Property<TEnvelopePoint>("Value", &TEnvelopePoint::GetValue, &TEnvelopePoint::SetValue),
            Property<TEnvelopePoint>("Tag", &TEnvelopePoint::GetTag, &TEnvelopePoint::SetTag),
        });
    return table;
}

void TEnvelopePoint::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TPersistentListItem::DoAssign(iItem);
    // An item of another kind only gets the inherited assignment and leaves position, value and
    // tag alone.
    auto source = Supports<IEnvelopePoint>(iItem);
    if (!source)
        return;
    m_position = source->GetPosition();
    m_value = source->GetValue();
    m_tag = source->GetTag();
}

void TEnvelopePoint::DoLoadFromXML(const XmlNode& iXML) {
    TPersistentListItem::DoLoadFromXML(iXML);
    m_position = StrToTimeValue(Instance(), iXML.GetAttribute("Position"));
    // Older documents were written in the system's number format, so "," counts as well; a
    // value that does not read keeps the one the point has.
    double value = 0;
    if (TryStrToFloatAnySeparator(iXML.GetAttribute("Value"), value))
        m_value = static_cast<float>(value);
    m_tag = iXML.GetAttribute("Tag");
}

// Makes the element itself instead of extending an inherited one. The attribute names must match
// those DoLoadFromXML reads, and an empty tag is left out.
XmlElement TEnvelopePoint::DoSaveAsXML(const TRef<XmlDocument>& iDocument) {
    XmlElement element = iDocument->CreateElement("EnvelopePoint");
    element.SetAttribute("Position", TimeValueToStr(Instance(), m_position));
    element.SetAttribute("Value", SingleToStr(m_value));
    if (!m_tag.empty())
        element.SetAttribute("Tag", m_tag);
    return element;
}

} // namespace kestrova
