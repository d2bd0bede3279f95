#pragma once
// Actions and action lists: small stored objects that each do one thing when executed, kept in
// lists attached to events, items, buttons and the standard lists of the instance.

#include "core/persistent_list.h"

#include <string>

namespace kestrova {

class IAction : public virtual IPersistentListItem {
public:
    KESTROVA_INTERFACE("{9B7C20A6-80BC-43AB-8508-B1F6ED98E38B}");
    virtual std::string GetCaption() = 0;
    // Runs the action inside its update bracket; an exception of the action passes on.
    virtual void Execute(int32_t iPlaylist, int32_t iTimeOffset) = 0;
    virtual std::string GetTitle() = 0;
    virtual void SetTitle(const std::string& iValue) = 0;
    virtual int32_t GetTimeOffset() = 0; // seconds
    virtual void SetTimeOffset(int32_t iValue) = 0;
    virtual bool GetUseVariables() = 0;
    virtual void SetUseVariables(bool iValue) = 0;
    virtual int32_t GetPlaylist() = 0; // -1: the playlist the caller of Execute passes
    virtual void SetPlaylist(int32_t iValue) = 0;
    virtual TRef<IAction> CloneAsAction() = 0;
};

// Marker of actions that run only after an earlier action of the same list has failed.
class IEmergencyAction : public virtual IAction {
public:
    KESTROVA_INTERFACE("{C8FE9B7B-898B-4FDA-8A7C-82AEFEBC896E}");
};

class IActionList : public virtual IPersistentList {
public:
    KESTROVA_INTERFACE("{FAD87D2D-108D-4C0F-87EA-B949DB7DB0A6}");
    virtual TRef<IAction> GetItem(int32_t iIndex) = 0;
    // Runs the list now in the calling thread; failures are logged, never raised.
    virtual void Execute(int32_t iPlaylist, int32_t iTimeOffset) = 0;
    // Runs a copy of the list later in the instance's asynchronous thread.
    virtual void ExecuteAsync(int32_t iDefaultPlaylist, int32_t iTimeOffset) = 0;
};

} // namespace kestrova
