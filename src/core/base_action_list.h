#pragma once
// TBaseActionList: what every action list does, whichever library made it: the stored form
// ("ActionList" with one "Action" element per action; older files name the element after the
// kind) and running the actions under the emergency rule. How a list runs later, in the
// instance's message thread, is left to the class the factory makes.

#include "core/contracts/action.h"
#include "core/persistent_list.h"

namespace kestrova {

// A list that runs a list that runs a list ... stops here instead of exhausting the stack.
inline constexpr int kMaxActionListNesting = 32;

class TBaseActionList : public TPersistentList, public virtual IActionList {
    KESTROVA_CLASS(TBaseActionList)
public:
    using TPersistentList::TPersistentList;

    TGUID ClassItemGUID() const override { return IAction::IID; }
    std::string ClassXMLNodeName() const override { return "ActionList"; }
    TGUID ClassGUID() const override { return IActionList::IID; }

    TRef<IAction> GetItem(int32_t iIndex) override;
    // Runs the actions in order in the calling thread, holding the list's lock for the whole
    // run. Ordinary actions run until one raises; from then on only the emergency actions run.
    // A failure of the exception family (anything derived from std::exception) is logged as
    // lcError and a debug bug report is asked for; the run goes on and the caller sees nothing.
    // Anything else passes on. Raises "Action lists are nested too deeply." when this thread
    // already runs kMaxActionListNesting lists.
    void Execute(int32_t iPlaylist, int32_t iTimeOffset) override;

protected:
    // "Class" of an "Action" element, else the element's name; encoder IDs renamed since are
    // mapped to their new names.
    std::string GetItemClassFromXML(const XmlElement& iXML) override;
    // None for a kind no module registered (a file written where more modules were loaded):
    // the entry is dropped without a message.
    TRef<IPersistentListItem> CreateItemOfClass(const TFactoryClassList& classes,
                                                const std::string& classID) override;
};

} // namespace kestrova
