/*
 * Supplies the default behaviour a browser pane inherits: its captions, an empty item list, one
 * string setting kept in an XML element, and the hand-over of items to the host. SetClassInfo has
 * to run before SaveToXML, because the element is named after the class ID stored there.
 */
#include "window/browsers/base_browser.h"

#include "gui/options/option_sets.h"
#include "gui/options/option_values.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TDummyObject)

TBaseBrowserForm::TBaseBrowserForm(QWidget* owner, const std::string& caption,
                                   const TInstanceRef& instance)
    : TBaseInstanceForm(owner, instance), m_customCaption(caption) {
    m_browserOptions =
        ReadBrowserOptions(*instance->GetConfig(), ccGUI, "Browser", kBrowserOptionsDefault);
}

void TBaseBrowserForm::SetClassInfo(std::string classID, std::string description,
                                    uint8_t imageIndex) {
    m_classID = std::move(classID);
    m_classDescription = std::move(description);
    m_imageIndex = imageIndex;
}

std::string TBaseBrowserForm::GetCaption() {
    return m_customCaption.empty() ? m_classDescription : m_customCaption;
}

std::string TBaseBrowserForm::GetDisplayCaption() { return GetCaption(); }

TRef<IPlaylist> TBaseBrowserForm::GetItems() { return Instance()->GetFactory()->CreatePlaylist(); }

XmlElement TBaseBrowserForm::SaveToXML(const TRef<XmlDocument>& document) {
    XmlElement element = document->CreateElement(m_classID);
    if (!m_customCaption.empty())
        element.SetAttribute("Caption", m_customCaption);
    // The pointer leads to a string registered through SetTargetAttribute, so the value current at
    // saving is written; a pane that registered none has a null name and skips this.
    if (m_targetName)
        element.SetAttribute(m_targetName, *m_targetValue);
    return element;
}

void TBaseBrowserForm::ReadFromXML(const XmlElement& element) {
    if (m_targetName)
        *m_targetValue = element.GetAttribute(m_targetName);
}

void TBaseBrowserForm::InsertItems() {
    // Tested first, so that no list is built when nobody would receive it.
    if (!OnInsertItems)
        return;
    TRef<IPlaylist> items = GetItems();
    if (items && items->GetCount() > 0)
        OnInsertItems(*this, items, 0);
}

} // namespace kestrova
