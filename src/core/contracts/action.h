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

// An action whose work is driven by one text: serial data, a command or a file name.
class IStringAction : public virtual IAction {
public:
    KESTROVA_INTERFACE("{67866AC5-55D3-48E8-99BA-894E40B76E41}");
    virtual std::string GetData() = 0;
    // The label of the text in the configuration dialog.
    virtual std::string GetDataCaption() = 0;
    virtual void SetData(const std::string& iValue) = 0;
};

class IComPortAction : public virtual IStringAction {
public:
    KESTROVA_INTERFACE("{542AE19B-63BA-4754-A048-D0A4B2BAEE89}");
    virtual std::string GetPort() = 0; // "COM1", or a "/dev/" path
    virtual void SetPort(const std::string& iValue) = 0;
};

class IExecuteCommandAction : public virtual IStringAction {
public:
    KESTROVA_INTERFACE("{2E60CD79-BAF7-4DB0-A5DA-3386332E05F5}");
};

class IFileAction : public virtual IStringAction {
public:
    KESTROVA_INTERFACE("{91C470E8-D1A1-4BB0-9EBC-38701381B3C8}");
    // The open dialog's filter for the file name.
    virtual std::string GetFileFilter() = 0;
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
