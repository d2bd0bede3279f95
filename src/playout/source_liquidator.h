#pragma once
// TSourceLiquidator: keeps the source controls of items that are to play out after their
// player let go of them (or that play detached from any player), fades them on request and
// drops each one when it reports the end of its item. Owned by its playout playlist; not
// reference counted.
//
// The owner calls Add, AddPlayer, FadeOutAll and Clear inside its update bracket; the ends
// arrive in the dispatcher thread. The list has a lock of its own, held for single operations
// only: sources are faded and controls released outside it.

#include "core/contracts/instance_data.h"
#include "core/message_queue.h"
#include "core/ref_counted.h"
#include "playout/player_interface.h"
#include "playout/source_control.h"

#include <memory>
#include <mutex>
#include <vector>

namespace kestrova {

class TSourceLiquidator : public TSemiInterfacedObject {
public:
    explicit TSourceLiquidator(const TInstanceRef& iInstance);
    ~TSourceLiquidator() override;
    TSourceLiquidator(const TSourceLiquidator&) = delete;
    TSourceLiquidator& operator=(const TSourceLiquidator&) = delete;

    // Keeps iSourceControl while it plays; one that does not play is left to the caller.
    void Add(const TRef<ISourceControl>& iSourceControl);
    void AddPlayer(IPlayerControl& iPlayer);
    // A manual fade of every kept control that still plays (not one already fading).
    void FadeOutAll();
    void Clear();

    // The controls kept now.
    std::vector<TRef<ISourceControl>> Controls();

private:
    // Empties the list and stops observing what it held.
    std::vector<TRef<ISourceControl>> TakeAll();
    // Dispatcher thread: drops the control that reported "SOURCECONTROL_EOF".
    void HandleMessage(const TMessageRef& iMessage);

    TInstanceRef m_instance;
    std::mutex m_lock; // guards m_controls only
    std::vector<TRef<ISourceControl>> m_controls;
    std::unique_ptr<TDefaultMessageQueue> m_queue; // last: freed first
};

} // namespace kestrova
