// The shared HTTP stream against the internet-radio test server on 127.0.0.1, whose control port
// tells how many connections each path got and lets the test drop, pause and re-format the
// stream and give the metadata blocks.
#include "audio/bass_http_shared_stream.h"
#include "core/message_queue.h"
#include "sound/bass_errors.h"
#include "sound_test_support.h"
#include "support/loopback_port.h"
#include "support/test_instance.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

namespace kestrova::test {
namespace {

using TSteady = std::chrono::steady_clock;
// The rate of tone.mp3, the file the server starts with; other.mp3 has half of it, so a kept
// format shows in a test.
constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrameBytes = 4; // 16-bit stereo

// Waits up to seconds of real time for done().
bool WaitFor(const std::function<bool()>& done, double seconds = 10) {
    // Counted in milliseconds so that fractions work: 2.5 becomes 2500. done() runs at least once,
    // even with 0 seconds, and the deadline is looked at only after it said no, so a wait can
    // overrun by one call and one sleep.
    const auto end = TSteady::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
    while (!done()) {
        if (TSteady::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Two lower-case digits per byte: "A" gives 41, a line feed 0a. The unsigned char keeps bytes
// above 7f from becoming negative indices.
std::string Hex(const std::string& text) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Everything queued in a client push stream now.
std::vector<int16_t> Drain(sound::HSTREAM client) {
    // With DATA_AVAILABLE the call answers the queued bytes and takes none out. An error is
    // negative and is clamped to 0, which ends in an empty vector.
    const int32_t available = sound::ChannelGetData(client, nullptr, sound::DATA_AVAILABLE);
    std::vector<int16_t> samples(static_cast<size_t>(std::max(available, 0)) / 2);
    if (samples.empty()) return samples;
    const int32_t got = sound::ChannelGetData(client, samples.data(), static_cast<uint32_t>(available));
    // The second call may hand out less than was asked for; its answer is in bytes, two to a
    // sample.
    samples.resize(static_cast<size_t>(std::max(got, 0)) / 2);
    return samples;
}

// The frequency of the left channel from its rising zero crossings.
double LeftFrequency(const std::vector<int16_t>& samples) {
    // Frame numbers of the first and last crossing, and how many there were. The samples are
    // interleaved, so frame f has its left sample at f * 2. A crossing needs a negative sample
    // followed by one at or above zero, so silence has none.
    int64_t first = -1, last = -1, count = 0;
    for (size_t f = 1; f < samples.size() / 2; ++f)
        if (samples[(f - 1) * 2] < 0 && samples[f * 2] >= 0) {
            if (first < 0) first = static_cast<int64_t>(f);
            last = static_cast<int64_t>(f);
            ++count;
        }
    // One crossing would make last - first zero in the division below.
    if (count < 2) return 0;
    // n crossings enclose n - 1 periods: at frames 100, 200 and 300 that is 2 * 44100 / 200 = 441
    // Hz.
    return static_cast<double>(count - 1) * kRate / static_cast<double>(last - first);
}

// One message as the observer got it: its type and its first data item, or -1 if it carried no
// data.
struct TObserved {
    std::string type;
    int64_t value = 0;
};

class HttpSharedStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"python3", "sox", "lame"}) {
            KESTROVA_REQUIRE_TOOL(tool);
        }
        // BASS keeps this setting for the whole process, so it is set before the first stream is
        // opened and TearDown puts another agent back.
        sound::SetConfigPtr(sound::CONFIG_NET_AGENT, "KestrovaTest/2.0");
        // The two files differ in rate, channels and tone, so the frequency heard tells which one
        // is being served.
        MakeMp3("tone.mp3", 44100, 2, 440, "128");
        MakeMp3("other.mp3", 22050, 1, 880, "64");
        instance = NewTestInstance();
        observer = std::make_unique<TDefaultMessageQueue>(TInstanceRef(instance.get()), nullptr);
        observer->SetOnMessage([this](const TMessageRef& m) {
            if (m->GetMessageType() == "CHANGE") return;
            TObserved seen{m->GetMessageType(), m->GetDataCount() > 0 ? m->GetData(0).AsInt64() : -1};
            // Observed() copies the list under the same lock, so a test can look while messages
            // still come in.
            std::lock_guard guard(m_observedLock);
            m_observed.push_back(seen);
        });
        // Started last, as its command line names tone.mp3, which must exist by then.
        KESTROVA_REQUIRE_PEER(StartServer(), "icy_server.py");
    }
    void TearDown() override {
        // The observer goes first: it was made with a reference to the instance, which would keep
        // the wait below from succeeding, and its handler writes to m_observed, a member destroyed
        // before it.
        observer.reset();
        // Null if SetUp ended early, as TearDown runs even then.
        if (instance) {
            EXPECT_TRUE(instance->WaitUntilSoleReference(5000)) << "an object still holds the instance";
        }
        instance = nullptr;
        sound::SetConfigPtr(sound::CONFIG_NET_AGENT, "Kestrova");
    }

    // Makes 20 seconds of a sine at half volume as WAV and encodes that at the given bitrate. Both
    // files stay in the test's folder, where the server finds the MP3.
    void MakeMp3(const std::string& name, int rate, int channels, int frequency, const std::string& bitrate) {
        const std::string wav = folder.File(name + ".wav");
        ASSERT_EQ(RunTool({"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels), wav, "synth", "20",
                           "sine", std::to_string(frequency), "vol", "0.5"}),
                  0);
        ASSERT_EQ(RunTool({"lame", "--quiet", "-t", "-b", bitrate, wav, folder.File(name)}), 0);
    }
    bool StartServer() {
        const std::string out = folder.File("icy.out");
        if (!server.Start({"/usr/bin/python3", "-u", std::string(KESTROVA_PEERS_DIR) + "/icy_server.py", "--file",
                           folder.File("tone.mp3"), "--rate", "16000", "--burst", "1", "--control"},
                          out, "PORT "))
            return false;
        return WaitFor([&] { // the ready line names both ports
            std::ifstream in(out);
            std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The file may be read before the line is complete. Without "CONTROL " the port stays
            // 0 and the next poll reads the file again; otherwise the 8 characters of the word and
            // its space are skipped, so "CONTROL 4021" gives 4021.
            const size_t at = line.find("CONTROL ");
            controlPort = at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 8);
            return controlPort > 0;
        }, 5);
    }
    // One command on the control port; its answer. A refused connection never reached the
    // server, so it is tried again for a while (a busy machine can be slow to accept).
    std::string Control(const std::string& command) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(controlPort));
        const auto end = TSteady::now() + std::chrono::seconds(5);
        for (;;) {
            // A new socket for each attempt, since one whose connect failed can't be relied on for
            // another.
            const int s = socket(AF_INET, SOCK_STREAM, 0);
            if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                const std::string line = command + "\n";
                EXPECT_EQ(write(s, line.data(), line.size()), static_cast<ssize_t>(line.size()));
                // Read byte by byte up to the line feed, which is not part of the answer. If the
                // server closes first, what came so far is returned.
                std::string answer;
                char c;
                while (read(s, &c, 1) == 1 && c != '\n') answer += c;
                close(s);
                return answer;
            }
            close(s);
            // Tested only after a refusal, so at least one attempt is made. The empty answer
            // returned then reads as 0 in callers that use atoi.
            if (TSteady::now() > end) {
                ADD_FAILURE() << "the test server's control port refused \"" << command << "\"";
                return std::string();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::string URL(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
    }
    TRef<IBassHTTPSharedStream> Get(const std::string& path) {
        return GetSharedHTTPStream(TInstanceRef(instance.get()), URL(path));
    }
    void Observe(const TRef<IBassHTTPSharedStream>& stream) {
        Supports<IObservable>(stream)->AddObserver(observer->Handle());
    }
    void StopObserving(const TRef<IBassHTTPSharedStream>& stream) {
        Supports<IObservable>(stream)->RemoveObserver(observer->Handle());
    }
    // A copy, so callers can loop over it without holding the lock.
    std::vector<TObserved> Observed() {
        std::lock_guard guard(m_observedLock);
        return m_observed;
    }
    size_t CountOf(const std::string& type) {
        size_t n = 0;
        for (const auto& o : Observed()) n += o.type == type ? 1 : 0;
        return n;
    }
    // In bytes. An error is negative, so a wait for more than 0 goes on as if nothing had come
    // yet.
    static int32_t Available(sound::HSTREAM client) {
        return sound::ChannelGetData(client, nullptr, sound::DATA_AVAILABLE);
    }

    // Declared before the server and so destroyed after it: the server plays files out of this
    // folder.
    TTempFolder folder;
    TPeer server;
    int controlPort = 0;
    TRef<TTestInstance> instance;
    std::unique_ptr<TDefaultMessageQueue> observer;

private:
    std::mutex m_observedLock;
    std::vector<TObserved> m_observed;
};

TEST_F(HttpSharedStreamTest, OneConnectionPerURLAndEveryClientGetsTheSameBytes) {
    auto first = Get("/live");
    auto second = Get("/live");
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first->GetURL(), URL("/live"));
    EXPECT_EQ(Control("COUNT /live"), "1");
    EXPECT_EQ(Control("AGENT"), "KestrovaTest/2.0");

    const sound::HSTREAM early = first->GetClientStream(sound::STREAM_DECODE);
    // Gives the early client a head start; the size comparison below depends on it.
    ASSERT_TRUE(WaitFor([&] { return Available(early) > 0; }));
    const sound::HSTREAM late = second->GetClientStream(sound::STREAM_DECODE);
    // One second of sound: 44100 * 4 = 176400 bytes.
    ASSERT_TRUE(WaitFor([&] { return Available(late) >= static_cast<int32_t>(kRate * kFrameBytes); }));
    std::vector<int16_t> fromEarly, fromLate;
    {
        // The reader hands out inside update brackets: holding one, both queues stand still.
        auto lock = Supports<IUpdateObject>(first);
        lock->BeginUpdate();
        fromEarly = Drain(early);
        fromLate = Drain(late);
        lock->EndUpdate();
    }
    // Also keeps the start of the comparison below inside fromEarly.
    ASSERT_GT(fromEarly.size(), fromLate.size());
    // The queues are aligned at their ends: with 300000 early and 200000 late samples, the late
    // ones must equal the early ones from 100000 on.
    EXPECT_TRUE(std::equal(fromLate.begin(), fromLate.end(), fromEarly.end() - static_cast<ptrdiff_t>(fromLate.size())))
        << "the later client gets what the earlier one got from its creation on";

    auto upper = Get("/LIVE");
    EXPECT_NE(upper.get(), first.get()) << "URLs match case-sensitively";
    EXPECT_EQ(Control("COUNT /LIVE"), "1");
    EXPECT_EQ(Control("COUNT /live"), "1");

    first->FreeClientStream(early);
    second->FreeClientStream(late);
    // The count is per path and runs on, so a shared stream that outlived these references would
    // leave it at 1 below.
    first = second = upper = nullptr;
    auto again = Get("/live");
    EXPECT_EQ(Control("COUNT /live"), "2") << "a new connection once every reference was dropped";
}

TEST_F(HttpSharedStreamTest, AFloatClientIsA16BitPushStreamThatResetsItsRate) {
    auto stream = Get("/live");
    // Float is asked for on purpose; the flags below show that it was dropped and that the rate
    // can be reset.
    const sound::HSTREAM client = stream->GetClientStream(sound::SAMPLE_FLOAT | sound::STREAM_DECODE);
    sound::TChannelInfo info;
    ASSERT_TRUE(sound::ChannelGetInfo(client, info));
    EXPECT_EQ(info.flags & sound::SAMPLE_FLOAT, 0u);
    EXPECT_NE(info.flags & sound::STREAM_RESTRATE, 0u);
    EXPECT_EQ(info.freq, kRate);
    EXPECT_EQ(info.chans, 2u);
    EXPECT_TRUE(stream->HasDynamicTitle());
    stream->FreeClientStream(client);
}

// A metadata block as the server sends it, and the title the stream must show for it.
struct TTitleCase {
    const char* block;
    const char* title;
};

TEST_F(HttpSharedStreamTest, TheTitleIsTheFirstShortestStreamTitle) {
    auto stream = Get("/live");
    // The title ends at the first quote followed by a semicolon. The inner quotes of "Rock 'n'
    // Roll" have none after them and stay, while "A';B';" stops after A. A line feed doesn't end
    // it.
    const TTitleCase cases[] = {
        {"StreamTitle='Song A';StreamUrl='';", "Song A"},
        {"StreamTitle='Rock 'n' Roll';", "Rock 'n' Roll"},
        {"StreamTitle='A';B';", "A"},
        {"StreamTitle='Line one\nline two';", "Line one\nline two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        // Sent as hex because a command ends at a line feed, which one of the blocks contains.
        Control("META " + Hex(c.block));
        EXPECT_TRUE(WaitFor([&] { return stream->GetDynamicTitle() == c.title; }))
            << "title " << stream->GetDynamicTitle();
    }
    // A block without a title keeps the last one: sampled until a later title has come.
    Control("META " + Hex("StreamUrl='http://example.invalid/';"));
    ASSERT_TRUE(WaitFor([&] { return std::atoi(Control("SENT").c_str()) >= 3; }));
    Control("META " + Hex("StreamTitle='Later';"));
    // Collects each distinct title seen on the way. A stream that cleared its title, or took the
    // URL for one, would add a third entry.
    std::set<std::string> seen;
    ASSERT_TRUE(WaitFor([&] {
        const std::string title = stream->GetDynamicTitle();
        seen.insert(title);
        return title == "Later";
    }));
    EXPECT_EQ(seen, (std::set<std::string>{"Line one\nline two", "Later"}));
}

TEST_F(HttpSharedStreamTest, ALostConnectionIsRetriedEverySecondAndTheFirstFormatKept) {
    auto stream = Get("/live");
    // Observing starts before the drop, so that the message of the loss itself is caught as the
    // first one.
    Observe(stream);
    const sound::HSTREAM client = stream->GetClientStream(sound::STREAM_DECODE);
    ASSERT_TRUE(WaitFor([&] { return Available(client) > 0; }));
    // Given before the drop, so that the server answers the reconnect with the other file.
    ASSERT_EQ(Control("FILE " + folder.File("other.mp3")), "OK");
    ASSERT_EQ(Control("CLOSE 2.5"), "OK");
    const auto reopened = TSteady::now() + std::chrono::milliseconds(2500);
    ASSERT_TRUE(WaitFor([&] { return CountOf("CONNECTION_LOST") > 0; }));
    EXPECT_TRUE(WaitFor([&] { return stream->GetDynamicTitle() == "Reconnecting..."; }, 2));
    ASSERT_TRUE(WaitFor([&] { return CountOf("CONNECTION_ESTABLISHED") > 0; }));
    const double late = std::chrono::duration<double>(TSteady::now() - reopened).count();
    EXPECT_LT(late, 2.0) << "established within 2 s of the server listening again";

    // The values rise from 0 at the loss and are checked as milliseconds, for instance 0, 100,
    // 1100, 2100.
    std::vector<int64_t> lost;
    for (const auto& o : Observed())
        if (o.type == "CONNECTION_LOST") lost.push_back(o.value);
    // With the server away for 2.5 s there is time for the loss and for attempts at about 0.1, 1.1
    // and 2.1 s.
    ASSERT_GE(lost.size(), 3u);
    EXPECT_EQ(lost[0], 0) << "the loss itself";
    EXPECT_GE(lost[1], 90) << "the first attempt, one reader pass later";
    EXPECT_LE(lost[1], 600);
    for (size_t i = 2; i < lost.size(); ++i) {
        EXPECT_GE(lost[i] - lost[i - 1], 900) << "attempt " << i;
        EXPECT_LE(lost[i] - lost[i - 1], 1500) << "attempt " << i;
    }
    EXPECT_NE(stream->GetDynamicTitle(), "Reconnecting...");

    // The mixer keeps the first connection's format: the 22050 Hz mono answer comes resampled.
    Drain(client);
    // 1.5 seconds: 66150 frames or 264600 bytes, counted from the Drain above.
    ASSERT_TRUE(WaitFor([&] { return Available(client) >= static_cast<int32_t>(3 * kRate / 2 * kFrameBytes); }));
    sound::TChannelInfo info;
    ASSERT_TRUE(sound::ChannelGetInfo(client, info));
    EXPECT_EQ(info.freq, kRate);
    EXPECT_EQ(info.chans, 2u);
    std::vector<int16_t> samples = Drain(client);
    // Cuts 0.2 s, 8820 frames of two samples.
    samples.erase(samples.begin(), samples.begin() + kRate / 5 * 2); // past the joint
    // 440 would be the old file, and 1760 the new one played at 44100 Hz without resampling.
    EXPECT_NEAR(LeftFrequency(samples), 880.0, 2.0);
    StopObserving(stream);
    stream->FreeClientStream(client);
}

// user points to two counters: BASS passes 0 as data when the channel stalls and 1 when it
// resumes. They are atomic because a sync can be called on another thread.
void CountStall(sound::HSYNC, sound::HSTREAM, uint32_t data, void* user) {
    (data == 0 ? static_cast<std::atomic<int>*>(user)[0] : static_cast<std::atomic<int>*>(user)[1])++;
}

TEST_F(HttpSharedStreamTest, APausingServerMakesTheClientsRunDryWithoutPadding) {
    auto stream = Get("/live");
    const sound::HSTREAM client = stream->GetClientStream(sound::STREAM_DECODE);
    std::atomic<int> stalls[2] = {0, 0}; // stalled, resumed
    ASSERT_NE(sound::ChannelSetSync(client, sound::SYNC_STALL, 0, &CountStall, stalls), 0u);
    std::vector<int16_t> heard;
    auto readFor = [&](double seconds) {
        const auto end = TSteady::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
        while (TSteady::now() < end) {
            // A tenth of a second is asked for about every 20 ms, faster than real time, so the
            // queue is soon empty once the server pauses.
            std::vector<int16_t> block(kRate / 10 * 2);
            const int32_t got = sound::ChannelGetData(client, block.data(), static_cast<uint32_t>(block.size() * 2));
            // got is in bytes, so half of it in samples. Only what was really delivered is kept;
            // the rest of the block is zeros from its construction and would count as silence.
            if (got > 0) heard.insert(heard.end(), block.begin(), block.begin() + got / 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    readFor(2.0);
    Control("PAUSE 3");
    // Longer than the pause, so the reading covers both the stall and the return of the sound.
    readFor(4.5);
    EXPECT_TRUE(WaitFor([&] { return stalls[0].load() > 0 && stalls[1].load() > 0; }, 5));
    size_t longestSilence = 0, run = 0;
    for (size_t f = 0; f < heard.size() / 2; ++f) {
        // Counts frames with both channels at zero in a row. A sine passes zero too, but only
        // briefly, so runs below 882 frames (20 ms) are allowed.
        run = heard[f * 2] == 0 && heard[f * 2 + 1] == 0 ? run + 1 : 0;
        longestSilence = std::max(longestSilence, run);
    }
    EXPECT_LT(longestSilence, kRate / 50) << "no silence was handed out while the server paused";
    stream->FreeClientStream(client);
}

TEST_F(HttpSharedStreamTest, AStreamThatCannotBeOpenedIsNeverRegistered) {
    const struct {
        std::string url;
        const char* text;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/live",
         "BASS_StreamCreateURL: no internet connection could be opened (BASS error 32)"},
        {"file:///etc/hostname", "BASS_StreamCreateURL: can't open the file (BASS error 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        for (int attempt = 0; attempt < 2; ++attempt) { // a registered failure would answer the second
            try {
                GetSharedHTTPStream(TInstanceRef(instance.get()), c.url);
                // Reached only if the call returned without throwing.
                ADD_FAILURE() << "no error";
            } catch (const EBassAudio& e) {
                EXPECT_STREQ(e.what(), c.text);
            }
        }
    }
}

TEST_F(HttpSharedStreamTest, LookupsFromManyThreadsNeverGetADyingStream) {
    const std::string url = URL("/live");
    // Keeps the stream alive throughout, so each of the 4000 lookups must find this very object.
    auto held = Get("/live");
    std::atomic<int> others{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                auto found = GetSharedHTTPStream(TInstanceRef(instance.get()), url);
                if (found.get() != held.get()) ++others;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(others.load(), 0);
    EXPECT_EQ(Control("COUNT /live"), "1");

    // Without a holder the stream comes and goes: every lookup gets a live one all the same.
    held = nullptr;
    // The joined threads must go, as the second loop would otherwise join them again, which
    // throws.
    threads.clear();
    std::atomic<int> broken{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 3; ++i) {
                auto found = GetSharedHTTPStream(TInstanceRef(instance.get()), url);
                const sound::HSTREAM client = found->GetClientStream(sound::STREAM_DECODE);
                // The connections are not counted here: how often the last reference goes between
                // two lookups depends on timing.
                if (found->GetURL() != url || client == 0) ++broken;
                found->FreeClientStream(client);
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(broken.load(), 0);
}

} // namespace
} // namespace kestrova::test
