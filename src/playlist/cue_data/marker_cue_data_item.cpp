/*
 * Adds the cue position type to the time-stamped item. Assignment and reading from XML carry the
 * type along, its caption serves as the parameters text, and writing is refused.
 */
#include "playlist/cue_data/marker_cue_data_item.h"

#include "core/enum_names.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseMarkerCueDataItem)
KESTROVA_CLASS_IMPL(TMarkerCueDataItem)
KESTROVA_CLASS_IMPL(TEOFWarningCueDataItem)

TBaseMarkerCueDataItem::TBaseMarkerCueDataItem(const TInstanceRef& iInstance, TTimeValue iPosition,
                                               TCuePositionType iPositionType)
    : TBaseCueDataItem(iInstance, iPosition), m_positionType(iPositionType) {}

void TBaseMarkerCueDataItem::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TBaseCueDataItem::DoAssign(iItem);
    // A source that is a cue data item of another kind passes on its position only; the type
    // stays.
    if (auto source = Supports<IBaseMarkerCueDataItem>(iItem))
        m_positionType = source->GetPositionType();
}

void TBaseMarkerCueDataItem::DoLoadFromXML(const XmlNode& iXML) {
    TBaseCueDataItem::DoLoadFromXML(iXML);
    // The current type is the fallback, so an unknown text does not reset it.
    m_positionType = StrToEnum(iXML.GetAttribute("Type"), m_positionType);
}

XmlElement TBaseMarkerCueDataItem::DoSaveAsXML(const TRef<XmlDocument>&) {
    // Thrown before any element is created, so the document is left untouched.
    throw ELogicError("A cue marker is never stored as a cue data item; the cueable item writes "
                      "its positions");
}

// Reads the field without locking, because GetParameters already holds the lock.
std::string TBaseMarkerCueDataItem::DoGetParameters() {
    return CuePositionTypeCaption(m_positionType);
}

std::string TMarkerCueDataItem::GetClassDescription() {
    return _("Cue Marker");
}

} // namespace kestrova
