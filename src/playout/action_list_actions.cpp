/*
 * Lets an action hold a whole action list, made by the instance's factory at construction. Running
 * the action runs that list; copying and loading refill the same list object instead of replacing
 * it. The other two classes add only their descriptions here.
 */
#include "playout/action_list_actions.h"

#include "core/contracts/factory.h"
#include "core/contracts/instance_data.h"
#include "core/exceptions.h"
#include "core/interface_cast.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TActionListAction)
KESTROVA_CLASS_IMPL(TEmergencyActionListAction)
KESTROVA_CLASS_IMPL(TDummyAction)

namespace {

TRef<IActionList> NewHeldActionList(const TInstanceRef& iInstance) {
    // Raising here makes the constructor fail, so the other methods can use m_actionList without a
    // check.
    IFactory* factory = iInstance->GetFactory();
    if (!factory)
        throw Exception(_("No factory"));
    return factory->CreateActionList();
}

} // namespace

const TPropertyTable& TActionListAction::Properties() {
    using T = TActionListAction;
    static const TPropertyTable table(&TBaseAction::Properties(),
                                      {Property<T>("ActionList", &T::GetActionList)});
    return table;
}

TActionListAction::TActionListAction(const TInstanceRef& iInstance)
    : TBaseAction(iInstance), m_actionList(NewHeldActionList(iInstance)) {}

std::string TActionListAction::GetClassDescription() {
    return _("Work an action list");
}

TRef<IActionList> TActionListAction::GetActionList() {
    TReadBracket bracket(this);
    return m_actionList;
}

void TActionListAction::DoExecute(int32_t iPlaylist, int32_t iTimeOffset) {
    // Offsets add up through nested lists: 500 passed in and 200 of its own give 700. The bracket
    // in GetActionList has ended before Execute starts.
    GetActionList()->Execute(iPlaylist, iTimeOffset + GetTimeOffset());
}

void TActionListAction::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TBaseAction::DoAssign(iItem);
    auto source = Supports<IActionListAction>(iItem);
    if (!source)
        return;
    TRef<IActionList> list = source->GetActionList();
    // If both actions hold the same list, as in assigning an action to itself, there is nothing to
    // copy.
    if (list.get() != m_actionList.get())
        m_actionList->Copy(TRef<IPersistentList>(list.get()), true);
}

void TActionListAction::DoLoadFromXML(const XmlNode& iXML) {
    TBaseAction::DoLoadFromXML(iXML);
    // Cleared first, so an element without "Actions" leaves an empty list rather than the old one.
    m_actionList->Clear();
    for (const XmlElement& child : iXML.ChildElements())
        if (child.NodeName() == "Actions")
            m_actionList->LoadFromXML(child);
}

XmlElement TActionListAction::DoSaveAsXML(const TRef<XmlDocument>& iDocument) {
    XmlElement element = TBaseAction::DoSaveAsXML(iDocument);
    // The name must match the one DoLoadFromXML looks for.
    element.AppendChild(m_actionList->SaveAsXMLRenamed(iDocument, "Actions", false));
    return element;
}

std::string TEmergencyActionListAction::GetClassDescription() {
    return _("Emergency actions");
}

std::string TDummyAction::GetClassDescription() {
    return _("No action");
}

} // namespace kestrova
