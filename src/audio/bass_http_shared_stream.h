#pragma once
// TBassHTTPSharedStream: one network stream received once for every source that plays its URL.
// It holds the single connection, decodes it into a mixer of the first connection's format,
// reads the stream title from the in-band metadata, reconnects once a second while the
// connection is down, and copies what it reads to any number of client push streams.
// GetSharedHTTPStream hands out the live stream of a URL or opens a new one.

#include "audio/bass_shared_stream.h"
#include "core/simple_thread.h"
#include "core/update_object.h"
#include "sound/sound.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace kestrova {

class IBassHTTPSharedStream : public virtual IBassSharedStream {
public:
    KESTROVA_INTERFACE("{523BE8AA-7C0D-43D9-88BA-1E64B345F2B4}");
    virtual std::string GetURL() = 0;
};

class TBassHTTPSharedStream final : public TUpdateObject, public virtual IBassHTTPSharedStream {
    KESTROVA_CLASS(TBassHTTPSharedStream)
public:
    // Opens the URL (EBassAudio when it cannot be reached) and starts the reader.
    TBassHTTPSharedStream(const TInstanceRef& iInstance, std::string iURL);

    uint32_t GetClientStream(uint32_t iExtraFlags) override;
    void FreeClientStream(uint32_t iHandle) override;
    bool HasDynamicTitle() override { return true; }
    std::string GetDynamicTitle() override;
    std::string GetURL() override { return m_url; }

    // The last reference leaves the registry before it is dropped, under the registry's lock,
    // so that a lookup never hands out a stream on its way out.
    int32_t Release() override;
    void AfterConstruction() override;
    void BeforeDestruction() override;

private:
    friend TRef<IBassHTTPSharedStream> GetSharedHTTPStream(const TInstanceRef&, const std::string&);
    static void MetaSyncProc(sound::HSYNC handle, sound::HSTREAM channel, uint32_t data, void* user);
    static void EndSyncProc(sound::HSYNC handle, sound::HSTREAM channel, uint32_t data, void* user);

    void AttachStream(sound::HSTREAM iStream);
    void ReadStreamTitle(sound::HSTREAM iStream);
    void Read(TSimpleThread& iThread);
    // Opens the URL again; m_stream stays 0 when that fails.
    void Reconnect(TSimpleThread& iThread);
    void ConnectionLost(int64_t& oLostTick);
    void HandOut(const std::vector<uint8_t>& iBuffer, int32_t iBytes);
    void ReadFailed(int32_t iCode);

    const std::string m_url;
    sound::HSTREAM m_mixer = 0;
    sound::HSTREAM m_stream = 0; // reader thread and construction only
    std::unique_ptr<TSimpleThread> m_readerThread;
    std::string m_streamTitle;
    std::string m_status;
    std::atomic<bool> m_disconnected{false};
    std::vector<sound::HSTREAM> m_clients;
    sound::TChannelInfo m_info{};
    uint32_t m_blockSize = 0;
    int32_t m_lastReadError = 0; // reader thread: the failed read last logged
};

// The live shared stream of exactly this URL (case-sensitive), or a new one.
TRef<IBassHTTPSharedStream> GetSharedHTTPStream(const TInstanceRef& iInstance, const std::string& iURL);

} // namespace kestrova
