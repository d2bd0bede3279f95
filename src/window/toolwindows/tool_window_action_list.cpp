/*
 * Keeps an action list in step with one configuration value that holds it as XML. LoadConfig
 * either fills the list or remembers the text it could not parse, and SaveConfig writes that
 * remembered text back in preference to the list. For editing, Copy hands out a separate list and
 * Assign takes the result back.
 */
#include "window/toolwindows/tool_window_action_list.h"

#include "core/contracts/factory.h"
#include "core/contracts/logger.h"
#include "core/format.h"
#include "core/translate.h"
#include "core/xml.h"

namespace kestrova {

TToolWindowActionList::TToolWindowActionList(const TInstanceRef& instance)
    : m_instance(instance), m_list(instance->GetFactory()->CreateActionList()) {}

void TToolWindowActionList::LoadConfig(IConfiguration& config, const std::string& category,
                                       const std::string& section, const std::string& key,
                                       bool clearFirst, const std::string& owner) {
    // Forgets the text of an earlier load, which SaveConfig would otherwise write over the new
    // value.
    m_unread.clear();
    if (clearFirst)
        m_list->Clear();
    const std::string text = config.ReadString(category, section, key, "");
    // An empty value is no error; without clearFirst the list keeps the actions it had.
    if (text.empty())
        return;
    try {
        TRef<XmlDocument> document = m_instance->GetFactory()->CreateXMLDocumentFromString(text);
        // Parsing goes into a temporary list, so a failure halfway leaves no partly read actions
        // in m_list.
        TRef<IActionList> parsed = m_instance->GetFactory()->CreateActionList();
        parsed->LoadFromXML(document->DocumentElement());
        m_list->Copy(TRef<IPersistentList>(parsed.get()), false);
    } catch (const std::exception& e) {
        m_unread = text;
        if (TRef<ILogger> logger = m_instance->GetLogger())
            logger->SystemLog(lcWarning, Format(_("%s: the actions stored under \"%s\" cannot be "
                                                  "read and are kept as they are: %s"),
                                                owner, key, e.what()));
    }
}

void TToolWindowActionList::SaveConfig(IConfiguration& config, const std::string& category,
                                       const std::string& section, const std::string& key) const {
    if (!m_unread.empty()) {
        config.WriteString(category, section, key, m_unread);
        return;
    }
    // A list without actions is stored as an empty string, which LoadConfig treats as nothing to
    // read.
    config.WriteString(category, section, key,
                       m_list->GetCount() > 0 ? m_list->GetXMLUTF8(ofNone, false) : "");
}

void TToolWindowActionList::Assign(const TRef<IActionList>& edited) {
    m_list->Copy(TRef<IPersistentList>(edited.get()), false);
    // Cleared only after the copy, so an exception there still leaves the unread text to be saved.
    m_unread.clear();
}

TRef<IActionList> TToolWindowActionList::Copy() const {
    TRef<IActionList> copy = m_instance->GetFactory()->CreateActionList();
    copy->Copy(TRef<IPersistentList>(m_list.get()), false);
    return copy;
}

} // namespace kestrova
