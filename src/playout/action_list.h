#pragma once
// TActionList: the action list of items, events, buttons and the standard lists. It runs its
// actions now with the emergency rule (Execute), or hands a copy to the instance's message
// thread, which runs the lists handed over one after another (ExecuteAsync). Stored as
// "ActionList" with one "Action" element per action (".kva" files).

#include "core/contracts/action.h"
#include "core/persistent_list.h"

namespace kestrova {

class TActionList : public TPersistentList, public virtual IActionList {
    KESTROVA_CLASS(TActionList)
public:
    using TPersistentList::TPersistentList;

    TGUID ClassItemGUID() const override { return IAction::IID; }
    std::string ClassXMLNodeName() const override { return "ActionList"; }
    TGUID ClassGUID() const override { return IActionList::IID; }

    TRef<IAction> GetItem(int32_t iIndex) override;
    // The calling thread runs the list under its lock (core/action_list_execution.h).
    void Execute(int32_t iPlaylist, int32_t iTimeOffset) override;
    // Nothing for an empty list. Otherwise a copy with its metadata goes to the instance's
    // message thread, so changes made to this list afterwards do not reach that run.
    void ExecuteAsync(int32_t iDefaultPlaylist, int32_t iTimeOffset) override;

protected:
    std::string GetItemClassFromXML(const XmlElement& iXML) override;
    // None for a kind no module registered: the entry is dropped.
    TRef<IPersistentListItem> CreateItemOfClass(const TFactoryClassList& classes,
                                                const std::string& classID) override;
};

} // namespace kestrova
