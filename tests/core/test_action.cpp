/*
 * Runs the test actions against one journal shared by the whole process, so a test can see which
 * titles ran on any thread. Execute, Journal, ClearJournal and SetOnExecute all go through the
 * same lock. The other methods carry the title, the only state an action has, through assigning,
 * loading and saving.
 */
#include "test_action.h"

#include "core/exceptions.h"
#include "core/xml.h"

#include <mutex>

namespace kestrova::test {

namespace {

struct TActionJournal {
    std::mutex lock;
    std::vector<std::string> titles;
    std::function<void(const std::string&)> onExecute;
};

TActionJournal& ActionJournal() {
    static TActionJournal journal;
    return journal;
}

} // namespace

KESTROVA_CLASS_IMPL(TTestAction)
KESTROVA_CLASS_IMPL(TTestEmergencyAction)

std::vector<std::string> TTestAction::Journal() {
    std::lock_guard guard(ActionJournal().lock);
    return ActionJournal().titles;
}

void TTestAction::ClearJournal() {
    std::lock_guard guard(ActionJournal().lock);
    ActionJournal().titles.clear();
}

void TTestAction::SetOnExecute(std::function<void(const std::string&)> hook) {
    std::lock_guard guard(ActionJournal().lock);
    ActionJournal().onExecute = std::move(hook);
}

void TTestAction::Execute(int32_t, int32_t) {
    std::string title = GetTitle();
    // The hook is copied under the lock and called after its release: std::mutex is not recursive,
    // so a hook that calls Journal would otherwise deadlock.
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard guard(ActionJournal().lock);
        ActionJournal().titles.push_back(title);
        hook = ActionJournal().onExecute;
    }
    if (hook)
        hook(title);
    // A case-sensitive prefix test, made last so that a failing action is already noted: "failure"
    // raises, "Fail" does not.
    if (title.rfind("fail", 0) == 0)
        throw Exception(title + " went wrong");
}

void TTestAction::DoAssign(const TRef<IPersistentListItem>& iItem) {
    if (auto other = Supports<IAction>(iItem))
        m_title = other->GetTitle();
}

void TTestAction::DoLoadFromXML(const XmlNode& iXML) {
    // Without a Title element the present title stays.
    if (XmlElement title = iXML.FirstChild("Title"))
        m_title = title.Text();
}

XmlElement TTestAction::DoSaveAsXML(const TRef<XmlDocument>& iDocument) {
    XmlElement element = iDocument->CreateElement("Action");
    element.SetAttribute("Class", GetObjectClassID());
    XMLAddTextElement(element, "Title", m_title);
    return element;
}

} // namespace kestrova::test
