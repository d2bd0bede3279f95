#pragma once
// TBaseBassAudioEffect: renders a whole file through an effect. The file is decoded to 32-bit
// float, the concrete effect attaches itself to the decoding channel (ApplyEffect), and the
// processed samples are written to a temporary file in the file manager's cache folder, which
// the answered WAV stream reads and which goes when the last reader lets go of it. Holding the
// result on disk rather than in memory keeps an hour-long take (1.27 GB as stereo float) out of
// the on-air process's memory.

#include "core/config_object.h"
#include "core/contracts/audio_effect.h"
#include "sound/sound.h"

#include <string_view>

namespace kestrova {

class TBaseBassAudioEffect : public TConfigObject, public virtual IAudioEffect {
    KESTROVA_CLASS(TBaseBassAudioEffect)
public:
    static constexpr int32_t kBlockSize = 131072; // bytes per read
    static constexpr int32_t kProgressMax = 1000;

    using TConfigObject::TConfigObject;

    // "TNormalizeEffect" gives "Normalize".
    static std::string ClassIDFromClassName(std::string_view iClassName) {
        return ClassNameStem(iClassName, "Effect");
    }

    // Caller's thread; holds the effect's update bracket throughout, so its settings stay put.
    // Raises EBassAudio when the file cannot be decoded or a read fails; the temporary file is
    // removed then.
    TRef<IStream> ProcessFile(const TRef<IStream>& iFile,
                              const TRef<IProgressIndicator>& iProgressIndicator) override;

    // Attaches the effect to the decoding channel; it may scan the channel first (leaving it at
    // position 0) or replace the handle, which ProcessFile then frees instead.
    virtual void ApplyEffect(sound::HSTREAM& ioStream,
                             const TRef<IProgressIndicator>& iProgressIndicator) = 0;

protected:
    // ChannelSetFX with priority 0 and FXSetParameters; raises EBassAudio on failure.
    virtual void AttachFX(sound::HSTREAM iStream, uint32_t iType, const void* iParameters);

    // Round(position / length × 1000) within 0 … 1000, and its text such as "50.0%", when it
    // differs from ioShown (what the indicator shows; -1 at first): a scan of a long file asks
    // hundreds of thousands of times, and an indicator need not hear a value it shows already.
    static void ShowProgress(IProgressIndicator& iProgress, sound::HSTREAM iStream,
                             sound::QWORD iLength, int32_t& ioShown);

private:
    std::string CacheDirectory();
};

} // namespace kestrova
