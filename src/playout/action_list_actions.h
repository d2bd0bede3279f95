#pragma once
// Actions that run an action list of their own ("ActionContainer"), also as the emergency
// actions of the list that holds them ("EmergencyActionContainer"), and the action that does
// nothing ("DummyAction", a separator in the action menu).

#include "core/contracts/action.h"
#include "playout/base_action.h"

#include <string>

namespace kestrova {

class TActionListAction : public TBaseAction, public virtual IActionListAction {
    KESTROVA_CLASS(TActionListAction)
    KESTROVA_PROPERTIES()
public:
    // The held list comes empty from the factory and lives as long as the action.
    explicit TActionListAction(const TInstanceRef& iInstance);

    static std::string GetClassID() { return "ActionContainer"; }
    static std::string GetClassDescription();

    TRef<IActionList> GetActionList() override;

protected:
    // Runs the held list now, in the caller's thread, with the caller's playlist and both time
    // offsets added. The list's failures stay inside it (its own emergency rule); only a list
    // nested too deeply makes this action fail.
    void DoExecute(int32_t iPlaylist, int32_t iTimeOffset) override;

    // The held list becomes a copy of the other's, with metadata.
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    // The list is emptied, then every "Actions" child is loaded in turn (the last one stays).
    void DoLoadFromXML(const XmlNode& iXML) override;
    // "Actions" always, also when the list is empty, without item metadata.
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;

private:
    TRef<IActionList> m_actionList;
};

// Runs only after an earlier action of the list that holds it has failed.
class TEmergencyActionListAction : public TActionListAction, public virtual IEmergencyAction {
    KESTROVA_CLASS(TEmergencyActionListAction)
public:
    using TActionListAction::TActionListAction;

    static std::string GetClassID() { return "EmergencyActionContainer"; }
    static std::string GetClassDescription();
};

class TDummyAction : public TBaseAction, public virtual IDummyAction {
    KESTROVA_CLASS(TDummyAction)
public:
    using TBaseAction::TBaseAction;

    static std::string GetClassID() { return "DummyAction"; }
    static std::string GetClassDescription();

protected:
    void DoExecute(int32_t, int32_t) override {}
};

} // namespace kestrova
