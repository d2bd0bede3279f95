#pragma once
// TRecordStream: one recording of a server input. The server's read callback runs on the main
// loop's thread, which also feeds the outputs, so it only copies each fragment into a lock-free
// ring and wakes the delivery thread ("RecordThread <n>"), which hands whole blocks to the
// record procedure. A ring that is full drops the new fragment's excess and counts it.

#include "sound/internal/float_ring.h"
#include "sound/pulse/pulse_connection.h"
#include "sound/record.h"

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::sound::pulse {

class TRecordStream {
public:
    TRecordStream(uint32_t device, HRECORD handle, uint32_t freq, uint32_t chans, bool floatSamples,
                  uint32_t periodMs, RECORDPROC proc, void* user);
    ~TRecordStream();
    TRecordStream(const TRecordStream&) = delete;
    TRecordStream& operator=(const TRecordStream&) = delete;

    // Connects to the input of that server name; false (with the stream left unusable) when the
    // server refuses.
    bool Start(TPulseConnection& connection, const std::string& sourceName);
    // Disconnects from the server, then ends the delivery thread after its last block.
    void Stop();

    uint32_t Device() const { return m_device; }
    uint64_t Dropped() const { return m_dropped.load(std::memory_order_relaxed); }

private:
    static void OnRead(pa_stream* stream, size_t length, void* user);
    static void OnState(pa_stream* stream, void* user);
    void Deliver();

    const uint32_t m_device;
    const HRECORD m_handle;
    const uint32_t m_frameBytes;
    pa_sample_spec m_spec{};
    const uint32_t m_periodMs;
    RECORDPROC m_proc;
    void* m_user;

    TPulseConnection* m_connection = nullptr;
    pa_stream* m_stream = nullptr;
    internal::TSampleRing<uint8_t> m_ring;
    std::atomic<uint64_t> m_dropped{0};
    std::atomic<bool> m_stopping{false};
    sem_t m_wake;
    std::thread m_delivery;
};

} // namespace kestrova::sound::pulse
