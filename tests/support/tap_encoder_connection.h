#pragma once
// A connection kind of the tests: on connect it records what its connection mixer delivers
// (a DSP at the end of the chain), on disconnect it stops, and it counts the calls of its hooks.
// Registered under IEncoderConnection as "Tap".

#include "audio/streaming/base_encoder_connection.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::test {

class TTapEncoderConnection : public TBaseEncoderConnection {
    KESTROVA_CLASS(TTapEncoderConnection)
public:
    using TBaseEncoderConnection::TBaseEncoderConnection;
    static std::string GetClassID() { return "Tap"; }
    using TCheck = std::function<void(const float* samples, size_t frames)>;

    std::atomic<int> connects{0};
    std::atomic<int> disconnects{0};
    std::atomic<int> titles{0};
    // Kept up to this many frames (stereo float); the check, when set, sees every block.
    size_t keepFrames = 60 * 44100;
    // DoConnect goes to ecsError instead of connecting.
    bool failConnect = false;
    // Pulls fail with the error of a level query on this handle while it is set.
    std::atomic<sound::HSTREAM> failWith{0};

    std::vector<float> Samples() {
        std::lock_guard guard(m_lock);
        return m_samples;
    }
    size_t Frames() {
        std::lock_guard guard(m_lock);
        return m_samples.size() / 2;
    }
    void ClearSamples() {
        std::lock_guard guard(m_lock);
        m_samples.clear();
    }
    void SetCheck(TCheck check) {
        std::lock_guard guard(m_lock);
        m_check = std::move(check);
    }
    std::vector<TRegion> StartedRegions() {
        std::lock_guard guard(m_lock);
        return m_started;
    }
    void SetListenersForTest(int32_t count) {
        TUpdateBracket bracket(this);
        SetListeners(count);
    }
    void SetStateForTest(TEncoderConnectionState state) {
        TUpdateBracket bracket(this);
        SetState(state);
    }
    // The last title handed over, and whether at once.
    std::pair<std::string, bool> LastTitle() {
        std::lock_guard guard(m_lock);
        return {m_lastTitle, m_lastImmediately};
    }
    bool Tapping() {
        std::lock_guard guard(m_lock);
        return m_dsp != 0;
    }

protected:
    void DoConnect() override {
        ++connects;
        if (failConnect) {
            SetState(ecsError);
            return;
        }
        std::lock_guard guard(m_lock);
        m_mixer = GetConnectionMixer();
        m_dsp = sound::ChannelSetDSP(m_mixer, &TapDSP, this, -1000);
        SetState(ecsConnected);
    }
    void DoDisconnect() override {
        ++disconnects;
        sound::HDSP dsp = 0;
        {
            std::lock_guard guard(m_lock);
            std::swap(dsp, m_dsp);
        }
        if (dsp != 0) sound::ChannelRemoveDSP(m_mixer, dsp);
    }
    void DoItemStarted(const TRef<IPlaylistItem>&, TRegion iRegion) override {
        std::lock_guard guard(m_lock);
        m_started.push_back(iRegion);
    }
    void DoSetStreamTitle(const std::string& iTitle, bool iImmediately) override {
        std::lock_guard guard(m_lock);
        m_lastTitle = iTitle;
        m_lastImmediately = iImmediately;
        ++titles;
    }
    uint32_t PullSlice(sound::HSTREAM iMixer) override {
        const sound::HSTREAM failing = failWith.load();
        return sound::ChannelGetLevel(failing != 0 ? failing : iMixer);
    }

private:
    static void TapDSP(sound::HDSP, sound::HSTREAM, void* buffer, uint32_t length, void* user) {
        auto* self = static_cast<TTapEncoderConnection*>(user);
        const auto* samples = static_cast<const float*>(buffer);
        const size_t count = length / sizeof(float);
        std::lock_guard guard(self->m_lock);
        if (self->m_check) self->m_check(samples, count / 2);
        const size_t room = self->keepFrames * 2 > self->m_samples.size() ? self->keepFrames * 2 - self->m_samples.size() : 0;
        self->m_samples.insert(self->m_samples.end(), samples, samples + std::min(count, room));
    }

    std::mutex m_lock;
    std::vector<float> m_samples;
    TCheck m_check;
    std::vector<TRegion> m_started;
    std::string m_lastTitle;
    bool m_lastImmediately = false;
    sound::HSTREAM m_mixer = 0;
    sound::HDSP m_dsp = 0;
};
inline KESTROVA_CLASS_IMPL(TTapEncoderConnection)

} // namespace kestrova::test
