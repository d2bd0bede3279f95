#pragma once
// TBassAutoCueEngine: finds an item's cue-in, fade-out and cue-out from the levels of its
// decoded samples. Cue-in is where the audio first rises above its threshold; fade-out and
// cue-out are where it last stays above theirs, searched block by block from the end, so only
// the beginning and the end of a long file are decoded. Made through the factory for each use;
// the settings come from the auto cue module at every scan.

#include "audio/base_playback_device.h"
#include "core/contracts/auto_cue_engine.h"
#include "core/contracts/auto_cue_module.h"
#include "sound/sound.h"

namespace kestrova {

class TBassAutoCueEngine : public TBasePlaybackDevice, public virtual IAutoCueEngine {
    KESTROVA_CLASS(TBassAutoCueEngine)
public:
    static constexpr int32_t kDefaultBufferSize = 262144; // samples per read
    // Bounds of "AutoCueBufferSize", so that a stored 0 cannot stall the scan and a huge value
    // cannot exhaust memory.
    static constexpr int32_t kMinBufferSize = 1024;
    static constexpr int32_t kMaxBufferSize = 1 << 24;

    // Raises the module lookup's error when the auto cue module is not loaded.
    explicit TBassAutoCueEngine(const TInstanceRef& iInstance);

    // Caller's thread. The item stays inside one update bracket (closed also on errors), so its
    // observers see one change of all positions. Requested types that are disabled or whose
    // level is never crossed are set to 0; others keep their values. A file that cannot be
    // opened raises EBassAudio with the layer's error text and changes nothing.
    void PerformAutoCueSelective(const TRef<IFilePlaylistItem>& iItem,
                                 TCuePositionTypes iTypes) override;

    int32_t BufferSize() const { return m_bufferSize; }

    // Not an output: it plays nothing.
    std::string GetID() override { return {}; }
    std::string GetDisplayName() override { return {}; }
    TRef<IAudioSource> BuildFileSource(TItemRef, const std::string&) override;
    TRef<IAudioSource> BuildNetworkFileSource(TItemRef, const std::string&) override;
    TRef<IAudioSource> BuildVirtualFileSource(TItemRef, const TRef<IStream>&) override;
    TRef<IAudioSource> BuildNetworkStreamSource(TItemRef, const std::string&, TTimeValue,
                                                int32_t) override;
    TRef<IAudioSource> BuildRecordDeviceSource(TItemRef, const TRef<IRecordDevice>&,
                                               TTimeValue) override;
    TRef<IAudioSource> BuildMultiSource(TItemRef, const TRef<IMultiPlaylist>&, const TByteSet&,
                                        bool) override;

protected:
    // Opens the decoding channel of a scan; 0 on failure (the layer's last error tells why).
    virtual sound::HSTREAM OpenStream(const std::string& iFilename, uint32_t iFlags);

private:
    struct TScanRequest {
        bool cueIn = false;
        bool fadeOut = false;
        bool cueOut = false;
        double cueInLevel = 0.0; // linear
        double fadeOutLevel = 0.0;
        double cueOutLevel = 0.0;
    };
    struct TScanResult {
        double cueIn = 0.0; // seconds; 0 when not found
        double fadeOut = 0.0;
        double cueOut = 0.0;
    };

    TScanResult Scan(const std::string& iFilename, const TScanRequest& iRequest);

    TRef<IAutoCueModule> m_module;
    int32_t m_bufferSize = kDefaultBufferSize;
};

} // namespace kestrova
