#include "audio/bass_http_shared_stream.h"

#include "core/clock.h"
#include "core/contracts/logger.h"
#include "core/format.h"
#include "core/kestrova_reg_expr.h"
#include "core/translate.h"
#include "sound/bass_errors.h"
#include "sound/mixer.h"

#include <algorithm>
#include <mutex>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassHTTPSharedStream)

namespace {

constexpr double kBlockSeconds = 2.0;
constexpr int kPassMs = 100;
constexpr int kReconnectMs = 1000;

// Every live shared stream, by plain pointer: a stream leaves it before its last reference
// goes. Recursive, since a stream built under the lock may drop references of its own.
struct TRegistry {
    std::recursive_mutex lock;
    std::vector<TBassHTTPSharedStream*> streams;
};

TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

} // namespace

TRef<IBassHTTPSharedStream> GetSharedHTTPStream(const TInstanceRef& iInstance, const std::string& iURL) {
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    // A registered stream has references, and only its last Release (under this lock) takes
    // it out: a reference taken here always finds it alive.
    for (TBassHTTPSharedStream* stream : registry.streams)
        if (stream->m_url == iURL) return TRef<IBassHTTPSharedStream>(stream);
    return TRef<IBassHTTPSharedStream>(New<TBassHTTPSharedStream>(iInstance, iURL).get());
}

TBassHTTPSharedStream::TBassHTTPSharedStream(const TInstanceRef& iInstance, std::string iURL)
    : TUpdateObject(iInstance), m_url(std::move(iURL)) {}

void TBassHTTPSharedStream::AfterConstruction() {
    TUpdateObject::AfterConstruction();
    // Opens go through the layer's scheme whitelist and certificate checks, reconnections too.
    const sound::HSTREAM stream = sound::StreamCreateURL(m_url, sound::STREAM_DECODE);
    CheckBass("BASS_StreamCreateURL", stream != 0);
    m_stream = stream;
    CheckBass("BASS_ChannelGetInfo", sound::ChannelGetInfo(m_stream, m_info));
    m_mixer = sound::Mixer_StreamCreate(m_info.freq, m_info.chans, sound::STREAM_DECODE);
    CheckBass("BASS_MixerStreamCreate", m_mixer != 0);
    AttachStream(m_stream);
    m_blockSize = static_cast<uint32_t>(sound::ChannelSeconds2Bytes(m_stream, kBlockSeconds));
    m_readerThread = std::make_unique<TSimpleThread>(
        "shared stream reader", [this](TSimpleThread& thread) { Read(thread); }, true);
    m_readerThread->SetPriority(TThreadPriority::tpLower);
    m_readerThread->Start();
    TRegistry& registry = Registry(); // last: a stream that failed to open is never registered
    std::lock_guard guard(registry.lock);
    registry.streams.push_back(this);
}

void TBassHTTPSharedStream::BeforeDestruction() {
    MarkClosed();
    {
        TRegistry& registry = Registry();
        std::lock_guard guard(registry.lock);
        std::erase(registry.streams, this);
    }
    m_readerThread.reset();
    // Freeing waits for a metadata or end procedure that runs, so none reads this afterwards.
    if (m_stream != 0) sound::StreamFree(m_stream);
    m_stream = 0;
    if (m_mixer != 0) sound::StreamFree(m_mixer);
    m_mixer = 0;
    m_clients.clear(); // the clients still handed out are their sources' to free
    TUpdateObject::BeforeDestruction();
}

int32_t TBassHTTPSharedStream::Release() {
    TRegistry& registry = Registry();
    std::unique_lock guard(registry.lock);
    // Counts only fall under the registry's lock, so one above 1 cannot reach 0 here.
    if (RefCount() > 1) return TUpdateObject::Release();
    std::erase(registry.streams, this);
    guard.unlock();
    return TUpdateObject::Release();
}

void TBassHTTPSharedStream::AttachStream(sound::HSTREAM iStream) {
    sound::ChannelSetSync(iStream, sound::SYNC_META, 0, &MetaSyncProc, this);
    sound::ChannelSetSync(iStream, sound::SYNC_END, 0, &EndSyncProc, this);
    sound::ChannelSetSync(iStream, sound::SYNC_DOWNLOAD, 0, &EndSyncProc, this);
    ReadStreamTitle(iStream);
    // The mixer frees the network stream once it has ended in it.
    CheckBass("BASS_Mixer_StreamAddChannel",
              sound::Mixer_StreamAddChannel(m_mixer, iStream, sound::STREAM_AUTOFREE));
}

void TBassHTTPSharedStream::MetaSyncProc(sound::HSYNC, sound::HSTREAM channel, uint32_t, void* user) {
    static_cast<TBassHTTPSharedStream*>(user)->ReadStreamTitle(channel);
}

void TBassHTTPSharedStream::EndSyncProc(sound::HSYNC, sound::HSTREAM, uint32_t, void* user) {
    static_cast<TBassHTTPSharedStream*>(user)->m_disconnected.store(true);
}

void TBassHTTPSharedStream::ReadStreamTitle(sound::HSTREAM iStream) {
    if (Closed()) return;
    std::vector<std::string> lines;
    if (!sound::ChannelGetTags(iStream, sound::TAG_META, lines) || lines.empty()) return;
    TKestrovaRegExpr expression("StreamTitle='(.*?)';");
    expression.SetInputString(lines.front());
    if (!expression.Exec()) return; // a block without a title keeps the last one
    TUpdateBracket bracket(this);
    m_streamTitle = expression.Match(1);
}

std::string TBassHTTPSharedStream::GetDynamicTitle() {
    TReadBracket lock(this);
    return m_status.empty() ? m_streamTitle : m_status;
}

uint32_t TBassHTTPSharedStream::GetClientStream(uint32_t iExtraFlags) {
    // What is pushed is 16-bit, whatever the client asks for.
    const uint32_t flags = (iExtraFlags & ~sound::SAMPLE_FLOAT) | sound::STREAM_RESTRATE;
    const sound::HSTREAM client =
        sound::StreamCreate(m_info.freq, m_info.chans, flags, sound::STREAMPROC_PUSH, nullptr);
    CheckBass("BASS_StreamCreate", client != 0);
    TUpdateBracket bracket(this);
    m_clients.push_back(client);
    return client;
}

void TBassHTTPSharedStream::FreeClientStream(uint32_t iHandle) {
    {
        TUpdateBracket bracket(this);
        std::erase(m_clients, iHandle);
    }
    sound::StreamFree(iHandle);
}

void TBassHTTPSharedStream::Read(TSimpleThread& iThread) {
    std::vector<uint8_t> buffer(m_blockSize);
    int64_t lostTick = 0;
    while (!iThread.Terminated() && !Closed()) {
        if (m_stream == 0) {
            Reconnect(iThread);
            if (m_stream == 0) {
                if (!iThread.Terminated())
                    NotifyEx("CONNECTION_LOST", {TVariant(TickCount64() - lostTick)});
                iThread.Sleep(kReconnectMs);
                continue;
            }
        }
        // A read hands out what has been decoded and never waits for the network.
        const int32_t n = sound::ChannelGetData(m_mixer, buffer.data(), m_blockSize);
        const int32_t code = n < 0 ? sound::ErrorGetCode() : 0;
        if (m_disconnected.load() || code == sound::ERROR_ENDED)
            ConnectionLost(lostTick);
        else if (n < 0)
            ReadFailed(code);
        else
            HandOut(buffer, n);
        iThread.Sleep(kPassMs);
    }
}

void TBassHTTPSharedStream::Reconnect(TSimpleThread& iThread) {
    const sound::HSTREAM stream = sound::StreamCreateURL(m_url, sound::STREAM_DECODE);
    if (stream == 0 || iThread.Terminated()) {
        if (stream != 0) sound::StreamFree(stream);
        return;
    }
    m_disconnected.store(false);
    try {
        AttachStream(stream);
    } catch (const EBassAudio& e) {
        sound::StreamFree(stream);
        if (TRef<ILogger> logger = Instance()->GetLogger()) logger->SystemLog(lcWarning, e.what());
        return;
    }
    m_stream = stream;
    {
        TUpdateBracket bracket(this);
        m_status.clear();
    }
    Notify("CONNECTION_ESTABLISHED");
}

void TBassHTTPSharedStream::ConnectionLost(int64_t& oLostTick) {
    sound::StreamFree(m_stream);
    m_stream = 0;
    oLostTick = TickCount64();
    NotifyEx("CONNECTION_LOST", {TVariant(0)});
    TUpdateBracket bracket(this);
    m_status = _("Reconnecting...");
}

void TBassHTTPSharedStream::HandOut(const std::vector<uint8_t>& iBuffer, int32_t iBytes) {
    m_lastReadError = 0;
    if (iBytes <= 0) return;
    TUpdateBracket bracket(this);
    for (sound::HSTREAM client : m_clients)
        sound::StreamPutData(client, iBuffer.data(), static_cast<uint32_t>(iBytes));
}

// The clients get nothing of a failed read; each new failure is logged once, and the next
// pass reads again.
void TBassHTTPSharedStream::ReadFailed(int32_t iCode) {
    if (iCode == m_lastReadError) return;
    m_lastReadError = iCode;
    if (TRef<ILogger> logger = Instance()->GetLogger())
        logger->SystemLog(lcWarning, Format(_("Reading the stream %s failed: %s"), m_url.c_str(),
                                            BassErrorText(iCode).c_str()));
}

} // namespace kestrova
