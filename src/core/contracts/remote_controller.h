#pragma once
// IRemote and IRemoteController: every remote control turns its input into a command text and
// posts it as "REMOTE_COMMAND" (one value, the text). The remote controller, the instance's list
// of configured remotes, splits such texts at ";" and posts each command as "EXECUTE" to its
// observers. It also counts the open pre-listen (PFL) requests of all remotes and posts
// "PFL_ON" when the first opens and "PFL_OFF" when the last closes.

#include "core/contracts/config_object_list.h"

#include <string>

namespace kestrova {

// A configured remote; also the factory category of the remote classes. Remotes that
// pre-listen call the controller's BeginPFL and EndPFL in pairs.
class IRemote : public virtual IConfigObject {
public:
    KESTROVA_INTERFACE("{DB9EEC57-0991-49FF-9D7B-2B2E49379E60}");
};

class IRemoteController : public virtual IConfigObjectList {
public:
    KESTROVA_INTERFACE("{33CE884A-B839-49D9-8535-2F687FA4F819}");
    virtual TRef<IRemote> GetItem(int32_t iIndex) = 0; // under the read lock
    virtual void BeginPFL() = 0;                       // the first open request posts "PFL_ON"
    virtual void EndPFL() = 0;                         // the last closing one posts "PFL_OFF"
    virtual int32_t GetPFLCount() = 0;
    // Any thread: posts every ";"-separated command of iCommand as "EXECUTE", in text order,
    // and returns before any of them is delivered.
    virtual void ExecuteCommand(const std::string& iCommand) = 0;
};

} // namespace kestrova
