// Casting in the sound layer against stand-in servers on 127.0.0.1 that speak the server side of
// the Icecast (HTTP PUT) and Shoutcast (ICY) source logins: what goes over the wire, how each
// answer maps to an error, titles through the admin pages, and a server that goes away.

#include "core/base64.h"
#include "sound/encode/cast.h"
#include "sound/encode/encode.h"
#include "sound/sound.h"
#include "sound_test_support.h"
#include "support/cast_stub_server.h"
#include "support/loopback_port.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kestrova::test {
namespace {

using namespace kestrova::sound;

// Runs an encoder's cast from the login to the bytes on the wire. The fixture puts an encoder
// program on a generated signal, a test starts a stub server with a scripted answer and logs in to
// it, and the checks look at what the server received or at the last error code. Samples move when
// Feed pulls them from the source: they go through the program, and its output goes on to the
// server. Tests that log in once per case rebuild the fixture between cases, so that a case starts
// with a fresh encoder.
float CastTestSignal(int64_t frame, uint32_t channel, double) {
    // A ramp of 200 frames from -0.25 to 0.2475, inverted on the second channel so that the two
    // channels differ.
    return static_cast<float>((frame % 200) - 100) / 400.0f * (channel == 0 ? 1.0f : -1.0f);
}

// An encoder program that writes its own first bytes, then echoes its input: what reaches the
// server is "HEAD" and the samples.
TEncodeCommand CastTestEcho() {
    TEncodeCommand command;
    // With exec, cat takes the place of the shell, so the process that was started is itself the
    // one reading the samples.
    command.arguments = {"sh", "-c", "printf HEAD; exec cat"};
    command.text = "sh -c 'printf HEAD; exec cat'";
    return command;
}

// The answer of a server to the login, once the login (request or password line) is complete.
TCastStubServer::TAnswer CastLoginAnswer(std::string answer, bool close = false, const std::string& until = "\r\n\r\n") {
    // The answer and the end mark are captured by value because the closure outlives this call.
    return [answer = std::move(answer), close, until](TCastStubServer::TConnection& c) -> std::string {
        // The received text keeps growing and still contains the end mark once audio follows, so
        // without the count of answers the login would be answered again. An empty result sends
        // nothing for now.
        if (c.answered > 0 || c.received.find(until) == std::string::npos) return {};
        c.close = close;
        return answer;
    };
}

// The header lines of a request (up to the blank line).
std::vector<std::string> CastRequestLines(const std::string& received) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = received.find("\r\n", start);
        // An empty line ends the header, so audio after it is not split into lines. From "A", "B"
        // and an empty line, A is taken at 0 and B at 3, and at 6 the line end is found right at
        // the start, which stops the loop. A last line without its line end is left out.
        if (end == std::string::npos || end == start) break;
        lines.push_back(received.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// SetUp and TearDown are also called by hand in tests that go through several cases. A TearDown by
// hand has to be followed by SetUp, because the framework runs TearDown once more at the end.
class CastTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldTimeout = GetConfig(CONFIG_NET_TIMEOUT);
        // Short enough that a login without an answer fails soon; some tests lower it further.
        // TearDown puts the old value back for the tests that follow.
        SetConfig(CONFIG_NET_TIMEOUT, 1500);
        m_source = std::make_unique<TSignalStream>(44100, 2, 60 * 44100, &CastTestSignal);
        // NOHEAD keeps a WAV header out of the program's input, so samples come directly after
        // HEAD. FP_16BIT turns the float samples into 16 bit ones, which halves the bytes.
        m_encoder = Encode_Start(m_source->Handle(), CastTestEcho(), ENCODE_NOHEAD | ENCODE_FP_16BIT, nullptr, nullptr);
        ASSERT_NE(m_encoder, 0u);
    }
    void TearDown() override {
        // The encoder sits on the source's channel and is stopped before the source goes. Zero
        // means there is none, or that the test has stopped it itself.
        if (m_encoder != 0) Encode_Stop(m_encoder);
        m_source.reset();
        SetConfig(CONFIG_NET_TIMEOUT, m_oldTimeout);
    }
    // Feeds the program a tenth of a second of samples.
    void Feed() {
        // 4410 frames of two float channels are 35280 bytes, which reach the program as 17640
        // bytes of 16 bit samples.
        std::vector<uint8_t> block(4410 * 2 * 4);
        ChannelGetData(m_source->Handle(), block.data(), static_cast<uint32_t>(block.size()));
    }
    // The server text picks the protocol: with a mount such as "/live" it is an Icecast login,
    // without one it is Shoutcast, where ",2" may name the stream.
    bool Cast(const std::string& server, const std::string& content = "audio/mpeg", const std::string& name = "N",
              const std::string& headers = "icy-aim:a\r\nicy-irc:i\r\nicy-icq:q\r\n") {
        return Encode_CastInit(m_encoder, server, "pw", content, name, "http://u", "Rock", "Desc", headers, 128, true);
    }
    static std::string Local(int port, const std::string& rest = "") { return "127.0.0.1:" + std::to_string(port) + rest; }

    std::unique_ptr<TSignalStream> m_source;
    HENCODE m_encoder = 0;
    uint32_t m_oldTimeout = 0;
};

TEST_F(CastTest, CleanTextDropsControlsAndCutsAtACharacter) {
    struct TCase {
        std::string in;
        size_t max;
        std::string out;
    };
    // The limit counts bytes, not characters: in the fourth case 3 bytes would cut the second
    // two-byte letter in half, so one letter remains. In the third case the control character
    // takes two bytes in UTF-8, and both are dropped.
    const TCase cases[] = {
        {"Artist - Titel \xC3\xA4", std::string::npos, "Artist - Titel \xC3\xA4"},
        {"a\r\nX-Evil: 1\tb\x7F", std::string::npos, "aX-Evil: 1b"},
        {"c1\xC2\x85here", std::string::npos, "c1here"},
        {"\xC3\xA4\xC3\xA4", 3, "\xC3\xA4"},
        {"abcdef", 4, "abcd"},
        {"", 4, ""},
    };
    for (const TCase& c : cases) EXPECT_EQ(CastCleanText(c.in, c.max), c.out) << c.in;
}

TEST_F(CastTest, ServerTextsWithoutHostAndPortAreRefused) {
    // Port 65535 is refused here because a Shoutcast login uses the port above, which would be
    // 65536. A blank or line break in the mount would break up the request line.
    for (const std::string server : {"", "host", "host:", ":80", "h:99999", "h:8o", "h:65535", "h:80/a b", "h:80/a\r\nb"}) {
        EXPECT_FALSE(Cast(server)) << server;
        EXPECT_EQ(ErrorGetCode(), ERROR_ILLPARAM) << server;
    }
    // The server text is well formed this time, so the error can come from the unknown encoder
    // handle.
    EXPECT_FALSE(Encode_CastInit(987654, "h:80/a", "pw", "audio/mpeg", "", "", "", "", "", 128, true));
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
}

TEST_F(CastTest, AnIcecastSourceIsOnePutWithItsHeadersThenTheProgramsBytes) {
    TCastStubServer server(CastLoginAnswer("HTTP/1.1 100 Continue\r\nContent-Length: 0\r\n\r\n"));
    // Feeding before there is a server makes the program write early, so its first bytes have to
    // be held back until the login is through.
    Feed();
    // The name carries a line break and the last extra header has no colon. The break must vanish,
    // so that the rest stays part of the name, and the line without a colon must be dropped.
    ASSERT_TRUE(Cast(Local(server.Port(), "/live"), "audio/aac", "Name\r\nX-Evil: 1",
                     "icy-aim:a\r\nicy-irc:i\r\nicy-icq:q\r\nbad line\r\n"))
        << ErrorGetCode();
    EXPECT_EQ(Encode_IsActive(m_encoder), ACTIVE_PLAYING);
    Feed();
    // 17640 bytes are as much as one Feed gives in 16 bit, so by then the request and the start of
    // the audio have arrived.
    ASSERT_TRUE(WaitUntil([&] { return server.ReceivedOn(0).size() > 4410 * 4; }, 5000));
    const std::string received = server.ReceivedOn(0);
    const std::vector<std::string> lines = CastRequestLines(received);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "PUT /live HTTP/1.1");
    const std::vector<std::string> expected = {
        "Host: " + Local(server.Port()),
        "Authorization: Basic " + EncodeBase64("source:pw"),
        "Content-Type: audio/aac",
        "ice-name: NameX-Evil: 1",
        "ice-url: http://u",
        "ice-genre: Rock",
        "ice-description: Desc",
        "ice-bitrate: 128",
        "ice-public: 1",
        "icy-aim: a",
        "icy-irc: i",
        "icy-icq: q",
        "Expect: 100-continue",
    };
    // The headers may come in any order, so each is searched for among all lines.
    for (const std::string& line : expected)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    for (const std::string& line : lines) {
        // Looks at the start of a line, since the text itself does occur inside the ice-name line.
        EXPECT_NE(line.rfind("X-Evil", 0), 0u) << "an injected header line";
        EXPECT_NE(line.rfind("bad", 0), 0u) << "a line that is no header";
    }
    // The program's first bytes were kept for the server, then come the samples.
    const size_t body = received.find("\r\n\r\n") + 4;
    EXPECT_EQ(received.substr(body, 4), "HEAD");
}

TEST_F(CastTest, LoginAnswersMapToTheLayersCodes) {
    struct TCase {
        const char* name;
        bool shoutcast;
        std::string answer;
        bool close;
        int32_t code; // 0: accepted
    };
    // 401 and 403 both count as denied, other HTTP failures and an answer in the wrong protocol as
    // unknown. A Shoutcast server that closes without a word is taken as a refused password.
    const TCase cases[] = {
        {"Icecast 100", false, "HTTP/1.1 100 Continue\r\n\r\n", false, 0},
        {"Icecast 200", false, "HTTP/1.0 200 OK\r\n\r\n", false, 0},
        {"Icecast 401", false, "HTTP/1.0 401 Authentication Required\r\n\r\n", true, ERROR_CAST_DENIED},
        {"Icecast 403 (mount busy)", false, "HTTP/1.0 403 Forbidden\r\n\r\n", true, ERROR_CAST_DENIED},
        {"Icecast 500", false, "HTTP/1.0 500 Internal Server Error\r\n\r\n", true, ERROR_UNKNOWN},
        {"Icecast garbage", false, "ICY 200 OK\r\n\r\n", true, ERROR_UNKNOWN},
        {"Shoutcast OK2", true, "OK2\r\nicy-caps:11\r\n\r\n", false, 0},
        {"Shoutcast invalid", true, "invalid password\r\n", true, ERROR_CAST_DENIED},
        {"Shoutcast closed", true, "", true, ERROR_CAST_DENIED},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // A Shoutcast source sends one password line and waits for the answer before its other
        // lines, so waiting for an empty line here would leave both sides waiting.
        const std::string until = c.shoutcast ? "\r\n" : "\r\n\r\n";
        TCastStubServer server(
            [&](TCastStubServer::TConnection& conn) -> std::string {
                if (conn.answered > 0 || conn.received.find(until) == std::string::npos) return {};
                conn.close = c.close;
                return c.answer;
            },
            2);
        const bool ok = Cast(Local(server.Port(), c.shoutcast ? "" : "/m"));
        EXPECT_EQ(ok, c.code == 0);
        if (!ok) {
            EXPECT_EQ(ErrorGetCode(), c.code);
        }
        // A Shoutcast source logs in on the port above the given one.
        const std::vector<TCastStubServer::TConnection> connections = server.Connections();
        // One connection means that a refused login is neither repeated nor tried with the other
        // protocol.
        ASSERT_EQ(connections.size(), 1u);
        EXPECT_EQ(connections[0].listenerIndex, c.shoutcast ? 1 : 0);
    }
}

TEST_F(CastTest, AShoutcastSourceSendsThePasswordLineThenItsIcyLines) {
    TCastStubServer server(CastLoginAnswer("OK2\r\nicy-caps:11\r\n\r\n", false, "\r\n"), 2);
    // The ",2" after the port turns up as "#2" behind the password, and the false at the end as
    // icy-pub:0.
    ASSERT_TRUE(Encode_CastInit(m_encoder, Local(server.Port(), ",2"), "pw", "audio/mpeg", "Name\nX", "http://u",
                                "Rock", "Desc", "icy-aim:a\r\nicy-irc:i\r\nicy-icq:q\r\n", 128, false));
    Feed();
    ASSERT_TRUE(WaitUntil([&] { return server.ReceivedOn(1).find("HEAD") != std::string::npos; }, 5000));
    const std::string received = server.ReceivedOn(1);
    const std::vector<std::string> lines = CastRequestLines(received);
    const std::vector<std::string> expected = {"pw:#2",        "icy-name:NameX", "icy-genre:Rock", "icy-url:http://u",
                                               "icy-pub:0",    "icy-br:128",     "icy-aim:a",      "icy-irc:i",
                                               "icy-icq:q",    "content-type:audio/mpeg"};
    // Unlike the Icecast test this compares the whole list, so order and completeness count too.
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(received.substr(received.find("\r\n\r\n") + 4, 4), "HEAD");
}

TEST_F(CastTest, NoServerIsErrorNoNetAndASilentOneTimesOut) {
    // Nothing listens on this port, so the connection itself fails, which is told apart from a
    // server that accepts and stays silent.
    EXPECT_FALSE(Cast(Local(UnusedLoopbackPort(), "/live")));
    EXPECT_EQ(ErrorGetCode(), ERROR_NONET);
    TCastStubServer silent([](TCastStubServer::TConnection&) { return std::string(); });
    SetConfig(CONFIG_NET_TIMEOUT, 500);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Cast(Local(silent.Port(), "/live")));
    EXPECT_EQ(ErrorGetCode(), ERROR_TIMEOUT);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the set 500 ms were really waited, with a little room for timer
    // steps; the upper one is loose for slow machines.
    EXPECT_GE(elapsed, std::chrono::milliseconds(450));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    EXPECT_EQ(Encode_IsActive(m_encoder), ACTIVE_PLAYING) << "a failed login leaves the program to its owner";
}

TEST_F(CastTest, TitlesGoToTheAdminPagesAndTheCallReturnsAtOnce) {
    struct TCase {
        const char* name;
        std::string serverSuffix;
        std::string loginAnswer;
        std::string until;
        std::string request; // what the admin page is asked
    };
    // The same title is encoded differently: Icecast gets UTF-8, where the last letter is %C3%A4,
    // and Shoutcast Latin-1, where it is %E4. The line break at its end is dropped. Shoutcast
    // takes the password in the query, Icecast in a header.
    const TCase cases[] = {
        {"Icecast", "/live", "HTTP/1.1 100 Continue\r\n\r\n", "\r\n\r\n",
         "GET /admin/metadata?mode=updinfo&charset=UTF-8&mount=%2Flive&song=A%20-%20%C3%A4 HTTP/1.1"},
        {"Shoutcast", ",7", "OK2\r\n\r\n", "\r\n",
         "GET /admin.cgi?mode=updinfo&pass=pw&song=A%20-%20%E4&sid=7 HTTP/1.1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Port 0 answers the admin page (with a challenge first, as Icecast does), port 1 the
        // Shoutcast source; Icecast's source comes in on port 0 too.
        TCastStubServer server(
            [&](TCastStubServer::TConnection& conn) -> std::string {
                const bool admin = conn.received.rfind("GET ", 0) == 0;
                if (!admin) {
                    if (conn.answered > 0 || conn.received.find(c.until) == std::string::npos) return {};
                    return c.loginAnswer;
                }
                // One answer per complete request; curl may ask again on the same connection.
                size_t complete = 0, last = 0;
                // Counts finished requests and notes where the first unanswered one starts. After
                // a 401 one answer is out: the first empty line raises the count to 1, and at the
                // second the count equals the answers, so the last GET before it is taken.
                for (size_t at = 0; (at = conn.received.find("\r\n\r\n", at)) != std::string::npos; at += 4) {
                    if (complete == conn.answered) last = complete == 0 ? 0 : conn.received.rfind("GET ", at);
                    ++complete;
                }
                if (complete <= conn.answered) return {};
                // Searching from the start of the current request keeps the header of an earlier
                // one from counting.
                const bool authorised = conn.received.find("Authorization: ", last) != std::string::npos;
                if (std::string(c.name) == "Icecast" && !authorised)
                    return "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n";
                // Closing after the answer sets the closed mark that the wait below looks for.
                conn.close = true;
                return "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            },
            2);
        ASSERT_TRUE(Cast(Local(server.Port(), c.serverSuffix)));
        EXPECT_TRUE(Encode_CastSetTitle(m_encoder, "A - \xC3\xA4\r\n", ""));
        // The title call returns before the page has been asked, so the request has to be awaited
        // here.
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (const auto& conn : server.Connections())
                    if (conn.closed && conn.received.rfind("GET ", 0) == 0) return true;
                return false;
            },
            5000));
        std::string admin;
        // A repeated request may come on the same connection or on a new one, so the texts of all
        // admin connections are joined.
        for (const auto& conn : server.Connections())
            if (conn.received.rfind("GET ", 0) == 0) admin += conn.received;
        EXPECT_NE(admin.find(c.request), std::string::npos) << admin;
        if (std::string(c.name) == "Icecast") {
            EXPECT_NE(admin.find("Authorization: Basic " + EncodeBase64("source:pw")), std::string::npos) << admin;
        }
    }
    // An encoder that does not cast takes no title.
    TearDown();
    SetUp();
    EXPECT_FALSE(Encode_CastSetTitle(m_encoder, "x", ""));
}

TEST_F(CastTest, ASilentAdminPageHoldsNeitherTheTitleNorTheStop) {
    // The source login is answered; the admin page never is.
    TCastStubServer server(
        [](TCastStubServer::TConnection& conn) -> std::string {
            if (conn.received.rfind("GET ", 0) == 0 || conn.answered > 0) return {};
            return conn.received.find("\r\n\r\n") != std::string::npos ? "HTTP/1.1 100 Continue\r\n\r\n" : "";
        });
    SetConfig(CONFIG_NET_TIMEOUT, 800);
    ASSERT_TRUE(Cast(Local(server.Port(), "/live")));
    const auto start = std::chrono::steady_clock::now();
    // If a call waited for the page, 20 titles at 800 ms would take 16 seconds; the limit of 200
    // ms shows that none does.
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(Encode_CastSetTitle(m_encoder, "title " + std::to_string(i), ""));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_TRUE(Encode_Stop(m_encoder));
    // Cleared so that TearDown does not stop the encoder a second time.
    m_encoder = 0;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(CastTest, AServerThatGoesAwayStopsTheCastAndTheFeedingGoesOn) {
    auto server = std::make_unique<TCastStubServer>(CastLoginAnswer("HTTP/1.1 100 Continue\r\n\r\n"));
    ASSERT_TRUE(Cast(Local(server->Port(), "/live")));
    Feed();
    // The cast has to be running before the server goes, or the test would see a failed login
    // instead.
    ASSERT_TRUE(WaitUntil([&] { return server->ReceivedOn(0).find("HEAD") != std::string::npos; }, 5000));
    server.reset();
    // The program goes on taking samples until the failed send stops the encoder.
    ASSERT_TRUE(WaitUntil(
        [&] {
            // A lost connection shows when something is sent, and the first send after the close
            // can still succeed, so samples are fed until the encoder stops.
            Feed();
            return Encode_IsActive(m_encoder) == ACTIVE_STOPPED;
        },
        10000));
    const auto start = std::chrono::steady_clock::now();
    // 50 feeds are 5 seconds of audio, so passing within 2 seconds shows that the source runs on
    // freely without its encoder.
    for (int i = 0; i < 50; ++i) Feed();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "the feeding never blocks";
}

} // namespace
} // namespace kestrova::test
