// Network streams against peers on 127.0.0.1: a plain HTTP server, an internet-radio server with
// in-band metadata (also over TLS), and servers that pause, drop or never answer.
#include "sound/output/offline_output.h"
#include "sound/sound.h"
#include "graph_test_support.h"
#include "sound_test_support.h"
#include "support/loopback_port.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <netinet/in.h>

#include <chrono>
#include <filesystem>
#include <condition_variable>

namespace kestrova::test {
namespace {

using namespace sound;
using TClock = std::chrono::steady_clock;

const std::string kPython = "/usr/bin/python3";

std::string IcyServerScript() { return std::string(KESTROVA_PEERS_DIR) + "/icy_server.py"; }

// Records the events of one stream.
struct TEvents {
    // The handler may run on another thread than the test, so both sides touch seen only under
    // this lock.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<TChannelEvent, uint32_t>> seen;

    // The handler keeps a bare pointer to this object, so the recorder has to stay alive until
    // StreamFree has returned. Events raised before this call are not recorded.
    void Attach(HSTREAM h) {
        ChannelAddEventHandler(h, [this](HSTREAM, TChannelEvent e, uint32_t data) {
            std::lock_guard guard(lock);
            seen.emplace_back(e, data);
            changed.notify_all();
        });
    }
    // Matches event and data together, since the data tells cases apart: ceStall comes with 0 for
    // the stall and 1 for the resume.
    bool Has(TChannelEvent e, uint32_t data) {
        std::lock_guard guard(lock);
        return std::find(seen.begin(), seen.end(), std::make_pair(e, data)) != seen.end();
    }
};

// Reads what has arrived until done() or the time is up; returns the bytes read.
int64_t ReadUntil(HSTREAM h, const std::function<bool()>& done, int seconds = 10) {
    std::vector<uint8_t> block(65536);
    int64_t total = 0;
    const auto end = TClock::now() + std::chrono::seconds(seconds);
    // done() is asked before each read, so a condition that already holds reads nothing and gives
    // 0. A done() that is false throughout makes this a read for the full time.
    while (!done() && TClock::now() < end) {
        const int32_t n = ChannelGetData(h, block.data(), static_cast<uint32_t>(block.size()));
        // A negative result is the end of the data or a failure. It leaves the loop before it
        // could be added to the total.
        if (n < 0) break;
        total += n;
        // Zero only means that nothing has arrived yet, so the loop waits a little instead of
        // spinning or giving up.
        if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return total;
}

class UrlStreams : public ::testing::Test {
protected:
    // The settings go back to known values before the tool check, because they are shared by the
    // tests of the process.
    void SetUp() override {
        ResetSettings();
        // FAIL returns from SetUp, so under CI a missing tool counts as a failure, while elsewhere
        // the test is only skipped.
        if (!ToolAvailable("python3") || !ToolAvailable("sox")) {
            if (UnderCI()) FAIL() << "python3 and the fixture tools are needed";
            GTEST_SKIP() << "python3 or the fixture tools are missing";
        }
    }
    // GoogleTest calls this after a failed or skipped test too, so a changed buffer size, read
    // timeout or CA file does not reach the next test.
    void TearDown() override { ResetSettings(); }
    // Any network setting that a test changes has to be listed here, or its value stays in force
    // for the tests that follow.
    static void ResetSettings() {
        SetConfig(CONFIG_NET_TIMEOUT, 5000);
        SetConfig(CONFIG_NET_READTIMEOUT, 0);
        SetConfig(CONFIG_NET_BUFFER, 5000);
        SetConfig(CONFIG_NET_PREBUF, 75);
        SetConfig(CONFIG_NET_PLAYLIST, 1);
        SetConfigPtr(CONFIG_NET_AGENT, "Kestrova/0.1");
        SetConfigPtr(CONFIG_NET_CAFILE, "");
    }

    // A plain HTTP server over m_web.
    bool StartWebServer() {
        // Port 0 lets the system choose a free port, which Port() gives back once the server runs.
        // With -u Python does not hold back the "Serving HTTP" line that Start is given to look
        // for. The log lies in the served folder, and OnlyHttpAndHttpsAreOpened searches it for
        // requests.
        return m_webServer.Start({kPython, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", m_web.Path()},
                                 m_web.File("server.log"), "Serving HTTP");
    }
    // The port is known only after StartWebServer has succeeded, so build addresses after that
    // call.
    std::string WebURL(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(m_webServer.Port()) + "/" + name;
    }
    // The peer belongs to the calling test and ends with its scope, before the fixture and m_web
    // go. The header log has a fixed name, so two radio servers in one test would be given the
    // same log file.
    bool StartIcy(TPeer& peer, std::vector<std::string> extra) {
        std::vector<std::string> argv{kPython, "-u", IcyServerScript(), "--file", AudioFixtures().File("cbr.mp3"),
                                      "--log", m_web.File("icy-headers.log")};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return peer.Start(argv, m_web.File("icy.out"), "PORT ");
    }

    // Declared before m_webServer and therefore destroyed after it: the folder outlasts the server
    // that serves it and logs into it.
    TTempFolder m_web;
    TPeer m_webServer;
};

TEST_F(UrlStreams, AWavFromAWebServerHasItsLengthAndDecodesLikeTheFile) {
    std::filesystem::copy_file(AudioFixtures().File("src.wav"), m_web.File("a.wav"));
    KESTROVA_REQUIRE_PEER(StartWebServer(), "python3 -m http.server");
    // With STREAM_DECODE no output plays the stream; the test pulls the decoded bytes itself with
    // ChannelGetData.
    const HSTREAM h = StreamCreateURL(WebURL("a.wav"), STREAM_DECODE);
    ASSERT_NE(h, 0u) << ErrorGetCode();
    // Four bytes a frame, as for 16-bit stereo. The length has to be known before any data has
    // been read.
    EXPECT_EQ(ChannelGetLength(h, POS_BYTE), static_cast<QWORD>(kSourceFrames * 4));
    TEvents events;
    events.Attach(h);
    std::vector<uint8_t> all, block(16384);
    for (auto end = TClock::now() + std::chrono::seconds(10); TClock::now() < end;) {
        const int32_t n = ChannelGetData(h, block.data(), 16384);
        if (n < 0) break;
        all.insert(all.end(), block.begin(), block.begin() + n);
        if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Read straight after the failing call, before another call can change the code. It also shows
    // that the loop ended at the end of the data and not at its 10 s limit.
    EXPECT_EQ(ErrorGetCode(), ERROR_ENDED);
    const HSTREAM file = StreamCreateFile(AudioFixtures().File("src.wav"), STREAM_DECODE);
    // Byte for byte: decoding over the network must neither lose, repeat nor alter anything
    // compared with opening the same file by its path.
    EXPECT_TRUE(all == DecodeAll(file));
    EXPECT_TRUE(events.Has(TChannelEvent::ceDownload, 0));
    EXPECT_EQ(ChannelIsActive(h), ACTIVE_STOPPED);
    StreamFree(file);
    StreamFree(h);
}

TEST_F(UrlStreams, AnIcyStreamIsEndlessCarriesItsTitlesAndSeesOurAgent) {
    TPeer icy;
    KESTROVA_REQUIRE_PEER(StartIcy(icy, {"--chunked", "--rate", "64000"}), "icy_server.py");
    SetConfigPtr(CONFIG_NET_AGENT, "Kestrova/0.1");
    const HSTREAM h = StreamCreateURL("http://127.0.0.1:" + std::to_string(icy.Port()) + "/stream", STREAM_DECODE);
    ASSERT_NE(h, 0u) << ErrorGetCode();
    // All bits set is the failure value of a length. An endless stream has none, and the reason
    // must be ERROR_NOTAVAIL.
    EXPECT_EQ(ChannelGetLength(h, POS_BYTE), ~QWORD{0});
    EXPECT_EQ(ErrorGetCode(), ERROR_NOTAVAIL);
    TChannelInfo info;
    ASSERT_TRUE(ChannelGetInfo(h, info));
    EXPECT_EQ(info.freq, 44100u);
    TEvents events;
    events.Attach(h);
    TSyncRecorder syncs;
    const HSYNC meta = ChannelSetSync(h, SYNC_META, 0, &TSyncRecorder::Proc, &syncs);
    ASSERT_NE(meta, 0u);
    std::vector<std::string> tags;
    // The order of the tests matters: ChannelGetTags fills tags, and only a list that is not empty
    // may be indexed. As a side effect the tags of the last successful query stay in the variable
    // for the check below.
    const auto hasSecond = [&] {
        return events.Has(TChannelEvent::ceMeta, 0) && ChannelGetTags(h, TAG_META, tags) && !tags.empty() &&
               tags[0].find("StreamTitle='Second';") != std::string::npos;
    };
    EXPECT_GT(ReadUntil(h, hasSecond), 0);
    // ReadUntil also returns when its time is up, so the condition is asked again. This call
    // refreshes tags as well.
    ASSERT_TRUE(hasSecond());
    // Exactly one entry: the second title replaces the first and is not added behind it.
    EXPECT_EQ(tags, std::vector<std::string>{"StreamTitle='Second';"});
    EXPECT_GE(syncs.CountOf(meta), 1u) << "SYNC_META with the second title at least (the first may come before the sync)";
    // The header is looked up in what the server process logged, so this checks what was really
    // sent and not just the stored setting.
    EXPECT_NE(ReadBytes(m_web.File("icy-headers.log")).find("User-Agent: Kestrova/0.1"), std::string::npos);
    StreamFree(h);
}

TEST_F(UrlStreams, AServerThatPausesStallsTheStreamThenItResumes) {
    TPeer icy;
    // The server sends at 8 times real time, except for one pause of 2 s after 0.5 s; the reader
    // takes about 4 times real time, so only the pause can drain the buffer.
    KESTROVA_REQUIRE_PEER(StartIcy(icy, {"--rate", "128000", "--pause-after", "0.5", "--pause-for", "2"}),
                          "icy_server.py");
    // Set before the stream is created. Less buffered audio than with the 5000 of ResetSettings
    // means that the pause empties the buffer sooner.
    SetConfig(CONFIG_NET_BUFFER, 1000);
    const HSTREAM h = StreamCreateURL("http://127.0.0.1:" + std::to_string(icy.Port()) + "/", STREAM_DECODE);
    ASSERT_NE(h, 0u) << ErrorGetCode();
    TEvents events;
    events.Attach(h);
    bool sawStalled = false;
    // 44100 frames a second times 0.04 s is 1764 frames, and at 4 bytes each that makes 7056
    // bytes. Taking 40 ms of audio every 10 ms gives the reader its fourfold speed.
    std::vector<uint8_t> slice(7056); // 40 ms, taken every 10 ms
    for (auto end = TClock::now() + std::chrono::seconds(15); TClock::now() < end;) {
        // A stalled stream may return 0 bytes but no error; a negative result here would mean that
        // the pause was taken for the end.
        ASSERT_GE(ChannelGetData(h, slice.data(), 7056), 0);
        // The stalled state passes, so it is sampled after each read and remembered once seen.
        sawStalled = sawStalled || ChannelIsActive(h) == ACTIVE_STALLED;
        // Data 1 is the resume. Stopping here leaves the recorded list at the first stall and its
        // resume.
        if (events.Has(TChannelEvent::ceStall, 1)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(sawStalled);
    std::vector<uint32_t> stalls;
    {
        std::lock_guard guard(events.lock); // not held across StreamFree, which waits for deliveries
        for (const auto& [event, data] : events.seen)
            if (event == TChannelEvent::ceStall) stalls.push_back(data);
    }
    EXPECT_EQ(stalls, (std::vector<uint32_t>{0, 1})); // one stall, the pause, then its resume
    EXPECT_EQ(ChannelIsActive(h), ACTIVE_PLAYING);
    StreamFree(h);
}

TEST_F(UrlStreams, AClosedConnectionEndsTheDownloadThenTheData) {
    TPeer icy;
    KESTROVA_REQUIRE_PEER(StartIcy(icy, {"--drop-after", "60000"}), "icy_server.py");
    const HSTREAM h = StreamCreateURL("http://127.0.0.1:" + std::to_string(icy.Port()) + "/", STREAM_DECODE);
    ASSERT_NE(h, 0u) << ErrorGetCode();
    TEvents events;
    events.Attach(h);
    TSyncRecorder syncs;
    // Both syncs report to one recorder, so that its list of calls shows their order relative to
    // each other.
    const HSYNC download = ChannelSetSync(h, SYNC_DOWNLOAD, 0, &TSyncRecorder::Proc, &syncs);
    const HSYNC ended = ChannelSetSync(h, SYNC_END, 0, &TSyncRecorder::Proc, &syncs);
    std::vector<uint8_t> block(4096);
    int64_t total = 0;
    int32_t n = 0;
    for (auto end = TClock::now() + std::chrono::seconds(10); TClock::now() < end;) {
        // n is declared outside the loop so that its last value can be checked: -1 means the data
        // ended, 0 or more that the 10 s ran out.
        if ((n = ChannelGetData(h, block.data(), 4096)) < 0) break;
        total += n;
        if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(n, -1);
    EXPECT_EQ(ErrorGetCode(), ERROR_ENDED);
    EXPECT_TRUE(events.Has(TChannelEvent::ceDownload, 0));
    // At 44100 Hz and 4 bytes a frame, 3.7 s are about 650000 bytes. The bound of 100000 is under
    // 0.6 s, which leaves ample room for what the decoder drops at the cut.
    EXPECT_GT(total, 100000); // 60000 bytes of 128 kbit/s MP3 are about 3.7 s of audio
    // There is no further wait: both procedures must have been called by the time the read has
    // reported the end.
    const auto calls = syncs.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].sync, download) << "the end of the download comes before the end of the data";
    EXPECT_EQ(calls[1].sync, ended);
    StreamFree(h);
}

// A played stream's events are told when heard: the next render raises them, one output
// latency before they reach the procedure.
TEST_F(UrlStreams, APlayedStreamsEndOfDownloadIsToldWhenHeard) {
    // 4410 frames are 0.1 s at 44100 Hz.
    constexpr uint32_t kLatency = 4410;
    TPeer icy;
    KESTROVA_REQUIRE_PEER(StartIcy(icy, {"--drop-after", "60000"}), "icy_server.py");
    // This output advances only when the test calls Render, so the moment a sync is heard can be
    // checked to the frame. Format and latency are set before it becomes the current output and
    // before the stream is created.
    auto output = std::make_shared<TOfflineOutput>();
    ASSERT_TRUE(output->Open(44100, 2));
    output->SetLatencyFrames(kLatency);
    SetCurrentOutput(output);
    const HSTREAM h = StreamCreateURL("http://127.0.0.1:" + std::to_string(icy.Port()) + "/", 0);
    ASSERT_NE(h, 0u) << ErrorGetCode();
    TSyncRecorder syncs;
    const HSYNC download = ChannelSetSync(h, SYNC_DOWNLOAD, 0, &TSyncRecorder::Proc, &syncs);
    TEvents events; // after the sync, so that the sync has its event once this sees it
    events.Attach(h);
    ASSERT_TRUE(ChannelPlay(h, false));
    // Nothing is read or rendered here: the download has to reach its end on its own. The event
    // handler is told at that point, while the sync still has to wait for the output.
    for (auto end = TClock::now() + std::chrono::seconds(10); TClock::now() < end;) {
        if (events.Has(TChannelEvent::ceDownload, 0)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(events.Has(TChannelEvent::ceDownload, 0));
    EXPECT_EQ(syncs.CountOf(download), 0u) << "nothing of the stream was rendered yet";
    // Raised at output frame 0, the sync is due at frame 4410. This render covers frames 0 to 4409
    // and stops just short of it; the next single frame reaches it.
    output->Render(kLatency);
    EXPECT_EQ(syncs.CountOf(download), 0u) << "raised by the first render, heard one latency later";
    output->Render(1);
    const auto calls = syncs.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].sync, download);
    EXPECT_NE(calls[0].thread, std::this_thread::get_id()) << "on the sync-dispatch thread";
    StreamFree(h);
    // The current output is shared by the whole process, so it is taken away again after the
    // stream that played through it is gone.
    SetCurrentOutput(nullptr);
}

TEST_F(UrlStreams, APlsAnswerIsFollowedToTheRadioServer) {
    TPeer icy;
    KESTROVA_REQUIRE_PEER(StartIcy(icy, {"--rate", "64000"}), "icy_server.py");
    // The radio server has to run first, because its port is written into the playlist.
    WriteBytes(m_web.File("radio.pls"), "[playlist]\nNumberOfEntries=1\nFile1=http://127.0.0.1:" +
                                               std::to_string(icy.Port()) + "/live\nTitle1=Radio\n");
    KESTROVA_REQUIRE_PEER(StartWebServer(), "python3 -m http.server");
    const HSTREAM h = StreamCreateURL(WebURL("radio.pls"), STREAM_DECODE);
    ASSERT_NE(h, 0u) << ErrorGetCode();
    // A missing length shows that the handle belongs to the radio stream behind the playlist and
    // not to the short text file.
    EXPECT_EQ(ChannelGetLength(h, POS_BYTE), ~QWORD{0});
    // The condition is never true, so this reads for one second and asks only that some audio
    // arrived.
    EXPECT_GT(ReadUntil(h, [] { return false; }, 1), 0);
    StreamFree(h);
}

TEST_F(UrlStreams, NothingListeningFailsAtOnceWithNoConnection) {
    const auto start = TClock::now();
    EXPECT_EQ(StreamCreateURL("http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/", STREAM_DECODE), 0u);
    // A refused connection has its own code, distinct from the ERROR_TIMEOUT of a server that
    // stays silent.
    EXPECT_EQ(ErrorGetCode(), ERROR_NONET);
    EXPECT_LT(TClock::now() - start, std::chrono::seconds(3)); // well before the 5 s connect time-out
}

TEST_F(UrlStreams, AServerThatNeverAnswersTimesOutAfterTheReadTimeout) {
    TPeer icy;
    KESTROVA_REQUIRE_PEER(StartIcy(icy, {"--no-answer"}), "icy_server.py");
    SetConfig(CONFIG_NET_READTIMEOUT, 300);
    const auto start = TClock::now();
    EXPECT_EQ(StreamCreateURL("http://127.0.0.1:" + std::to_string(icy.Port()) + "/", STREAM_DECODE), 0u);
    // Taken before the checks so that they do not add to the measured time.
    const auto elapsed = TClock::now() - start;
    EXPECT_EQ(ErrorGetCode(), ERROR_TIMEOUT);
    // The lower bound shows that the 300 ms were really waited for; the upper one that the read
    // timeout, and not some longer limit, ended the call.
    EXPECT_GE(elapsed, std::chrono::milliseconds(300));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST_F(UrlStreams, OnlyHttpAndHttpsAreOpened) {
    // A FIFO blocks whoever opens it for reading: a refusal that touched it would hang here.
    const std::string fifo = m_web.File("a.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // An ordinary, playable file: the later attempt to open its address as a path cannot fail just
    // because the file is missing or damaged.
    std::filesystem::copy_file(AudioFixtures().File("src.wav"), m_web.File("b.wav"));
    // These lists come over HTTP, which is allowed, but name a local file. The rule has to hold
    // for the addresses inside a playlist too, in each of the three formats.
    WriteBytes(m_web.File("list.m3u"), "#EXTM3U\nfile://" + fifo + "\n");
    WriteBytes(m_web.File("list.pls"), "[playlist]\nFile1=file://" + fifo + "\n");
    WriteBytes(m_web.File("live.m3u8"),
                  "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nfile://" + fifo +
                      "\n#EXT-X-ENDLIST\n");
    KESTROVA_REQUIRE_PEER(StartWebServer(), "python3 -m http.server");
    // The first five are given directly. concat, subfile, data and pipe are FFmpeg protocol
    // prefixes that reach local files, inline data or standard input without an http address.
    const std::vector<std::string> refused{
        "file://" + fifo,
        "concat:" + fifo + "|" + fifo,
        "subfile,,start,0,end,100,,:" + fifo,
        "data:audio/wav;base64,UklGRg==",
        "pipe:0",
        WebURL("list.m3u"),
        WebURL("list.pls"),
        WebURL("live.m3u8"),
    };
    for (const std::string& url : refused) {
        EXPECT_EQ(StreamCreateURL(url, STREAM_DECODE), 0u) << url;
        EXPECT_EQ(ErrorGetCode(), ERROR_FILEOPEN) << url;
    }
    // StreamCreateFile takes paths only, so even an http address that the server could answer must
    // be refused.
    EXPECT_EQ(StreamCreateFile(WebURL("b.wav"), STREAM_DECODE), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_FILEOPEN);
    // http.server logs the path of each request it answers, so a name that is missing from the log
    // was never asked for.
    EXPECT_EQ(ReadBytes(m_web.File("server.log")).find("b.wav"), std::string::npos) << "a path open reached the server";
}

TEST_F(UrlStreams, HttpsIsVerifiedAgainstTheConfiguredAuthority) {
    KESTROVA_REQUIRE_TOOLS("openssl");
    const std::string cert = m_web.File("cert.pem"), key = m_web.File("key.pem");
    // The certificate is self-signed and can thus serve as its own authority further down. The
    // address is an IP, so it needs the matching IP entry in subjectAltName. With -nodes the key
    // is stored without a passphrase, so nothing has to ask for one.
    ASSERT_EQ(RunTool({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                       "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}),
              0);
    TPeer icy;
    KESTROVA_REQUIRE_PEER(StartIcy(icy, {"--rate", "64000", "--cert", cert, "--key", key}), "icy_server.py over TLS");
    const std::string url = "https://127.0.0.1:" + std::to_string(icy.Port()) + "/";
    // This attempt must come before CONFIG_NET_CAFILE is set: nothing vouches for the certificate
    // yet, so the stream must not open. Which error code results is left open.
    EXPECT_EQ(StreamCreateURL(url, STREAM_DECODE), 0u);
    EXPECT_NE(ErrorGetCode(), 0);
    SetConfigPtr(CONFIG_NET_CAFILE, cert);
    const HSTREAM h = StreamCreateURL(url, STREAM_DECODE);
    ASSERT_NE(h, 0u) << ErrorGetCode();
    // Reading shows that audio really comes through the TLS connection, beyond a successful
    // handshake.
    EXPECT_GT(ReadUntil(h, [] { return false; }, 1), 0);
    StreamFree(h);
}

} // namespace
} // namespace kestrova::test
