#pragma once
// TPlayerSourceLoader: one asynchronous load of a player. Its thread builds the on-air source
// control from copies the player took under its lock, touches nothing of the player, and
// answers with "PLAYERCONTROL_BUILDREADY" (sender 0) to the player's own queue only. The
// player reads the result once the thread has ended.
//
// A plain thread, not one that runs on the program clock: the build may sleep on the clock
// itself (a device that waits for a stream), and a thread on the clock counts as busy
// while it runs, so the clock would never see the program settle during a slow build.

#include "core/contracts/audio_device_list.h"
#include "core/contracts/playlist_item.h"
#include "playout/on_air_source_control.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace kestrova {

class TPlayerSourceLoader {
public:
    TPlayerSourceLoader(const TInstanceRef& iInstance, TMessageHandle iReplyTo,
                        const TRef<IPlaylistItem>& iItem, const TRef<IPlaybackDevice>& iDevice,
                        const TRef<IPlaybackDeviceList>& iRegionDevices);
    // Waits for a running build.
    ~TPlayerSourceLoader();
    TPlayerSourceLoader(const TPlayerSourceLoader&) = delete;
    TPlayerSourceLoader& operator=(const TPlayerSourceLoader&) = delete;

    // The build has ended and its answer is on its way (any thread).
    bool Finished() const { return m_finished.load(std::memory_order_acquire); }
    // Waits for the thread; the results below may be read afterwards.
    void WaitFor();
    bool Succeeded() const { return m_succeeded; }
    const std::string& ErrorText() const { return m_errorText; }
    TRef<TOnAirSourceControl> TakeControl() { return std::move(m_control); }

private:
    // Loader thread.
    void Execute();

    TInstanceRef m_instance;
    const TMessageHandle m_replyTo;
    TRef<IPlaylistItem> m_item;
    TRef<IPlaybackDevice> m_device;
    TRef<IPlaybackDeviceList> m_regionDevices;
    TRef<TOnAirSourceControl> m_control;
    bool m_succeeded = false;
    std::string m_errorText;
    std::atomic<bool> m_finished{false};
    std::thread m_thread; // last: started once everything else is set
};

} // namespace kestrova
