/*
 * Holds the position that the kinds of cue data items share and carries it through assignment, the
 * property table and XML. Derived kinds call these methods first and then add their own values.
 */
#include "playlist/cue_data/base_cue_data_item.h"

#include "core/time_text.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseCueDataItem)

const TPropertyTable& TBaseCueDataItem::Properties() {
    using T = TBaseCueDataItem;
    // Built once, on the first call, and chained to the parent's table so that inherited
    // properties stay included.
    static const TPropertyTable table(&TPersistentListItem::Properties(),
                                      {Property<T>("Position", &T::GetPosition, &T::SetPosition)});
    return table;
}

TBaseCueDataItem::TBaseCueDataItem(const TInstanceRef& iInstance, TTimeValue iPosition)
    : TPersistentListItem(iInstance), m_position(iPosition) {}

std::string TBaseCueDataItem::GetClassTypeDescription() {
    return _("Cue data item");
}

std::string TBaseCueDataItem::GetParameters() {
    // The lock is taken here so that overrides of DoGetParameters can read their fields directly.
    TReadBracket lock(this);
    return DoGetParameters();
}

void TBaseCueDataItem::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TPersistentListItem::DoAssign(iItem);
    // A source that is no cue data item leaves the position unchanged.
    if (auto source = Supports<ICueDataItem>(iItem))
        m_position = source->GetPosition();
}

void TBaseCueDataItem::DoLoadFromXML(const XmlNode& iXML) {
    TPersistentListItem::DoLoadFromXML(iXML);
    m_position = StrToTimeValue(Instance(), iXML.GetAttribute("Position"));
}

XmlElement TBaseCueDataItem::DoSaveAsXML(const TRef<XmlDocument>& iDocument) {
    // Derived kinds append their children to this element, so it has to be created here.
    XmlElement element = iDocument->CreateElement("CueDataItem");
    element.SetAttribute("Position", TimeValueToStr(Instance(), m_position));
    element.SetAttribute("Class", GetObjectClassID());
    return element;
}

} // namespace kestrova
