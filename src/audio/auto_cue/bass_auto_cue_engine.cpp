/*
 * Scans a file through a BASS decoding channel and writes the positions found into a playlist
 * item. PerformAutoCueSelective turns the module's settings into a TScanRequest, Scan reads
 * forward for the cue-in and then backward from the end for the other two, and the results are set
 * on the item afterwards. Offsets are counted in bytes of 32-bit float samples and turned into
 * seconds only when a level is crossed. The playback side of the base class is refused.
 */
#include "audio/auto_cue/bass_auto_cue_engine.h"

#include "core/contracts/configuration.h"
#include "core/gain.h"
#include "core/module_lookup.h"
#include "core/translate.h"
#include "sound/bass_errors.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassAutoCueEngine)

namespace {

// The decoding channel of one scan, freed on every way out.
struct TAutoCueStream {
    sound::HSTREAM handle = 0;
    ~TAutoCueStream() {
        if (handle)
            sound::StreamFree(handle);
    }
};

// Reads until count bytes are in or the data ends; answers the bytes read (0 at the end or on
// a read error). A read may return less than asked, so one call is not enough.
uint32_t ReadAutoCueBlock(sound::HSTREAM stream, float* buffer, uint32_t count) {
    uint32_t total = 0;
    auto* bytes = reinterpret_cast<uint8_t*>(buffer);
    while (total < count) {
        const int32_t n = sound::ChannelGetData(stream, bytes + total, count - total);
        // Bytes gathered before a failing read still count, so the caller can use a partial block.
        if (n <= 0)
            break;
        total += static_cast<uint32_t>(n);
    }
    return total;
}

} // namespace

TBassAutoCueEngine::TBassAutoCueEngine(const TInstanceRef& iInstance)
    : TBasePlaybackDevice(iInstance) {
    m_module = Supports<IAutoCueModule>(FindModule(iInstance, IAutoCueModule::IID, true));
    if (TRef<IConfiguration> config = iInstance->GetConfig())
        m_bufferSize = std::clamp(
            config->ReadInteger("autocue", "Options", "AutoCueBufferSize", kDefaultBufferSize),
            kMinBufferSize, kMaxBufferSize);
}

void TBassAutoCueEngine::PerformAutoCueSelective(const TRef<IFilePlaylistItem>& iItem,
                                                 TCuePositionTypes iTypes) {
    TUpdateBracket bracket(iItem.get());
    TScanRequest request;
    // A type is searched for only when it is both asked for and enabled in the module.
    request.cueIn = iTypes.Contains(ptCueIn) && m_module->GetEnabled(ptCueIn);
    request.fadeOut = iTypes.Contains(ptFadeOut) && m_module->GetEnabled(ptFadeOut);
    request.cueOut = iTypes.Contains(ptCueOut) && m_module->GetEnabled(ptCueOut);
    // The thresholds are in dB, while decoded samples are linear, so they are converted once here
    // and not for each sample.
    request.cueInLevel = DBToLinear(m_module->GetThreshold(ptCueIn));
    request.fadeOutLevel = DBToLinear(m_module->GetThreshold(ptFadeOut));
    request.cueOutLevel = DBToLinear(m_module->GetThreshold(ptCueOut));
    // Scan is complete before the first position is set, so an exception from it leaves the item's
    // positions as they were.
    const TScanResult found = Scan(iItem->GetFilename(), request);
    if (iTypes.Contains(ptCueIn))
        iItem->SetCuePosition(ptCueIn, found.cueIn);
    if (iTypes.Contains(ptFadeOut))
        iItem->SetCuePosition(ptFadeOut, found.fadeOut);
    if (iTypes.Contains(ptCueOut))
        iItem->SetCuePosition(ptCueOut, found.cueOut);
}

TBassAutoCueEngine::TScanResult TBassAutoCueEngine::Scan(const std::string& iFilename,
                                                         const TScanRequest& iRequest) {
    TScanResult result;
    // With nothing to search for, the file is not even opened, so a missing file raises no error
    // in this case.
    if (!iRequest.cueIn && !iRequest.fadeOut && !iRequest.cueOut)
        return result;

    bool setPos = true;
    if (TRef<IConfiguration> config = Instance()->GetConfig())
        setPos = config->ReadOnOff("autocue", "Options", "SetPos", true);
    // A decoding channel plays nothing and hands its data out on request. Float samples are what
    // every 4 in the byte arithmetic below relies on.
    uint32_t flags = sound::STREAM_DECODE | sound::SAMPLE_FLOAT;
    if (setPos)
        flags |= sound::STREAM_PRESCAN;
    TAutoCueStream stream;
    stream.handle = OpenStream(iFilename, flags);
    // The error code is fetched right away, since another BASS call on this thread would replace
    // it.
    if (!stream.handle)
        throw EBassAudio(BassErrorText(sound::ErrorGetCode()));
    sound::TChannelInfo info;
    CheckBass("BASS_ChannelGetInfo", sound::ChannelGetInfo(stream.handle, info));

    // Whole frames per block, so that every block starts on a frame.
    const uint32_t frameBytes = 4 * std::max<uint32_t>(1, info.chans);
    // The setting counts samples, hence the factor 4. With the default 262144 samples and six
    // channels, 1048576 bytes are rounded down to 43690 frames of 24 bytes, which is 1048560. The
    // upper bound of the setting keeps the product within 32 bits.
    const uint32_t blockBytes = std::max<uint32_t>(frameBytes, static_cast<uint32_t>(m_bufferSize) *
                                                                   4 / frameBytes * frameBytes);
    std::vector<float> buffer(blockBytes / 4);

    // Forward: the first sample above the cue-in level.
    bool doCueIn = iRequest.cueIn;
    sound::QWORD position = 0;
    while (doCueIn && sound::ChannelIsActive(stream.handle) != sound::ACTIVE_STOPPED) {
        // A short read does no harm here, because position advances only by the samples really
        // looked at.
        const int32_t count = sound::ChannelGetData(stream.handle, buffer.data(), blockBytes);
        if (count <= 0)
            break;
        const size_t samples = static_cast<size_t>(count) / 4;
        // The position is the byte where sample i starts and counts single samples, not frames: in
        // the first block, sample 5 starts at byte 20.
        for (size_t i = 0; i < samples; ++i, position += 4) {
            // The comparison is strict, so a sample exactly at the level does not count. The sign
            // is dropped because a negative peak is as loud as a positive one.
            if (std::fabs(buffer[i]) > iRequest.cueInLevel) {
                result.cueIn = sound::ChannelBytes2Seconds(stream.handle, position);
                doCueIn = false;
                break;
            }
        }
    }

    // Backward, block by block from the end: the last samples above the fade-out and cue-out
    // levels. A position is the end of the sample that crossed.
    bool doFadeOut = iRequest.fadeOut;
    bool doCueOut = iRequest.cueOut;
    const sound::QWORD length = sound::ChannelGetLength(stream.handle, sound::POS_BYTE);
    // BASS reports an unknown length as all bits set. Taking that as 0 skips the backward search,
    // and fade-out and cue-out stay 0.
    sound::QWORD remaining = length == ~sound::QWORD{0} ? 0 : length;
    while ((doFadeOut || doCueOut) && remaining > 0) {
        // The block nearest the start takes what is left over. With 2500000 bytes and blocks of
        // 1048576, the reads start at 1451424, 402848 and 0, and the last one is 402848 bytes
        // long.
        const sound::QWORD size = std::min<sound::QWORD>(blockBytes, remaining);
        remaining -= size;
        // When a seek fails the search ends, but a position already found is kept.
        if (!sound::ChannelSetPosition(stream.handle, remaining, sound::POS_BYTE))
            break;
        const uint32_t count =
            ReadAutoCueBlock(stream.handle, buffer.data(), static_cast<uint32_t>(size));
        if (count == 0)
            break;
        // What was read, not what was asked: a file shorter than its header claims must not
        // shift the positions found.
        position = remaining + count;
        // The index is lowered before use, so sample 0 is still visited and the unsigned index
        // never wraps inside the loop. For a block at byte 0 with 16 bytes read, sample 3 has
        // position 16 and sample 2 has position 12.
        for (size_t i = count / 4; i-- > 0; position -= 4) {
            const float level = std::fabs(buffer[i]);
            // The two levels are tested independently. With a fade-out level above the cue-out
            // level, the cue-out is normally met first and the search goes on further back for the
            // fade-out.
            if (doFadeOut && level > iRequest.fadeOutLevel) {
                result.fadeOut = sound::ChannelBytes2Seconds(stream.handle, position);
                doFadeOut = false;
            }
            if (doCueOut && level > iRequest.cueOutLevel) {
                result.cueOut = sound::ChannelBytes2Seconds(stream.handle, position);
                doCueOut = false;
            }
            if (!doFadeOut && !doCueOut)
                break;
        }
    }

    const double maxFadeLength = m_module->GetMaxFadeLength();
    // A cleared doFadeOut or doCueOut can also mean that the type was never requested, so the
    // request has to be checked as well.
    const bool bothFound = iRequest.fadeOut && !doFadeOut && iRequest.cueOut && !doCueOut;
    // A fade-out at 200 s and a cue-out at 215 s with a limit of 10 s move the cue-out to 210 s. A
    // cue-out before the fade-out gives a negative difference and is left alone.
    if (bothFound && maxFadeLength > 0 && result.cueOut - result.fadeOut > maxFadeLength)
        result.cueOut = result.fadeOut + maxFadeLength;
    return result;
}

// Scan frees the returned handle when it ends, so an override must hand over a channel that nobody
// else owns.
sound::HSTREAM TBassAutoCueEngine::OpenStream(const std::string& iFilename, uint32_t iFlags) {
    return sound::StreamCreateFile(iFilename, iFlags);
}

// This and the other Build methods raise instead of returning null, so using the engine as an
// output fails at the call itself.
TRef<IAudioSource> TBassAutoCueEngine::BuildFileSource(TItemRef, const std::string&) {
    throw Exception(_("Not supported."));
}
TRef<IAudioSource> TBassAutoCueEngine::BuildNetworkFileSource(TItemRef, const std::string&) {
    throw Exception(_("Not supported."));
}
TRef<IAudioSource> TBassAutoCueEngine::BuildVirtualFileSource(TItemRef, const TRef<IStream>&) {
    throw Exception(_("Not supported."));
}
TRef<IAudioSource> TBassAutoCueEngine::BuildNetworkStreamSource(TItemRef, const std::string&,
                                                                TTimeValue, int32_t) {
    throw Exception(_("Not supported."));
}
TRef<IAudioSource> TBassAutoCueEngine::BuildRecordDeviceSource(TItemRef, const TRef<IRecordDevice>&,
                                                               TTimeValue) {
    throw Exception(_("Not supported."));
}
TRef<IAudioSource> TBassAutoCueEngine::BuildMultiSource(TItemRef, const TRef<IMultiPlaylist>&,
                                                        const TByteSet&, bool) {
    throw Exception(_("Not supported."));
}

} // namespace kestrova
