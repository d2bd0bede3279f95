#pragma once
// Actions and action lists: small stored objects that each do one thing when executed, kept in
// lists attached to events, items, buttons and the standard lists of the instance.

#include "core/enum_table.h"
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

// An action that puts something found at a URL into a playout playlist.
class IURLAction : public virtual IAction {
public:
    KESTROVA_INTERFACE("{E188EA6F-7D4E-41CF-A616-983BC45C4825}");
    virtual std::string GetURL() = 0;
    virtual void SetURL(const std::string& iValue) = 0;
    // The title the built item gets (also when empty).
    virtual std::string GetItemTitle() = 0;
    virtual void SetItemTitle(const std::string& iValue) = 0;
};

class IStreamAction : public virtual IURLAction {
public:
    KESTROVA_INTERFACE("{94B686F1-CF49-4F39-8A30-40F5ECE88467}");
    virtual double GetDuration() = 0; // seconds; 0: the stream plays until stopped
    virtual void SetDuration(double iValue) = 0;
};

// An action that runs an action list of its own.
class IActionListAction : public virtual IAction {
public:
    KESTROVA_INTERFACE("{F112044C-B02F-4F02-882B-C21A7BC7FACF}");
    virtual TRef<IActionList> GetActionList() = 0;
};

// Marker of the action that does nothing (a separator line in the action menu).
class IDummyAction : public virtual IAction {
public:
    KESTROVA_INTERFACE("{19B89599-B14A-4547-B476-F56F017FEF55}");
};

// How a database playlist action treats the playlist it fetches.
#define KESTROVA_PLAYLIST_ACTION_OPTIONS(X)                                                        \
    X(pao, NextPlaylist, N_("Load the playlist for the next hour (instead of the current hour)"))  \
    X(pao, FixedTime, N_("Set fixed time on first element"))                                       \
    X(pao, SoftFixedTime, N_("Use soft fixed time"))                                               \
    X(pao, FixedTimeDummy, N_("Use an extra Dummy element for fixed time"))                        \
    X(pao, ErrorIfEmpty, N_("Report an error if the playlist is empty"))
KESTROVA_ENUM(TPlaylistActionOption, KESTROVA_PLAYLIST_ACTION_OPTIONS);
using TPlaylistActionOptions = EnumSet<TPlaylistActionOption>;

// An action that works with one of the instance's databases.
class IDatabaseAction : public virtual IAction {
public:
    KESTROVA_INTERFACE("{1349B914-CB5D-4795-8D32-2FDDA2457541}");
    virtual std::string GetDatabaseID() = 0; // the database's unique ID
    virtual void SetDatabaseID(const std::string& iValue) = 0;
    virtual int32_t GetSubPlaylist() = 0; // 0: the master playlist of an hour
    virtual void SetSubPlaylist(int32_t iValue) = 0;
};

// An action that puts the playlist a database holds for an hour into a playout playlist.
class IDatabasePlaylistAction : public virtual IDatabaseAction {
public:
    KESTROVA_INTERFACE("{3F876514-C2B0-4FCF-9687-2EE08132AAD9}");
    virtual TPlaylistActionOptions GetPlaylistOptions() = 0;
    virtual void SetPlaylistOptions(TPlaylistActionOptions iValue) = 0;
};

} // namespace kestrova
