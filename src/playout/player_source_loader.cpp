/*
 * Builds a player's on-air source control on a thread that the constructor starts, and reports the
 * end of the build, good or bad, with one posted message. The result fields are plain members
 * without a lock, so a reader calls WaitFor first and only then looks at them.
 */
#include "playout/player_source_loader.h"

#include "core/base_message.h"
#include "core/simple_thread.h"
#include "core/translate.h"

namespace kestrova {

TPlayerSourceLoader::TPlayerSourceLoader(const TInstanceRef& iInstance, TMessageHandle iReplyTo,
                                         const TRef<IPlaylistItem>& iItem,
                                         const TRef<IPlaybackDevice>& iDevice,
                                         const TRef<IPlaybackDeviceList>& iRegionDevices)
    : m_instance(iInstance), m_replyTo(iReplyTo), m_item(iItem), m_device(iDevice),
      m_regionDevices(iRegionDevices), m_thread([this] { Execute(); }) {}

TPlayerSourceLoader::~TPlayerSourceLoader() {
    WaitFor();
}

void TPlayerSourceLoader::WaitFor() {
    // The thread id test keeps the loader thread from joining itself, which would fail or hang.
    // After the first join joinable() is false, so later calls return at once.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void TPlayerSourceLoader::Execute() {
    SetCurrentThreadName("PlayerSourceLoader");
    try {
        m_control = TOnAirSourceControl::Create(m_instance, m_item, m_device, m_regionDevices);
        m_succeeded = true;
        m_errorText.clear();
    } catch (const std::exception& e) {
        m_succeeded = false;
        m_errorText = e.what();
    } catch (...) {
        m_succeeded = false;
        m_errorText = _("Unknown error");
    }
    // The item and the devices may be the last references: let them go on this thread, not
    // in the player's handler.
    m_item = nullptr;
    m_device = nullptr;
    m_regionDevices = nullptr;
    // Set before the message is posted, so whoever handles the message already finds Finished()
    // true.
    m_finished.store(true, std::memory_order_release);
    m_instance->GetMessageDispatcher()->PostMessage(m_replyTo,
                                                    NewMessage("PLAYERCONTROL_BUILDREADY", 0));
}

} // namespace kestrova
