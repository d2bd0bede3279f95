#pragma once
// Actions of the tests: each notes its title in a journal when it runs (and then calls the hook
// a test may set), and raises when its title begins with "fail". Registered under IAction as
// "Test", and as "TestEmergency" for the emergency kind.

#include "core/contracts/action.h"
#include "core/persistent_list_item.h"

#include <functional>
#include <string>
#include <vector>

namespace kestrova::test {

class TTestAction : public TPersistentListItem, public virtual IAction {
    KESTROVA_CLASS(TTestAction)
public:
    using TPersistentListItem::TPersistentListItem;
    static std::string GetClassID() { return "Test"; }

    // The titles of the actions that ran, in order, across every thread.
    static std::vector<std::string> Journal();
    static void ClearJournal();
    // Runs after the title is noted, in the thread that runs the action; empty: none.
    static void SetOnExecute(std::function<void(const std::string& title)> hook);

    std::string GetCaption() override { return GetTitle(); }
    void Execute(int32_t, int32_t) override;
    std::string GetTitle() override { return LockedGetString(m_title); }
    void SetTitle(const std::string& v) override { LockedSetString(m_title, v, 1); }
    int32_t GetTimeOffset() override { return 0; }
    void SetTimeOffset(int32_t) override {}
    bool GetUseVariables() override { return false; }
    void SetUseVariables(bool) override {}
    int32_t GetPlaylist() override { return -1; }
    void SetPlaylist(int32_t) override {}
    TRef<IAction> CloneAsAction() override { return Supports<IAction>(Clone()); }

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;

private:
    std::string m_title;
};

class TTestEmergencyAction : public TTestAction, public virtual IEmergencyAction {
    KESTROVA_CLASS(TTestEmergencyAction)
public:
    using TTestAction::TTestAction;
    static std::string GetClassID() { return "TestEmergency"; }
};

} // namespace kestrova::test
