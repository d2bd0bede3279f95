#pragma once
// TRemoteController: the instance's configured remotes ("remote", sections "Remote%d") and the
// single point where their "REMOTE_COMMAND" texts become "EXECUTE" commands. It hears its
// remotes through the queue every list has; changes of the remotes produce no list messages.

#include "core/config_object_list.h"
#include "core/contracts/remote_controller.h"

namespace kestrova {

class TRemoteController : public TConfigObjectList, public virtual IRemoteController {
    KESTROVA_CLASS(TRemoteController)
public:
    using TConfigObjectList::TConfigObjectList;

    TRef<IRemote> GetItem(int32_t iIndex) override;
    void BeginPFL() override;
    // An unpaired call at 0 leaves the count at 0, so later PFL switches still post.
    void EndPFL() override;
    int32_t GetPFLCount() override;
    void ExecuteCommand(const std::string& iCommand) override;

    TGUID ClassItemGUID() const override { return IRemote::IID; }

protected:
    // "DispatchThread": "REMOTE_COMMAND" goes to ExecuteCommand; everything else is ignored.
    void HandleMessage(const TMessageRef& iMessage) override;

private:
    int32_t m_pflCount = 0;
};

} // namespace kestrova
