// Handles, threads, DSP chains and user streams.
#include "sound/bass_file_procs.h"
#include "sound/realtime_thread.h"
#include "sound/sound.h"
#include "sound_test_support.h"

#include <condition_variable>
#include <cstring>

namespace kestrova::test {
namespace {

using namespace sound;

// The handle was valid once and is then freed, so the table below tests a stale handle, not a
// made-up number. A second StreamFree is among the calls and must fail like the others.
TEST(Handles, EveryCallOnAFreedHandleAnswersInvalidHandle) {
    const HSTREAM h = StreamCreate(44100, 2, STREAM_DECODE, STREAMPROC_DUMMY, nullptr);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(StreamFree(h));
    std::vector<std::string> tags;
    TChannelInfo info;
    uint8_t buffer[16];
    // Each entry checks the failure value of its own return type: false, 0, -1, a negative double,
    // all bits set for a QWORD, or a named constant. The error code is common to them, so the loop
    // checks it in one place.
    const std::vector<std::pair<const char*, std::function<void()>>> calls{
        {"StreamFree", [&] { EXPECT_FALSE(StreamFree(h)); }},
        {"ChannelGetInfo", [&] { EXPECT_FALSE(ChannelGetInfo(h, info)); }},
        {"ChannelGetLength", [&] { EXPECT_EQ(ChannelGetLength(h, POS_BYTE), ~QWORD{0}); }},
        {"ChannelGetPosition", [&] { EXPECT_EQ(ChannelGetPosition(h, POS_BYTE), ~QWORD{0}); }},
        {"ChannelSetPosition", [&] { EXPECT_FALSE(ChannelSetPosition(h, 0, POS_BYTE)); }},
        {"ChannelBytes2Seconds", [&] { EXPECT_LT(ChannelBytes2Seconds(h, 0), 0.0); }},
        {"ChannelSeconds2Bytes", [&] { EXPECT_EQ(ChannelSeconds2Bytes(h, 0.0), ~QWORD{0}); }},
        {"ChannelGetData", [&] { EXPECT_EQ(ChannelGetData(h, buffer, 16), -1); }},
        {"ChannelGetLevel", [&] { EXPECT_EQ(ChannelGetLevel(h), LEVEL_FAILED); }},
        {"ChannelIsActive", [&] { EXPECT_EQ(ChannelIsActive(h), ACTIVE_STOPPED); }},
        {"ChannelGetTags", [&] { EXPECT_FALSE(ChannelGetTags(h, TAG_OGG, tags)); }},
        {"ChannelSetDSP", [&] { EXPECT_EQ(ChannelSetDSP(h, [](HDSP, HSTREAM, void*, uint32_t, void*) {}, nullptr, 0), 0u); }},
        {"ChannelRemoveDSP", [&] { EXPECT_FALSE(ChannelRemoveDSP(h, 1)); }},
        {"ChannelAddEventHandler", [&] { EXPECT_EQ(ChannelAddEventHandler(h, [](HSTREAM, TChannelEvent, uint32_t) {}), 0u); }},
    };
    for (const auto& [name, call] : calls) {
        // Without this reset the code left by the previous entry would still be ERROR_HANDLE, and
        // a call that forgot to set its error would pass.
        SetConfig(CONFIG_NET_PREBUF, 75); // resets the last error to 0
        call();
        EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE) << name;
    }
}

// Thread t opens file (t + i) % 4 in step i, so it gets two of each format and neighbouring
// threads start with different ones. Thread 1 begins with a.flac and reaches src.wav at i = 3.
TEST(Handles, ThirtyTwoStreamsFromFourThreadsAtOnce) {
    KESTROVA_REQUIRE_FIXTURES();
    const std::string files[] = {"src.wav", "a.flac", "a.ogg", "cbr.mp3"};
    std::vector<std::thread> threads;
    std::atomic<int> decoded{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::vector<HSTREAM> mine;
            // The eight streams are opened before the first is decoded, so the threads hold up to
            // 32 handles at the same time.
            for (int i = 0; i < 8; ++i) mine.push_back(StreamCreateFile(AudioFixtures().File(files[(t + i) % 4]), STREAM_DECODE));
            for (HSTREAM h : mine) {
                // 16-bit stereo takes 4 bytes a frame. A short or failed decode is not counted and
                // shows up in the total of 32 at the end.
                if (DecodeAll(h, 16384).size() == static_cast<size_t>(kSourceFrames) * 4) ++decoded;
                EXPECT_TRUE(StreamFree(h));
                EXPECT_EQ(ChannelGetLength(h, POS_BYTE), ~QWORD{0});
                // The other threads are making calls of their own meanwhile, so this holds
                // reliably only if their results do not overwrite the code this thread reads.
                EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(decoded.load(), 32);
}

// The free may land before, during or after the reader's decode, and ten rounds vary that timing.
// How much the reader got is left open; the test asks that neither side crashes or hangs and that
// the handle is dead afterwards.
TEST(Handles, AFreeWhileAnotherThreadReadsFinishesTheReadSafely) {
    KESTROVA_REQUIRE_FIXTURES();
    for (int round = 0; round < 10; ++round) {
        const HSTREAM h = StreamCreateFile(AudioFixtures().File("a.flac"), STREAM_DECODE);
        std::thread reader([h] { DecodeAll(h, 2048); });
        StreamFree(h);
        reader.join();
        // A null buffer with DATA_AVAILABLE asks for an amount and copies nothing, so the call
        // needs no memory to prove that the handle is gone.
        EXPECT_EQ(ChannelGetData(h, nullptr, DATA_AVAILABLE), -1);
    }
}

TEST(RealTime, AStreamIsNeverReadOnAThreadMarkedRealTime) {
    KESTROVA_REQUIRE_FIXTURES();
    // The library gets the bare pointer as its user value, so this reference has to outlive the
    // handle. StreamFree at the end runs before it is dropped.
    TRef<TTestFileStream> stream(new TTestFileStream(AudioFixtures().File("a.flac")));
    const HSTREAM h = StreamCreateFileUser(STREAMFILE_NOBUFFER, STREAM_DECODE, &BassStreamFileProcs(), stream.get());
    ASSERT_NE(h, 0u);
    std::thread output([&] {
        // The mark belongs to the calling thread, so it is set inside the thread and before the
        // first read.
        MarkCurrentThreadRealTime();
        std::vector<uint8_t> block(4096);
        int64_t total = 0;
        // An output thread takes what the read-ahead has buffered and never waits for more.
        for (int i = 0; i < 100000 && total < kSourceFrames * 4; ++i) {
            const int32_t n = ChannelGetData(h, block.data(), 4096);
            // A negative count is the end or an error. Either way the loop stops, and the total
            // after it tells whether the whole file came through.
            if (n < 0) break;
            total += n;
            // Here 0 means that nothing is buffered yet, not the end. Without the pause the 100000
            // tries could be used up before the read-ahead has had time to deliver.
            if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(total, kSourceFrames * 4);
    });
    output.join();
    // Asked after the join, when the output thread has taken its last block.
    EXPECT_FALSE(stream->ReadOnRealTimeThread());
    StreamFree(h);
}

TEST(FileProcs, AStreamThatThrowsBecomesAReadErrorNotAnException) {
    KESTROVA_REQUIRE_FIXTURES();
    TRef<TTestFileStream> stream(new TTestFileStream(AudioFixtures().File("src.wav")));
    const TFileProcs& procs = BassStreamFileProcs();
    uint8_t buffer[16];
    // The result is a signed 32-bit count and can report at most 2147483647 bytes, so a request
    // for 2147483648 must be refused. The buffer holds 16 bytes, which means the refusal has to
    // come before anything is written.
    EXPECT_EQ(procs.read(buffer, 0x80000000u, stream.get()), -1); // 2^31 and more
    // The refused length must not leave the stream unusable: a seek still works.
    EXPECT_TRUE(procs.seek(100, stream.get()));
    stream->FailReads();
    EXPECT_EQ(procs.read(buffer, 16, stream.get()), -1);
    // Opening has to read the start of the file to recognise its format, so with failing reads it
    // must give handle 0 and let no exception out.
    EXPECT_EQ(StreamCreateFileUser(STREAMFILE_NOBUFFER, STREAM_DECODE, &procs, stream.get()), 0u);
    EXPECT_TRUE(ErrorGetCode() == ERROR_FILEOPEN || ErrorGetCode() == ERROR_FILEFORM) << ErrorGetCode();
}

// The read-ahead's first read of a user stream waits at a gate; StreamFree must wait for that
// read, and nothing may read the stream after StreamFree has returned, since its owner then
// lets it go.
struct TGatedStream {
    // Borrowed: the TRef in the test owns the stream and must outlive this struct's use.
    TTestFileStream* stream = nullptr;
    // The thread that creates the stream. Its reads skip the gate, because a creating thread held
    // there could never get on to open it. Set this before the stream is created.
    std::thread::id opener;
    std::mutex lock;
    std::condition_variable changed;
    // Guarded by lock. workerReading also works as a latch: once it is set, later reads from other
    // threads go straight through, so one read is held and no more.
    bool workerReading = false, gateOpen = false, readFinished = false;
    // Set after StreamFree has returned. It is atomic because read and seek look at it without
    // taking the lock.
    std::atomic<bool> freed{false};
    std::atomic<int> lateCalls{0};

    static TGatedStream& Of(void* user) { return *static_cast<TGatedStream*>(user); }
    // Starts from the real procedures and wraps them. The library hands back the TGatedStream as
    // user, so each wrapper has to unpack it and pass self.stream on; the real procedures would
    // take the wrong object otherwise.
    static TFileProcs Procs() {
        TFileProcs procs = BassStreamFileProcs();
        procs.close = [](void* user) { BassStreamFileProcs().close(Of(user).stream); };
        procs.length = [](void* user) { return BassStreamFileProcs().length(Of(user).stream); };
        procs.read = [](void* buffer, uint32_t length, void* user) {
            TGatedStream& self = Of(user);
            // Counted before the gate, so a read that starts after the free is noticed even if it
            // would then be held.
            if (self.freed.load()) ++self.lateCalls;
            if (std::this_thread::get_id() != self.opener) {
                std::unique_lock guard(self.lock);
                if (!self.workerReading) {
                    self.workerReading = true;
                    self.changed.notify_all();
                    // The wait gives up the lock while it sleeps, which lets the test take it to
                    // set gateOpen. The predicate covers spurious wakeups and a gate that is
                    // already open.
                    self.changed.wait(guard, [&] { return self.gateOpen; });
                    const int32_t n = BassStreamFileProcs().read(buffer, length, self.stream);
                    // Set while the lock is held again and before the read returns to the library,
                    // so a StreamFree that waited for this read finds it true.
                    self.readFinished = true;
                    return n;
                }
            }
            return BassStreamFileProcs().read(buffer, length, self.stream);
        };
        // Seeks are not gated, but one that comes after the free is as wrong as a read and is
        // counted the same way.
        procs.seek = [](uint64_t offset, void* user) {
            TGatedStream& self = Of(user);
            if (self.freed.load()) ++self.lateCalls;
            return BassStreamFileProcs().seek(offset, self.stream);
        };
        return procs;
    }
};

TEST(FileProcs, FreeingAStreamWaitsForTheReadAheadAndEndsItsReads) {
    KESTROVA_REQUIRE_TOOL("ffmpeg");
    // Long enough that opening it does not take in all the read-ahead needs.
    TTempFolder folder;
    const std::string path = folder.File("long.wav");
    // Thirty seconds of 16-bit stereo come to about 5.3 million bytes.
    ASSERT_EQ(RunTool("ffmpeg -v error -f lavfi -i sine=duration=30 -ac 2 -ar 44100 " + ShellQuote(path)).exitCode, 0);
    TRef<TTestFileStream> stream(new TTestFileStream(path));
    TGatedStream gated;
    gated.stream = stream.get();
    // Must stand before the create call, which already reads through the wrapped procedures on
    // this thread.
    gated.opener = std::this_thread::get_id();
    const TFileProcs procs = TGatedStream::Procs();
    const HSTREAM h = StreamCreateFileUser(STREAMFILE_NOBUFFER, STREAM_DECODE, &procs, &gated);
    ASSERT_NE(h, 0u);
    // What opening read is decoded from memory; an output thread takes it, so that the
    // read-ahead has to read the stream for more.
    std::thread output([&] {
        MarkCurrentThreadRealTime();
        std::vector<uint8_t> block(4096);
        for (int i = 0; i < 100000; ++i) {
            {
                std::lock_guard guard(gated.lock);
                // Once the read-ahead stands at the gate there is nothing more to provoke, so the
                // output thread ends and the main thread can go on.
                if (gated.workerReading) break;
            }
            // Nothing buffered and an error are treated alike: pause and try again until the
            // worker is seen or the tries run out.
            if (ChannelGetData(h, block.data(), 4096) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    output.join();
    {
        std::unique_lock guard(gated.lock);
        // The predicate is tested before sleeping, so a notification sent while the output thread
        // was still running is not lost.
        ASSERT_TRUE(gated.changed.wait_for(guard, std::chrono::seconds(10), [&] { return gated.workerReading; }))
            << "the read-ahead never read the stream";
    }
    std::atomic<bool> freeReturned{false};
    // A plain bool is enough: the freeing thread writes it and the main thread reads it after the
    // join.
    bool readFinishedAtReturn = false;
    // StreamFree needs its own thread. With the gate shut it is expected to block, and the main
    // thread must stay free to open the gate.
    std::thread freeing([&] {
        StreamFree(h);
        {
            std::lock_guard guard(gated.lock);
            readFinishedAtReturn = gated.readFinished;
        }
        // Raised after the return, so reads that StreamFree is still waiting for do not count as
        // late.
        gated.freed.store(true);
        freeReturned.store(true);
    });
    // Time for a StreamFree that does not wait to come back; one that waits blocks until the gate opens.
    for (int i = 0; i < 20 && !freeReturned.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        std::lock_guard guard(gated.lock);
        gated.gateOpen = true;
        gated.changed.notify_all();
    }
    freeing.join();
    EXPECT_TRUE(readFinishedAtReturn) << "StreamFree came back while the read-ahead was still reading";
    EXPECT_EQ(gated.lateCalls.load(), 0);
}

// DSP chains: higher priorities first, equal priorities in the order set.
struct TTrace {
    // Guards calls, which the tracers of one chain share.
    std::mutex lock;
    std::string calls;
};
// One tracer per DSP entry, passed as its user value, so that a single callback can tell which
// entry is running.
struct TTracer {
    TTrace* trace;
    char name;
};
// Leaves its letter in the trace and doubles the samples. The order can then be read from the
// string and the number of runs from the loudness.
void Trace(HDSP, HSTREAM, void* buffer, uint32_t length, void* user) {
    auto* tracer = static_cast<TTracer*>(user);
    std::lock_guard guard(tracer->trace->lock);
    tracer->trace->calls += tracer->name;
    auto* samples = static_cast<float*>(buffer);
    // length counts bytes and a float has 4. The callback sees floats although the channel in the
    // test below is a 16-bit one.
    for (uint32_t i = 0; i < length / 4; ++i) samples[i] = samples[i] * 2.0f;
}

TEST(DSPChain, RunsByPriorityThenInTheOrderSetOnFloatSamples) {
    const HSTREAM h = StreamCreate(8000, 1, STREAM_DECODE, STREAMPROC_DUMMY, nullptr);
    TTrace trace;
    TTracer a{&trace, 'a'}, b{&trace, 'b'}, c{&trace, 'c'}, d{&trace, 'd'};
    // Set in the order a, b, c, d with priorities 0, 5, 0, 5. The fives come first in the order
    // set, then the zeros, which gives b, d, a, c.
    ChannelSetDSP(h, &Trace, &a, 0);
    ChannelSetDSP(h, &Trace, &b, 5);
    const HDSP third = ChannelSetDSP(h, &Trace, &c, 0);
    ChannelSetDSP(h, &Trace, &d, 5);
    // With STREAMPROC_DUMMY the samples passed in are the input, and the chain's result comes back
    // in the same buffer. Four doublings make 16 times: 1000 becomes 16000 and -2000 becomes
    // -32000.
    int16_t samples[2] = {1000, -2000};
    ASSERT_EQ(ChannelGetData(h, samples, 4), 4);
    EXPECT_EQ(trace.calls, "bdac");
    EXPECT_EQ(samples[0], 16000); // four doublings, back in 16 bits
    EXPECT_EQ(samples[1], -32000);
    EXPECT_TRUE(ChannelRemoveDSP(h, third));
    // The first removal used the DSP handle up, so the same call now fails.
    EXPECT_FALSE(ChannelRemoveDSP(h, third));
    trace.calls.clear();
    ASSERT_EQ(ChannelGetData(h, samples, 4), 4);
    EXPECT_EQ(trace.calls, "bda");
    // The buffer still holds the 16000 of the first pass. Three doublings make 128000, which does
    // not fit in 16 bits and must saturate, not wrap.
    EXPECT_EQ(samples[0], 32767); // clipped
    StreamFree(h);
}

uint32_t Silence(HSTREAM, void* buffer, uint32_t length, void*) {
    std::memset(buffer, 0, length);
    return length;
}

// Numbers the samples from the counter in user, so the first call writes 1 to 6 for its three
// stereo frames. A request for fewer than three frames gets as many whole frames as fit.
uint32_t ThreeFramesThenEnd(HSTREAM, void* buffer, uint32_t length, void* user) {
    auto* calls = static_cast<int*>(user);
    auto* samples = static_cast<int16_t*>(buffer);
    const uint32_t frames = std::min(3u, length / 4);
    for (uint32_t i = 0; i < frames * 2; ++i) samples[i] = static_cast<int16_t>(++*calls);
    // The return value carries the byte count and the end flag together: 12 bytes for three
    // frames, with STREAMPROC_END set on top.
    return frames * 4 | STREAMPROC_END;
}

TEST(ProcedureStream, GivesTheProcedureOutputEndlesslyOrUntilItEnds) {
    const HSTREAM silent = StreamCreate(44100, 2, STREAM_DECODE | SAMPLE_FLOAT, &Silence, nullptr);
    // Filled with ones so that zeros after the reads prove that the procedure's output arrived.
    // 8192 floats are the 32768 bytes asked for.
    std::vector<float> block(8192, 1.0f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ChannelGetData(silent, block.data(), 32768), 32768);
    EXPECT_EQ(block, std::vector<float>(8192, 0.0f));
    EXPECT_EQ(ChannelIsActive(silent), ACTIVE_PLAYING);
    // A procedure can go on for any time, so there is no length to report: all bits set, with
    // ERROR_NOTAVAIL as the reason.
    EXPECT_EQ(ChannelGetLength(silent, POS_BYTE), ~QWORD{0});
    EXPECT_EQ(ErrorGetCode(), ERROR_NOTAVAIL);
    StreamFree(silent);

    int counter = 0;
    const HSTREAM ending = StreamCreate(44100, 2, STREAM_DECODE, &ThreeFramesThenEnd, &counter);
    int16_t samples[16] = {};
    // 32 bytes are asked for and 12 come. The data delivered along with the end flag must still be
    // handed over; the end is reported by the next read.
    EXPECT_EQ(ChannelGetData(ending, samples, sizeof samples), 12);
    EXPECT_EQ(samples[5], 6);
    EXPECT_EQ(ChannelGetData(ending, samples, sizeof samples), -1);
    EXPECT_EQ(ErrorGetCode(), ERROR_ENDED);
    EXPECT_EQ(ChannelIsActive(ending), ACTIVE_STOPPED);
    StreamFree(ending);
}

TEST(StreamCreate, RefusesImpossibleFormats) {
    EXPECT_EQ(StreamCreate(0, 2, STREAM_DECODE, STREAMPROC_DUMMY, nullptr), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_ILLPARAM);
    EXPECT_EQ(StreamCreate(44100, 0, STREAM_DECODE, STREAMPROC_DUMMY, nullptr), 0u);
    // Without a table of procedures there is nothing to read from, so the call has to refuse
    // before it follows the null pointer.
    EXPECT_EQ(StreamCreateFileUser(STREAMFILE_NOBUFFER, STREAM_DECODE, nullptr, nullptr), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_ILLPARAM);
}

} // namespace
} // namespace kestrova::test
