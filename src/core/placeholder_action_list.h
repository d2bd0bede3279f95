#pragma once
// TPlaceholderActionList: the action list the factory makes until the playout library installs
// its own. It stores and loads like the real one ("ActionList" with "Action" elements) and runs
// its actions with the emergency rule, so items and the instance can keep and run action lists
// before the playout library is there.

#include "core/contracts/action.h"
#include "core/persistent_list.h"

namespace kestrova {

class TPlaceholderActionList : public TPersistentList, public virtual IActionList {
    KESTROVA_CLASS(TPlaceholderActionList)
public:
    using TPersistentList::TPersistentList;

    TGUID ClassItemGUID() const override { return IAction::IID; }
    std::string ClassXMLNodeName() const override { return "ActionList"; }
    TGUID ClassGUID() const override { return IActionList::IID; }

    TRef<IAction> GetItem(int32_t iIndex) override;
    // The emergency rule of every action list (core/action_list_execution.h).
    void Execute(int32_t iPlaylist, int32_t iTimeOffset) override;
    // Raises: running lists in the instance's thread comes with the playout library's list.
    void ExecuteAsync(int32_t iDefaultPlaylist, int32_t iTimeOffset) override;

protected:
    // "Class" of an "Action" element; older files name the element after the class.
    std::string GetItemClassFromXML(const XmlElement& iXML) override;
    // None for a kind no module registered: the entry is dropped.
    TRef<IPersistentListItem> CreateItemOfClass(const TFactoryClassList& classes,
                                                const std::string& classID) override;
};

} // namespace kestrova
