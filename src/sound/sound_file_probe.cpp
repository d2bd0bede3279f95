/*
 * Opens an item's IStream as a decode-only sound stream and answers for its kind, length and raw
 * tags. Open creates the handle, reads its channel information once and hands both to a
 * TProbedFile, which owns the handle from then on. Length and tags are asked of the live handle at
 * each call, while the kind comes from the stored information.
 */
#include "sound/sound_file_probe.h"

#include "sound/bass_file_procs.h"
#include "sound/sound.h"
#include "sound/sound_constants.h"

namespace kestrova {

namespace {

class TProbedFile final : public IProbedAudioFile {
public:
    TProbedFile(sound::HSTREAM handle, TRef<IStream> stream, const sound::TChannelInfo& info)
        : m_handle(handle), m_stream(std::move(stream)), m_info(info) {}
    // The body runs before the members are destroyed, so the handle is freed while m_stream still
    // holds the IStream.
    ~TProbedFile() override { sound::StreamFree(m_handle); }
    // A copy would free the same handle a second time.
    TProbedFile(const TProbedFile&) = delete;
    TProbedFile& operator=(const TProbedFile&) = delete;

    uint32_t StreamKind() override { return m_info.ctype; }
    TTimeValue Duration() override {
        const sound::QWORD length = sound::ChannelGetLength(m_handle, sound::POS_BYTE);
        if (length == static_cast<sound::QWORD>(-1))
            return 0; // an endless stream
        return sound::ChannelBytes2Seconds(m_handle, length);
    }
    bool ReadRawTags(TRawTagBlock iBlock, std::vector<std::string>& oLines) override {
        const uint32_t type = iBlock == TRawTagBlock::Vorbis ? sound::TAG_OGG
                              : iBlock == TRawTagBlock::MP4  ? sound::TAG_MP4
                                                             : sound::TAG_RIFF_INFO;
        return sound::ChannelGetTags(m_handle, type, oLines);
    }

private:
    sound::HSTREAM m_handle;
    TRef<IStream> m_stream; // read by the decoder while the handle lives
    sound::TChannelInfo m_info;
};

} // namespace

std::unique_ptr<IProbedAudioFile> TSoundFileProbe::Open(const TRef<IStream>& iStream) {
    if (!iStream)
        return nullptr;
    const sound::HSTREAM handle = sound::StreamCreateFileUser(
        sound::STREAMFILE_NOBUFFER, sound::STREAM_DECODE, &BassStreamFileProcs(), iStream.get());
    if (!handle)
        return nullptr;
    sound::TChannelInfo info;
    if (!sound::ChannelGetInfo(handle, info)) {
        // No TProbedFile owns the handle yet, so this path has to free it.
        sound::StreamFree(handle);
        return nullptr;
    }
    return std::make_unique<TProbedFile>(handle, iStream, info);
}

void RegisterSoundLibrary() {
    SetAudioFileProbe(std::make_shared<TSoundFileProbe>());
}

} // namespace kestrova
