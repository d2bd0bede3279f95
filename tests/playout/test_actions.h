#pragma once
// Action kinds of the tests. Each kind that runs notes the run (title, the caller's playlist and
// time offset, the thread) in one journal, then calls the hook a test may set.
//   TTestCountAction      ("TestCount")             runs and notes
//   TTestFailAction       ("TestFail")              notes, then raises "boom"
//   TTestEmergencyAction  ("TestEmergency")         an emergency counting action
//   TTestNestedAction     ("TestNested")            notes, then runs the list it holds
//   TTestForeignThrowAction ("TestForeignThrow")    raises something outside std::exception
//   TTestMicInputAction   ("EncoderMicInputEnable") the kind older files name "EncoderLiveFeedEnable"

#include "core/contracts/factory.h"
#include "playout/base_action.h"

#include <functional>
#include <string>
#include <vector>

namespace kestrova::test {

struct TActionRun {
    std::string title;
    int32_t playlist = 0;
    int32_t timeOffset = 0;
    std::string thread;
};

class TActionJournal {
public:
    static std::vector<TActionRun> Runs();
    static std::vector<std::string> Titles();
    static void Clear(); // also removes the hook
    // Runs after a run is noted, in the running thread; empty: none.
    static void SetOnExecute(std::function<void(const std::string& title)> hook);
    static void Note(const std::string& title, int32_t playlist, int32_t timeOffset);
};

// What the thrower raises: deliberately no std::exception.
struct TForeignFailure {
    int code;
};

class TTestCountAction : public TBaseAction {
    KESTROVA_CLASS(TTestCountAction)
public:
    using TBaseAction::TBaseAction;
    // The helpers of the base, for the tests to call.
    using TBaseAction::ExpandVariables;
    using TBaseAction::GetEngine;
    using TBaseAction::GetPlaybackControl;

    // The change reports of the action so far, and the flags of the last one.
    int Notifications() const { return m_notifications; }
    TChangeFlags LastFlags() const { return m_lastFlags; }

protected:
    void DoExecute(int32_t iPlaylist, int32_t iTimeOffset) override;
    void NotifyChange() override;

private:
    int m_notifications = 0;
    TChangeFlags m_lastFlags = 0;
};

class TTestFailAction : public TBaseAction {
    KESTROVA_CLASS(TTestFailAction)
public:
    using TBaseAction::TBaseAction;

protected:
    void DoExecute(int32_t iPlaylist, int32_t iTimeOffset) override;
};

class TTestEmergencyAction : public TTestCountAction, public virtual IEmergencyAction {
    KESTROVA_CLASS(TTestEmergencyAction)
public:
    using TTestCountAction::TTestCountAction;
};

class TTestNestedAction : public TBaseAction {
    KESTROVA_CLASS(TTestNestedAction)
public:
    using TBaseAction::TBaseAction;
    void SetList(TRef<IActionList> iList) { m_list = std::move(iList); }

protected:
    void DoExecute(int32_t iPlaylist, int32_t iTimeOffset) override;

private:
    TRef<IActionList> m_list;
};

class TTestForeignThrowAction : public TBaseAction {
    KESTROVA_CLASS(TTestForeignThrowAction)
public:
    using TBaseAction::TBaseAction;

protected:
    void DoExecute(int32_t iPlaylist, int32_t iTimeOffset) override;
};

class TTestMicInputAction : public TTestCountAction {
    KESTROVA_CLASS(TTestMicInputAction)
public:
    using TTestCountAction::TTestCountAction;
    static std::string GetClassID() { return "EncoderMicInputEnable"; }
};

// Registers every test kind under IAction in the factory.
void RegisterTestActions(IFactory& iFactory);

} // namespace kestrova::test
