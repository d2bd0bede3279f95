#pragma once
// Actions that drive the automation of a playout playlist, one call each: switch it on or off,
// start playback, fade to the next entry, stop. They take no bracket of the playlist's own: the
// call brackets itself.

#include "playout/base_action.h"

#include <string>

namespace kestrova {

class TBaseAutomationAction : public TBaseAction {
    KESTROVA_CLASS(TBaseAutomationAction)
public:
    using TBaseAction::TBaseAction;

    static std::string GetClassCategory();
};

class TAutomationOnAction : public TBaseAutomationAction {
    KESTROVA_CLASS(TAutomationOnAction)
public:
    using TBaseAutomationAction::TBaseAutomationAction;
    static std::string GetClassDescription();

protected:
    void DoExecute(int32_t iPlaylist, int32_t iTimeOffset) override;
};

class TAutomationOffAction : public TBaseAutomationAction {
    KESTROVA_CLASS(TAutomationOffAction)
public:
    using TBaseAutomationAction::TBaseAutomationAction;
    static std::string GetClassDescription();

protected:
    void DoExecute(int32_t iPlaylist, int32_t iTimeOffset) override;
};

class TAutomationPlayAction : public TBaseAutomationAction {
    KESTROVA_CLASS(TAutomationPlayAction)
public:
    using TBaseAutomationAction::TBaseAutomationAction;
    static std::string GetClassDescription();

protected:
    void DoExecute(int32_t iPlaylist, int32_t iTimeOffset) override;
};

class TAutomationNextAction : public TBaseAutomationAction {
    KESTROVA_CLASS(TAutomationNextAction)
public:
    using TBaseAutomationAction::TBaseAutomationAction;
    static std::string GetClassDescription();

protected:
    void DoExecute(int32_t iPlaylist, int32_t iTimeOffset) override;
};

class TAutomationStopAction : public TBaseAutomationAction {
    KESTROVA_CLASS(TAutomationStopAction)
public:
    using TBaseAutomationAction::TBaseAutomationAction;
    static std::string GetClassDescription();

protected:
    void DoExecute(int32_t iPlaylist, int32_t iTimeOffset) override;
};

} // namespace kestrova
