#pragma once
// TJackClient: our one client on the JACK server and the channel groups it plays and records.
// The control calls (under the caller's lock) stage groups; Publish hands the process callback
// an immutable set of live groups, swapped in atomically. Superseded sets are kept until the
// client closes, so the callback never sees one freed under it.
// - Output group: the callback asks the group's procedure for interleaved frames into a buffer
//   made beforehand (8192 frames; a longer period in pieces), pads a short answer with silence
//   and spreads the frames over the group's ports, converting 16-bit data to float.
// - Input group: the callback interleaves the ports' samples into a lock-free ring of 2000 ms
//   and wakes the group's delivery thread, which hands whole blocks to the procedure in the
//   group's format; the procedure never runs on JACK's thread.
// - The server's shutdown notice is handed to a watcher thread, which tells the lost handler once.

#include "sound/internal/float_ring.h"
#include "sound/jack/asio.h"

#include <jack/jack.h>
#include <semaphore.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::sound::internal {
class TChannel;
}

namespace kestrova::sound::jack {

inline constexpr uint32_t kJackPieceFrames = 8192;
inline constexpr uint32_t kJackRingMs = 2000;

using TJackLostHandler = std::function<void(const std::string& reason)>;

// One input group's ring and delivery thread; it lives as long as the client, across restarts of
// the group, so the callback may keep writing into it while a new set is swapped in.
class TJackInputFeed {
public:
    TJackInputFeed(uint32_t master, uint32_t channels, uint32_t rate);
    ~TJackInputFeed();
    TJackInputFeed(const TJackInputFeed&) = delete;
    TJackInputFeed& operator=(const TJackInputFeed&) = delete;

    uint32_t Channels() const { return m_channels; }
    void SetProcedure(ASIOPROC proc, void* user, bool format16);
    // The callback's side: whole frames in, and a wake-up.
    void Push(const float* samples, size_t count);
    uint64_t Dropped() const { return m_dropped.load(std::memory_order_relaxed); }

private:
    void Deliver();

    const uint32_t m_master;
    const uint32_t m_channels;
    internal::TSampleRing<float> m_ring;
    std::mutex m_procLock;
    ASIOPROC m_proc = nullptr;
    void* m_user = nullptr;
    bool m_format16 = false;
    std::atomic<uint64_t> m_dropped{0};
    std::atomic<bool> m_stopping{false};
    sem_t m_wake;
    std::thread m_delivery;
};

struct TJackLiveGroup {
    bool input = false;
    uint32_t master = 0;
    std::vector<jack_port_t*> ports;
    ASIOPROC proc = nullptr;
    void* user = nullptr;
    bool format16 = false;
    uint8_t* buffer = nullptr; // kJackPieceFrames frames of the group, owned by the client
    TJackInputFeed* feed = nullptr;
    // A group played by ASIO_MixerProc: the mixer itself, held by the set until the close.
    std::shared_ptr<internal::TChannel> mixer;
};

struct TJackLiveSet {
    std::vector<TJackLiveGroup> groups;
};

class TJackClient {
public:
    TJackClient(std::string server, TJackLostHandler lost);
    ~TJackClient();
    TJackClient(const TJackClient&) = delete;
    TJackClient& operator=(const TJackClient&) = delete;

    // 0 or the layer's error code.
    int32_t Open();
    const std::string& Server() const { return m_server; }
    uint32_t Rate() const;
    uint32_t Period() const;
    const std::vector<std::string>& Physical(bool input) const { return input ? m_captures : m_playbacks; }

    // Staging (0 or an error code).
    int32_t Enable(bool input, uint32_t channel, ASIOPROC proc, void* user);
    int32_t Join(bool input, uint32_t channel, uint32_t master);
    int32_t SetFormat(bool input, uint32_t channel, uint32_t format);
    bool HasGroup(bool input, uint32_t master) const;
    // The master of the staged group the channel belongs to, else the channel.
    uint32_t GroupOf(bool input, uint32_t channel) const;
    uint32_t FormatOf(bool input, uint32_t channel) const;
    // Activates the client, swaps the staged groups in and connects their ports.
    int32_t Publish();

private:
    struct TStagedGroup {
        std::vector<uint32_t> channels; // the master first
        ASIOPROC proc = nullptr;
        void* user = nullptr;
        uint32_t format = ASIO_FORMAT_FLOAT;
    };
    using TStaged = std::map<uint32_t, TStagedGroup>;

    static int OnProcess(jack_nframes_t frames, void* arg);
    static void OnShutdown(jack_status_t code, const char* reason, void* arg);
    void Process(jack_nframes_t frames);
    void Watch();
    // Our port for the channel, registered on first use; null when the server refuses it.
    jack_port_t* PortFor(bool input, uint32_t channel);
    TStaged& Staged(bool input) { return input ? m_stagedInputs : m_stagedOutputs; }
    const TStaged& Staged(bool input) const { return input ? m_stagedInputs : m_stagedOutputs; }

    const std::string m_server;
    TJackLostHandler m_lost;
    jack_client_t* m_client = nullptr;
    bool m_active = false;
    std::vector<std::string> m_playbacks; // the physical ports' full names
    std::vector<std::string> m_captures;
    std::map<std::pair<bool, uint32_t>, jack_port_t*> m_ports;
    std::map<std::pair<bool, uint32_t>, bool> m_connected;
    TStaged m_stagedOutputs;
    TStaged m_stagedInputs;
    std::map<std::pair<bool, uint32_t>, std::unique_ptr<std::vector<float>>> m_buffers;
    std::map<uint32_t, std::unique_ptr<TJackInputFeed>> m_feeds;
    std::vector<std::unique_ptr<TJackInputFeed>> m_retiredFeeds;
    std::atomic<TJackLiveSet*> m_live{nullptr};
    std::vector<std::unique_ptr<TJackLiveSet>> m_sets; // every set published, freed at the close

    // The shutdown notice: written on JACK's thread without allocating, read by the watcher.
    std::array<char, 256> m_reason{};
    std::atomic<bool> m_gone{false};
    std::atomic<bool> m_closing{false};
    sem_t m_watch;
    std::thread m_watcher;
};

} // namespace kestrova::sound::jack
