// The internal server connection on the real clock: a 1 kHz tone in region 0 of the streaming
// encoder (its local output the silent device), encoded by lame or oggenc and served by the
// built-in stream server on a free loopback port to curl and to listeners of the test's own
// (plain sockets, so the test sees each byte's arrival); ffprobe and ffmpeg read what arrived.

#include "audio/streaming/internal_server_encoder_connection.h"
#include "audio_test_support.h"
#include "core/format.h"
#include "core/ini_file_configuration.h"
#include "core/interface_cast.h"
#include "graph_test_support.h"
#include "sound/encode/server.h"
#include "sound/mixer.h"
#include "sound/sound.h"
#include "real_clock_encoder_fixture.h"
#include "support/loopback_port.h"
#include "support/test_files.h"
#include "support/tone_analysis.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace kestrova::test {
namespace {

using TServerTestClock = std::chrono::steady_clock;


// What a program prints.
std::string ServerTestRun(const std::string& command) { return RunTool(command).output; }

// A listener of the test's own: connects, asks for "/", keeps the answer's head and body, and
// the body's length at every moment (read by the test from any thread).
class TServerTestListener {
public:
    // receiveBuffer > 0: the socket's receive buffer, and nothing is ever read (a stalled client).
    explicit TServerTestListener(int port, int receiveBuffer = 0) : m_stalled(receiveBuffer > 0) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Set before connecting, because the receive window the client offers is settled with the
        // connection. A small buffer fills soon, and the server's sends then have nowhere to go.
        if (receiveBuffer > 0) ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        // MSG_NOSIGNAL turns a connection already closed by the server into an error code instead
        // of a SIGPIPE, which would end the whole test program.
        if (m_connected) ::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL);
        // A stalled client gets no reader, so what the server sends stays in the socket buffers.
        // If the connection failed, the reader's first recv fails too and Ended() soon becomes
        // true.
        if (!m_stalled) m_thread = std::thread([this] { Read(); });
    }
    // The reader may be blocked in recv, where it cannot see m_stop; the shutdown wakes it. The
    // descriptor is closed after the join, so its number cannot be given to another socket while
    // the thread still uses it.
    ~TServerTestListener() {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        ::close(m_fd);
    }
    bool Connected() const { return m_connected; }
    // True once the reader has left its loop, be it through a close by the server, an error or the
    // destructor. A stalled listener has no reader and stays at false; ClosedByServer() is the
    // question to ask there.
    bool Ended() const { return m_ended.load(); }
    size_t BodyBytes() {
        std::lock_guard guard(m_lock);
        return m_body.size();
    }
    // Empty until the blank line that ends the head has arrived.
    std::string Head() {
        std::lock_guard guard(m_lock);
        return m_head;
    }
    // A copy, so the caller can search it while the reader goes on appending.
    std::string Body() {
        std::lock_guard guard(m_lock);
        return m_body;
    }
    // The longest time between two arrivals of body bytes, once the body began.
    double LongestGapSeconds() {
        // Arrivals at 0, 0.2 and 0.9 seconds give 0.7. The time since the last arrival is not part
        // of it, so the tests also check Ended().
        std::lock_guard guard(m_lock);
        return m_longestGap;
    }
    // A stalled client: has the server closed the connection? Reads what is there to find out.
    bool ClosedByServer() {
        char buffer[65536];
        while (true) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            // Zero comes after the remaining bytes have been read and means an orderly close, so
            // the loop first works through what had piled up.
            if (n == 0) return true;
            // Nothing to read at the moment, or an interrupted call, says nothing about a close,
            // so the caller asks again. Other errors, such as a reset connection, count as closed.
            if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
        }
    }

private:
    void Read() {
        char buffer[16384];
        // Collects the answer until its head is complete, since the head may arrive in several
        // pieces.
        std::string pending;
        bool inBody = false;
        auto last = TServerTestClock::now();
        while (!m_stop) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            // Taken before the lock, so waiting for a test thread that is copying the body does
            // not count as a gap.
            const auto now = TServerTestClock::now();
            std::lock_guard guard(m_lock);
            if (!inBody) {
                pending.append(buffer, static_cast<size_t>(n));
                // The head keeps its blank line, and whatever follows in the same piece is the
                // start of the body: after "\r\n\r\nABC" the body begins with "ABC". The gaps are
                // counted from this arrival on.
                const size_t end = pending.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                m_head = pending.substr(0, end + 4);
                m_body = pending.substr(end + 4);
                inBody = true;
                last = now;
                continue;
            }
            m_longestGap = std::max(m_longestGap, std::chrono::duration<double>(now - last).count());
            last = now;
            m_body.append(buffer, static_cast<size_t>(n));
        }
        // Set after the last append, so whoever sees Ended() finds the body complete.
        m_ended = true;
    }

    int m_fd = -1;
    const bool m_stalled;
    bool m_connected = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    // Guards m_head, m_body and m_longestGap, which the reader writes and the tests read. The two
    // flags are atomic and need no lock.
    std::mutex m_lock;
    std::string m_head;
    std::string m_body;
    double m_longestGap = 0;
    std::thread m_thread;
};

// Runs the server connection inside a real encoder on the real clock. Tests start the encoder, add
// connections through AddServer and judge them from the client's side, by the sound library's
// listener count and by the log.
class InternalServerTest : public TRealClockEncoderFixture {
protected:
    void TearDown() override {
        // The test's own references go before the base class takes down the encoder and the
        // instance.
        connections.clear();
        TRealClockEncoderFixture::TearDown();
    }

    void StartEncoder() { TRealClockEncoderFixture::StartEncoder("server_tone.wav"); }

    // Port, format and options are set before the connection joins the encoder's list, because
    // joining starts it: the tests read its state straight after this call, without waiting.
    TRef<TInternalServerEncoderConnection> AddServer(int port, TBassStreamingFormat format = sfMP3,
                                                     const std::string& options = "") {
        auto connection = New<TInternalServerEncoderConnection>(Inst());
        connection->SetPort(port);
        connection->SetAudioFormat(format);
        connection->SetEncoderOptions(options);
        connections.push_back(connection);
        encoder->GetConnections()->Add(TRef<IInterface>(static_cast<IEncoderConnection*>(connection.get())));
        return connection;
    }
    std::vector<std::string> Log(const std::string& prefix, TLogCategory category) {
        return LoggedLines(*instance, prefix, category);
    }
    std::string Save(const std::string& name, const std::string& bytes) {
        const std::string path = folder.File(name);
        // The unnamed stream is destroyed at the end of the statement, so the file is written and
        // closed before its path goes to ffprobe or ffmpeg.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // ffprobe's words for the stream of a file.
    std::string Probe(const std::string& path) {
        // Prints one key=value line per field without section marks. Error messages are merged
        // into the text, so a failed comparison shows ffprobe's reason.
        return ServerTestRun("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of default=nw=1 '" +
                             path + "' 2>&1");
    }
    // The file decoded to 16-bit stereo at 44100 Hz.
    std::vector<int16_t> Decode(const std::string& path) {
        const std::string raw = path + ".raw";
        // The output is headerless: left and right samples in turn, two bytes each. If nothing can
        // be decoded the result is empty, and the callers' checks on its size fail.
        ServerTestRun("ffmpeg -v quiet -y -i '" + path + "' -f s16le -ac 2 -ar 44100 '" + raw + "' 2>&1");
        std::ifstream in(raw, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> samples(bytes.size() / 2);
        // Copying the bytes avoids reading them through a pointer of another type. The check keeps
        // memcpy from being given the null pointer an empty vector may hold.
        if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }
    // 10 ms windows (of the left channel) without any sample above 1 % of full scale, leaving
    // out the decoder's first and last 50 ms.
    static int SilentWindows(const std::vector<int16_t>& samples) {
        const size_t frames = samples.size() / 2;
        int silent = 0;
        // At 44100 Hz, 441 frames are 10 ms and 2205 are 50 ms. The limit is written as a sum
        // because the sizes are unsigned and a subtraction would wrap on short input; below 4851
        // frames there is no window and the result is 0.
        for (size_t start = 2205; start + 441 + 2205 <= frames; start += 441) {
            int16_t peak = 0;
            for (size_t f = start; f < start + 441; ++f)
                peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(samples[f * 2])));
            // 1 % of 32768 is about 328. A window holds ten periods of the 1 kHz tone, so it stays
            // below this only where the sound is missing.
            if (peak < 328) ++silent;
        }
        return silent;
    }

    std::vector<TRef<TInternalServerEncoderConnection>> connections;
};

TEST_F(InternalServerTest, IdentityAndContentTypes) {
    StartEncoder();
    auto connection = AddServer(UnusedLoopbackPort());
    EXPECT_EQ(TInternalServerEncoderConnection::GetClassID(), "Internal Server");
    EXPECT_EQ(connection->GetCaption(), "Integrated Streaming Server");
    EXPECT_TRUE(Supports<IInternalServerEncoderConnection>(TRef<IInterface>(static_cast<IEncoderConnection*>(connection.get()))));
    // The content type follows from the format alone; a custom encoder's output is unknown, so it
    // goes out as plain bytes. No tools are required because the connection's state is not looked
    // at.
    const std::pair<TBassStreamingFormat, const char*> cases[] = {
        {sfMP3, "audio/mpeg"}, {sfOggVorbis, "application/ogg"}, {sfCustom, "application/octet-stream"}};
    for (const auto& [format, content] : cases) {
        connection->SetAudioFormat(format);
        EXPECT_EQ(connection->GetServerContentType(), content);
    }
}

TEST_F(InternalServerTest, ServesMp3ThatDecodesToTheTone) {
    KESTROVA_REQUIRE_TOOLS("lame", "curl", "ffprobe", "ffmpeg");
    StartEncoder();
    const int port = UnusedLoopbackPort();
    auto connection = AddServer(port);
    EXPECT_EQ(connection->GetState(), ecsConnected);
    const std::string capture = folder.File("server_capture.mp3");
    // The stream has no end, so curl stops at its limit of 4 seconds and its exit code is not
    // looked at. The headers go to standard output and so into head, the body goes to the file.
    const std::string head = ServerTestRun(Format("curl -s -m 4 -D - -o '%s' http://127.0.0.1:%d/", capture, port));
    EXPECT_NE(head.find("HTTP/1.1 200"), std::string::npos) << head;
    EXPECT_NE(head.find("Content-Type: audio/mpeg"), std::string::npos) << head;
    // A live stream has no length to announce, and without chunks the captured body is plain MP3
    // that can be given to ffprobe as it is.
    EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;
    EXPECT_EQ(head.find("chunked"), std::string::npos) << head;
    EXPECT_EQ(Probe(capture), "codec_name=mp3\nsample_rate=44100\nchannels=2\n");
    const std::vector<int16_t> samples = Decode(capture);
    // Samples of both channels are counted, so 2 * 44100 is one second.
    ASSERT_GT(samples.size(), 2u * 44100);
    const TToneMeasure tone = MeasureTone(samples, 2, 44100);
    EXPECT_NEAR(tone.frequency, 1000.0, 2.0);
    EXPECT_GT(tone.peak, 0.4 * 32768);
    // Curl had exited before the count is read, so its place must be free again.
    EXPECT_EQ(sound::Encode_ServerListenerCount(connection->GetEncoderHandle()), 0) << "curl has left";
    EXPECT_EQ(connection->GetListeners(), 0);
}

TEST_F(InternalServerTest, ALateOggListenerGetsTheHeadersFirst) {
    KESTROVA_REQUIRE_TOOLS("oggenc", "ffprobe", "ffmpeg");
    StartEncoder();
    const int port = UnusedLoopbackPort();
    auto connection = AddServer(port, sfOggVorbis);
    ASSERT_EQ(connection->GetState(), ecsConnected);
    // Three seconds in: the header pages have long left the burst.
    const auto due = TServerTestClock::now() + std::chrono::seconds(3);
    WaitUntil([&] { return TServerTestClock::now() >= due; }, 10000);
    TServerTestListener listener(port);
    // Enough bytes for the header pages and more than a second of sound.
    ASSERT_TRUE(WaitUntil([&] { return listener.BodyBytes() >= 40000; }, 20000))
        << listener.Head() << listener.BodyBytes();
    EXPECT_NE(listener.Head().find("Content-Type: application/ogg"), std::string::npos);
    const std::string path = Save("server_late.ogg", listener.Body());
    // A Vorbis decoder needs the stream's header packets before any sound. Had this listener
    // received just the current pages, ffprobe could not name codec, rate and channels.
    EXPECT_EQ(Probe(path), "codec_name=vorbis\nsample_rate=44100\nchannels=2\n");
    const std::vector<int16_t> samples = Decode(path);
    EXPECT_GE(samples.size(), 2u * 44100) << "at least a second decodes";
    EXPECT_NEAR(MeasureTone(samples, 2, 44100).frequency, 1000.0, 2.0);
}

TEST_F(InternalServerTest, ALateListenerGetsTheBurstAndAStalledOneIsDropped) {
    KESTROVA_REQUIRE_TOOLS("lame", "ffmpeg");
    StartEncoder();
    const int port = UnusedLoopbackPort();
    auto connection = AddServer(port);
    ASSERT_EQ(connection->GetState(), ecsConnected);
    const sound::HENCODE handle = connection->GetEncoderHandle();
    TServerTestListener first(port);
    ASSERT_TRUE(WaitUntil([&] { return first.BodyBytes() >= 20000; }, 20000));
    // Taken before the second listener connects, as the mark against which the age of its first
    // bytes is measured.
    const size_t firstAtJoin = first.BodyBytes();
    TServerTestListener second(port);
    ASSERT_TRUE(WaitUntil([&] { return second.BodyBytes() >= 256; }, 20000));
    // Where the later listener's first bytes stand in the first one's stream.
    const std::string start = second.Body().substr(0, 256);
    ASSERT_TRUE(WaitUntil([&] { return first.Body().find(start) != std::string::npos; }, 20000));
    const size_t offset = first.Body().find(start);
    // With 20000 bytes at the time of joining, the later listener's start must lie between 16000
    // and 19999 in the first one's stream: at most 4000 bytes back, yet before the mark. At 20000
    // or beyond it would have received new data and no burst.
    EXPECT_LE(firstAtJoin, offset + TInternalServerEncoderConnection::kServerBurstBytes)
        << "the burst is at most 4000 bytes old";
    EXPECT_GT(firstAtJoin, offset) << "it got a burst at all";

    // A client that never reads, with a small receive buffer.
    TServerTestListener stalled(port, 4096);
    // The stalled client has to be counted in first; otherwise the wait for 2 below would be met
    // before it had joined.
    ASSERT_TRUE(WaitUntil([&] { return sound::Encode_ServerListenerCount(handle) == 3; }, 20000));
    // Count and time are taken while the stalled client is still connected, so the rate below
    // covers the whole time the server put up with it.
    const size_t firstBefore = first.BodyBytes();
    const auto before = TServerTestClock::now();
    ASSERT_TRUE(WaitUntil([&] { return sound::Encode_ServerListenerCount(handle) == 2; }, 30000))
        << "the stalled client is dropped";
    EXPECT_TRUE(WaitUntil([&] { return stalled.ClosedByServer(); }, 10000));
    // Two more seconds for the others, then their pace over the whole time.
    const auto due = TServerTestClock::now() + std::chrono::seconds(2);
    WaitUntil([&] { return TServerTestClock::now() >= due; }, 10000);
    const double seconds = std::chrono::duration<double>(TServerTestClock::now() - before).count();
    const double rate = static_cast<double>(first.BodyBytes() - firstBefore) / seconds;
    // 128 kbit/s are 16000 bytes per second, so at least 14400 must have arrived. A server that
    // waited for the stalled client would hold up the encoder and fall short.
    EXPECT_GT(rate, 0.9 * 16000) << "128 kbit/s kept flowing: the encoder never stalled";
    EXPECT_LT(first.LongestGapSeconds(), 1.0);
    EXPECT_LT(second.LongestGapSeconds(), 1.0);
    EXPECT_FALSE(first.Ended());
    EXPECT_FALSE(second.Ended());
    for (auto* listener : {&first, &second}) {
        // The listener's address in the name gives each of the two captures its own file.
        const std::string path = Save(Format("server_pair%p.mp3", static_cast<void*>(listener)), listener->Body());
        const std::vector<int16_t> samples = Decode(path);
        // More than two seconds of stereo, so the check for silent windows has something to look
        // at.
        EXPECT_GT(samples.size(), 2u * 44100 * 2);
        EXPECT_EQ(SilentWindows(samples), 0) << "no silent 10 ms window";
    }
    // Two clients are still connected here, and the connection is nevertheless expected to report
    // 0; the library's count is the one that follows them.
    EXPECT_EQ(connection->GetListeners(), 0);
}

TEST_F(InternalServerTest, TheHundredAndFirstListenerIsTurnedAway) {
    KESTROVA_REQUIRE_TOOLS("lame", "curl");
    StartEncoder();
    const int port = UnusedLoopbackPort();
    auto connection = AddServer(port);
    ASSERT_EQ(connection->GetState(), ecsConnected);
    const sound::HENCODE handle = connection->GetEncoderHandle();
    // Held by pointer because a listener cannot be moved: it owns a mutex, and its thread works on
    // its address.
    std::vector<std::unique_ptr<TServerTestListener>> listeners;
    for (int i = 0; i < sound::kInternalServerMaxListeners; ++i)
        listeners.push_back(std::make_unique<TServerTestListener>(port));
    // All places must be taken before curl asks, or it would be served instead of refused.
    ASSERT_TRUE(WaitUntil([&] { return sound::Encode_ServerListenerCount(handle) == sound::kInternalServerMaxListeners; },
                          30000));
    // The doubled percent sign leaves a single one for curl, which then prints just the status
    // code. The limit of 10 seconds ends the call should the server start streaming.
    EXPECT_EQ(ServerTestRun(Format("curl -s -m 10 -o /dev/null -w '%%{http_code}' http://127.0.0.1:%d/", port)), "503");
    EXPECT_EQ(connection->GetListeners(), 0);
    EXPECT_EQ(encoder->GetListeners(), 0);
    // One leaves: the next one is served.
    listeners.pop_back();
    ASSERT_TRUE(WaitUntil([&] { return sound::Encode_ServerListenerCount(handle) < sound::kInternalServerMaxListeners; },
                          30000));
    TServerTestListener late(port);
    EXPECT_TRUE(WaitUntil([&] { return late.BodyBytes() > 1000; }, 20000));
    EXPECT_EQ(connection->GetListeners(), 0);
}

TEST_F(InternalServerTest, ASecondServerOnThePortFailsAndTheFirstServesOn) {
    KESTROVA_REQUIRE_TOOLS("lame");
    StartEncoder();
    const int port = UnusedLoopbackPort();
    auto first = AddServer(port);
    ASSERT_EQ(first->GetState(), ecsConnected);
    // Counted with the first server's encoder running, so an equal count later shows that the
    // failed connection left no encoder behind.
    const size_t programs = sound::Encode_Count();
    auto second = AddServer(port);
    EXPECT_EQ(second->GetState(), ecsError);
    // One line and no more, under the library's function name and with its error number.
    EXPECT_EQ(Log("BASS_Encode_ServerInit", lcError),
              std::vector<std::string>{"BASS_Encode_ServerInit: already initialized/paused/whatever (BASS error 14)"});
    EXPECT_EQ(Log("Stream server on port", lcDebug).size(), 1u) << "the system's reason at debug level";
    EXPECT_EQ(sound::Encode_Count(), programs) << "the second encoder was stopped";
    // The failed attempt must not have disturbed the first server, so a new client on the same
    // port is served by it.
    TServerTestListener listener(port);
    EXPECT_TRUE(WaitUntil([&] { return listener.BodyBytes() > 8000; }, 20000));
    EXPECT_EQ(first->GetState(), ecsConnected);
}

TEST_F(InternalServerTest, AMissingCustomEncoderIsNamed) {
    StartEncoder();
    auto connection = AddServer(UnusedLoopbackPort(), sfCustom, "kestrova-no-such-encoder -");
    EXPECT_EQ(connection->GetState(), ecsError);
    // The message quotes the whole command line and then names its first word, the program, as the
    // one that may be missing.
    EXPECT_EQ(Log("Error starting", lcError),
              std::vector<std::string>{
                  "Error starting encoding process \"kestrova-no-such-encoder -\": kestrova-no-such-encoder missing?"});
    EXPECT_EQ(connection->GetEncoderHandle(), 0u);
}

TEST_F(InternalServerTest, DeactivatingClosesTheListenersAndReapsTheProgram) {
    KESTROVA_REQUIRE_TOOLS("lame");
    // The children that exist before the encoder starts, so that the new one can be picked out by
    // comparison below.
    const std::set<pid_t> before = StreamingTestChildren();
    StartEncoder();
    const int port = UnusedLoopbackPort();
    auto connection = AddServer(port);
    ASSERT_EQ(connection->GetState(), ecsConnected);
    std::set<pid_t> started;
    for (pid_t pid : StreamingTestChildren())
        if (!before.count(pid)) started.insert(pid);
    // With exactly one new child there is no doubt which process must be gone later.
    ASSERT_EQ(started.size(), 1u) << "one lame";
    const pid_t lame = *started.begin();
    TServerTestListener listener(port);
    ASSERT_TRUE(WaitUntil([&] { return listener.BodyBytes() > 4000; }, 20000));
    connection->SetActive(false);
    EXPECT_EQ(connection->GetState(), ecsDisconnected);
    EXPECT_TRUE(WaitUntil([&] { return listener.Ended(); }, 10000)) << "the listener's connection was closed";
    // An ended child keeps its entry in /proc until its parent has waited for it, so a missing
    // entry shows that it was reaped and not merely stopped.
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(lame))) << "the program was reaped";
    EXPECT_EQ(connection->GetEncoderHandle(), 0u);
    // Active again: served again, on the same port.
    connection->SetActive(true);
    EXPECT_EQ(connection->GetState(), ecsConnected);
    // A new client is needed because the first one's connection ended with the deactivation.
    TServerTestListener again(port);
    EXPECT_TRUE(WaitUntil([&] { return again.BodyBytes() > 4000; }, 20000));
}

} // namespace
} // namespace kestrova::test
