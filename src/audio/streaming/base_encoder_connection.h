#pragma once
// TBaseEncoderConnection: the common base of the connection kinds. From the moment the list
// hands it the encoder's mix, a connection keeps a split stream of that mix, a stereo decoding
// mixer summing the regions it sends, and its own DSP plug-ins; activating it only attaches the
// kind's encoding target to that mixer.
//
// Its pull thread draws the mixer slice by slice. While the local output of the encoder keeps
// taking the mix, a pass takes only what the shared split ring already holds for this
// connection, so every stream follows the output's clock and no reader of the ring ever falls a
// ring behind; when nothing has arrived for a while (the output stalled, the sound server went
// away) the connection pulls the mix itself at the pace of the program's clock.

#include "audio/streaming/encoder_connection.h"
#include "core/simple_thread.h"

#include <atomic>
#include <memory>

namespace kestrova {

// Change bits of the connections ($2 and $4 are the configured objects' own).
inline constexpr TChangeFlags cdECListenerCount = 0x1;
inline constexpr TChangeFlags cdECSplitDuration = 0x400;
inline constexpr TChangeFlags cdECSettings = 0x1000;
inline constexpr TChangeFlags cdECState = 0x2000;
inline constexpr TChangeFlags cdECEncoderSettings = 0x4000;
inline constexpr TChangeFlags cdECMetadataSettings = 0x8000;
inline constexpr TChangeFlags cdECListeners = 0x10000;

class TBaseEncoderConnection : public TConfigObject, public virtual IEncoderConnection {
    KESTROVA_CLASS(TBaseEncoderConnection)
public:
    // One pass of the pull thread every this many milliseconds of clock time.
    static constexpr int kPullPassMs = 10;
    // What one pull takes: a level query on a decoding channel consumes 20 ms.
    static constexpr int64_t kSliceMs = 20;
    // Nothing new for this long past the due time: the local output stopped taking the mix, and
    // the connection pulls it by itself. Longer than any block an output renders at once, so a
    // running output is never taken for a stalled one.
    static constexpr int64_t kStallMs = 250;

    explicit TBaseEncoderConnection(const TInstanceRef& iInstance);
    static std::string GetClassTypeDescription();

    void AfterConstruction() override;
    void BeforeDestruction() override;

    sound::HSTREAM GetEncoderStream() override { return LockedGet(m_encoderStream); }
    void SetEncoderStream(sound::HSTREAM iValue) override;
    std::string GetCustomCaption() override { return LockedGet(m_customCaption); }
    void SetCustomCaption(const std::string& iValue) override { LockedSet(m_customCaption, iValue, cdECSettings); }
    TRegions GetRegions() override { return LockedGet(m_regions); }
    void SetRegions(const TRegions& iValue) override;
    TRef<IBassDSPPluginList> GetDSPPlugins() override { return m_dspPlugins; }
    TEncoderConnectionState GetState() override { return LockedGet(m_state); }
    int32_t GetListeners() override { return LockedGet(m_listeners); }
    void SetStreamTitle(const std::string& iTitle, bool iImmediately) override;
    void ItemStarted(const TRef<IPlaylistItem>& iItem, TRegion iRegion) override;
    std::string GetCaption() override;

    // The connection's stereo mixer (0 while none): what the encoding target reads.
    sound::HSTREAM GetConnectionMixer() const { return m_connectionMixer.load(std::memory_order_acquire); }
    // The split stream the connection mixer reads (0 while none).
    sound::HSTREAM GetSplitStream() const { return m_splitStream.load(std::memory_order_acquire); }
    // Slices the pull thread took from what the output left in the ring, and slices it pulled
    // from the mix itself.
    int64_t FollowedSlices() const { return m_followed.load(std::memory_order_relaxed); }
    int64_t PulledSlices() const { return m_pulled.load(std::memory_order_relaxed); }

protected:
    virtual void DoConnect() {}
    virtual void DoDisconnect() {}
    virtual void DoItemStarted(const TRef<IPlaylistItem>& /*iItem*/, TRegion /*iRegion*/) {}
    virtual void DoSetStreamTitle(const std::string& /*iTitle*/, bool /*iImmediately*/) {}
    // One slice of the connection mixer; the result of the level query ($FFFFFFFF: failure,
    // the reason in the last error).
    virtual uint32_t PullSlice(sound::HSTREAM iMixer);

    void DoLoadConfig(S iCategory, S iSection) override;
    void DoSaveConfig(S iCategory, S iSection) override;
    void Activate() override;
    void Deactivate() override;

    // For the kinds, inside an update bracket.
    void SetState(TEncoderConnectionState iValue);
    void SetListeners(int32_t iValue);

private:
    struct TPullState {
        uint64_t generation = 0;
        int64_t lastAvailable = -1; // bytes the ring held for the connection after the last pass
        int64_t lastArrival = 0;      // clock time something new was last seen in the ring
        int64_t clockBase = 0;        // clock time at which the decoded length was 0
        uint32_t lastLoggedCode = 0;
    };
    void PullThreadExecute(TSimpleThread& iThread);
    void PullPass(TPullState& ioState);
    void FreeStreams();
    void UpdateMatrix();

    TEncoderConnectionState m_state = ecsDisconnected;
    int32_t m_listeners = 0;
    std::string m_customCaption;
    std::unique_ptr<TSimpleThread> m_pullThread;
    sound::HSTREAM m_encoderStream = 0;
    // Read by the pull thread without the lock; written inside the bracket.
    std::atomic<sound::HSTREAM> m_splitStream{0};
    std::atomic<sound::HSTREAM> m_connectionMixer{0};
    std::atomic<int64_t> m_startTick{0};
    // Counts every swap of the streams, so that a pass that raced with one is told apart.
    std::atomic<uint64_t> m_generation{0};
    sound::TChannelInfo m_streamInfo{};
    TRegions m_regions;
    TRef<TBassDSPPluginList> m_dspPlugins;
    std::atomic<int64_t> m_followed{0};
    std::atomic<int64_t> m_pulled{0};
};

} // namespace kestrova
