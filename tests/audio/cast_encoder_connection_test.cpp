// The cast connections on the real clock: a 1 kHz tone in region 0 of the streaming encoder
// (its local output the silent device) sent to the tests' private Icecast server, heard by curl
// listeners and probed by ffprobe; titles, listener counts, a server that dies and comes back,
// refused logins; and stand-in servers for what Icecast cannot show (a Shoutcast admin page, the
// Shoutcast login line, request headers).

#include "audio/bass_no_audio_devices.h"
#include "audio/streaming/bass_streaming_encoder.h"
#include "audio/streaming/encoder_rest_plugin.h"
#include "audio/streaming/shoutcast_encoder_connection.h"
#include "audio_test_support.h"
#include "core/audio_device_config.h"
#include "core/audio_device_list.h"
#include "core/base64.h"
#include "core/client_list.h"
#include "core/format.h"
#include "core/ini_file_configuration.h"
#include "core/net/id_http_ex.h"
#include "core/remote_controller.h"
#include "core/rest/rest_request_builder.h"
#include "core/strings_adapter.h"
#include "graph_test_support.h"
#include "sound/encode/cast.h"
#include "sound/encode/encode.h"
#include "sound/mixer.h"
#include "sound/sound.h"
#include "real_clock_encoder_fixture.h"
#include "support/cast_stub_server.h"
#include "support/icecast_test_server.h"
#include "support/loopback_port.h"
#include "support/test_files.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

namespace kestrova::test {
namespace {

// What a program prints (its standard output), run through the shell with fixed words only.
std::string CastRunOutput(const std::string& command) { return RunTool(command).output; }

// The names of this process's threads.
std::vector<std::string> CastThreadNames() {
    // Each directory in /proc/self/task is one live thread of this process, and its comm file
    // holds the name. Linux cuts thread names to 15 characters, so the names searched for below,
    // such as "EncoderConnectT" and "EncoderCastSend", are exactly that long.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}
// Counts the threads whose name starts with the prefix; rfind from position 0 can match at the
// very start and nowhere else, so a name that merely contains the prefix does not count.
int CastThreadsNamed(const std::string& prefix) {
    int count = 0;
    for (const std::string& name : CastThreadNames())
        if (name.rfind(prefix, 0) == 0) ++count;
    return count;
}

// One field of a flat JSON object's text ("key":"text" or "key":number), unescaped simply.
std::string CastJsonField(const std::string& object, const std::string& key) {
    // Group 2 takes the inside of a quoted value and steps over escaped characters, so a \" in a
    // title does not end it early. Group 3 takes an unquoted value up to the next comma or brace.
    // From "listeners":2, the result is 2 through group 3.
    const std::regex pattern("\"" + key + "\":(\"((?:[^\"\\\\]|\\\\.)*)\"|([^,}]*))");
    std::smatch match;
    // A missing key gives the same empty string as an empty value. Escapes in the returned text
    // stay as the server wrote them.
    if (!std::regex_search(object, match, pattern)) return {};
    return match[2].matched ? match[2].str() : match[3].str();
}

// Adds to the real-clock encoder fixture what the cast tests share: connections built with short
// delays, polling of the server's status page, captures for ffprobe, and a list of the passwords
// in use. Connections, encoder and messages work on their own threads, so a test waits for a
// state, a log line or a title instead of expecting it right after a call.
class CastConnectionTest : public TRealClockEncoderFixture {
protected:
    void SetUp() override {
        // The connect threads, the sockets, the programs and the dispatcher's delayed messages
        // run on the machine's time.
        TRealClockEncoderFixture::SetUp();
        // Keeps each message the observer receives, from which the change-bit test later reads the
        // CHANGE masks.
        observer->SetOnMessage([this](const TMessageRef& m) { changes.Record(m); });
    }
    void TearDown() override {
        // The release comes before the log check so that lines written while the connections shut
        // down are searched too, and before the base TearDown because the check still reads the
        // instance's log.
        ReleaseAll();
        // No log line of any test holds a password in clear.
        for (const TRecordedLogEntry& e : instance->Logger().Entries())
            for (const std::string& secret : secrets)
                EXPECT_EQ(e.message.find(secret), std::string::npos) << "a password in the log: " << e.message;
        TRealClockEncoderFixture::TearDown();
    }
    // Drops the test's references to the connections, then the encoder, then the device
    // configuration. A test may call it early to watch the shutdown; TearDown then calls it again,
    // so each step has to tolerate having nothing left to release.
    void ReleaseAll() {
        connections.clear();
        ReleaseEncoder();
        if (deviceConfig) instance->SetDeviceConfig(nullptr);
        deviceConfig = nullptr;
    }

    TIcecastTestServer& Server() { return TIcecastTestServer::Instance(); }
    std::string ServerText(const std::string& mount) { return "127.0.0.1:" + std::to_string(Server().Port()) + mount; }

    void StartEncoder() { TRealClockEncoderFixture::StartEncoder("cast_tone.wav"); }
    // A connection of the kind to the test server (or host and port given), set up by configure
    // and then added to the (connected) encoder, which starts it.
    template <class T>
    TRef<T> AddConnection(int32_t port = 0, const std::string& password = "",
                          const std::function<void(T&)>& configure = {}) {
        // All settings are made before the connection joins the encoder's list, because joining
        // starts it and a later change to a running connection could restart it. A test that holds
        // the returned reference keeps the object alive beyond ReleaseAll unless it clears that
        // reference first.
        auto connection = New<T>(Inst());
        connection->SetHostname("127.0.0.1");
        connection->SetPort(port != 0 ? port : Server().Port());
        connection->SetPassword(password.empty() ? Server().SourcePassword() : password);
        // One-second delays let several attempts fit into a test; the defaults would be 5 s for
        // connecting and 10 s for reconnecting.
        connection->SetConnectDelay(1);
        connection->SetReconnectDelay(1);
        connection->SetTitle("Kestrova Test");
        connection->SetGenre("Tests");
        connection->SetDescription("A test stream");
        connection->SetURL("http://kestrova.test/");
        // Runs after the common settings so that a test can override any of them, for instance the
        // connect delay or the title.
        if (configure) configure(*connection);
        // The password is read back after configure, so one changed there is also looked for in
        // the log at TearDown.
        secrets.push_back(connection->GetPassword());
        connections.push_back(TRef<TBaseShoutcastEncoderConnection>(connection.get()));
        encoder->GetConnections()->Add(TRef<IInterface>(static_cast<IEncoderConnection*>(connection.get())));
        return connection;
    }
    TRef<TIcecastEncoderConnection> AddIcecast(const std::string& mount, TBassStreamingFormat format = sfMP3,
                                               const std::function<void(TIcecastEncoderConnection&)>& more = {}) {
        // The extra settings run last and can therefore replace the mount or format. Capturing by
        // reference is enough here, since AddConnection runs the function before it returns.
        return AddConnection<TIcecastEncoderConnection>(0, "", [&](TIcecastEncoderConnection& c) {
            c.SetMount(mount);
            c.SetAudioFormat(format);
            if (more) more(c);
        });
    }
    static bool WaitForState(const TRef<TBaseShoutcastEncoderConnection>& c, TEncoderConnectionState state,
                             int timeoutMs = 20000) {
        // Polls until the state is reached or the time is up. The state has to last long enough
        // for a poll to see it; one that comes and goes between two polls goes unnoticed.
        return WaitUntil([&] { return c->GetState() == state; }, timeoutMs);
    }
    // Log lines of a category that begin with the text.
    std::vector<std::string> Log(const std::string& prefix, TLogCategory category) {
        return LoggedLines(*instance, prefix, category);
    }
    bool WaitForLog(const std::string& prefix, TLogCategory category, size_t count = 1, int timeoutMs = 20000) {
        return WaitUntil([&] { return Log(prefix, category).size() >= count; }, timeoutMs);
    }
    // The server's status fields of one mount; empty while it has no source there.
    std::map<std::string, std::string> Status(const std::string& mount) {
        // Fetches the whole status page, finds the entry with the mount's listen URL and cuts out
        // the flat object around it. Fields absent from that object come back as empty strings.
        std::string text;
        try {
            // While the server is down the request throws. Turning that into an empty map lets a
            // polling test carry on until the server answers again.
            text = TIdHTTPEx(nullptr).Get(Server().Url("/status-json.xsl"));
        } catch (const std::exception&) {
            return {};
        }
        // The closing quote belongs to the search text, so that "/live" does not match a longer
        // mount beginning with the same letters.
        const std::string url = "\"listenurl\":\"" + Server().Url(mount) + "\"";
        const size_t at = text.find(url);
        if (at == std::string::npos) return {};
        // Takes the nearest brace on either side of the URL. This works as long as the source's
        // object has no nested object and no brace inside one of its texts.
        const size_t begin = text.rfind('{', at);
        const std::string object = text.substr(begin, text.find('}', at) - begin + 1);
        std::map<std::string, std::string> fields;
        for (const char* key : {"server_name", "genre", "server_description", "server_url", "audio_info", "bitrate",
                                "server_type", "title", "listeners"})
            fields[key] = CastJsonField(object, key);
        return fields;
    }
    // Without a source on the mount the lookup adds an empty entry, so "no source" and "no title"
    // both read as an empty string.
    std::string TitleOf(const std::string& mount) { return Status(mount)["title"]; }
    // Listens to the mounts at once for the seconds given; ffprobe's words for each capture.
    std::vector<std::string> Listen(const std::vector<std::string>& mounts, int seconds) {
        // Builds one shell line of background curl calls ended by "wait", for example "curl ... &
        // curl ... & wait". Three mounts for 4 s thus take about 4 s together, not 12.
        std::string command;
        for (size_t i = 0; i < mounts.size(); ++i)
            command += Format("curl -s -m %d -o '%s' '%s' & ", seconds, folder.File(Format("cast_capture%d", static_cast<int>(i))),
                              Server().Url(mounts[i]));
        // The exit code is ignored because a live stream has no end: curl is stopped by its own
        // time limit and the capture file is what counts.
        [[maybe_unused]] const int rc = std::system((command + "wait").c_str());
        std::vector<std::string> probes;
        // Error output is merged into the text, so a capture that ffprobe cannot read shows its
        // reason in the failed expectation.
        for (size_t i = 0; i < mounts.size(); ++i)
            probes.push_back(CastRunOutput(
                Format("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bit_rate -of "
                       "default=nw=1 '%s' 2>&1",
                       folder.File(Format("cast_capture%d", static_cast<int>(i))))));
        return probes;
    }
    // Makes a music item with one artist and a title, which the default log format "%a - %b" turns
    // into "Artist - Title".
    TRef<TAudioTestItem> TitledItem(const std::string& artist, const std::string& title) {
        auto titled = NewItem();
        titled->GetArtists()->Add(artist);
        titled->SetTitle(title);
        titled->SetItemType(pitMusic);
        return titled;
    }
    // Announces the start by a message to the encoder's queue, as an asynchronous event. The title
    // has not been handled when this returns, so callers have to poll for it.
    void StartItem(const TRef<TAudioTestItem>& started) {
        instance->GetMessageDispatcher()->PostMessage(
            encoder->GetMessageHandle(),
            NewMessage("ITEM_START", 0, {TVariant(TRef<IPlaylistItem>(started.get())), TVariant(int32_t{0}), TVariant(std::string())}));
    }

    std::vector<TRef<TBaseShoutcastEncoderConnection>> connections;
    std::vector<std::string> secrets;
    TRecorder changes; // what the observer queue received
};

// --- Settings, texts and stored form (no server)

TEST_F(CastConnectionTest, ServerTextsQueriesAndCaptions) {
    struct TCase {
        const char* mount;
        const char* server;
        const char* query;
    };
    // The mount gets exactly one leading slash: "live" and "/live" give the same address, and an
    // empty mount becomes "/". The address keeps a space as typed, while the query encodes it, so
    // "a b" ends as %2Fa%20b. The port is not set here, which makes these cases also check the
    // default of 8000.
    for (const TCase c : {TCase{"live", "host:8000/live", "http://host:8000/admin/listclients?mount=%2Flive"},
                          TCase{"/live", "host:8000/live", "http://host:8000/admin/listclients?mount=%2Flive"},
                          TCase{"", "host:8000/", "http://host:8000/admin/listclients?mount=%2F"},
                          TCase{"a b", "host:8000/a b", "http://host:8000/admin/listclients?mount=%2Fa%20b"}}) {
        auto icecast = New<TIcecastEncoderConnection>(Inst());
        icecast->SetHostname("host");
        icecast->SetMount(c.mount);
        EXPECT_EQ(icecast->GetServerAddress(), c.server);
        EXPECT_EQ(icecast->GetListenerQueryURL(), c.query);
        EXPECT_EQ(icecast->GetCaption(), std::string("Icecast - ") + c.server);
    }
    auto shoutcast = New<TShoutcastEncoderConnection>(Inst());
    shoutcast->SetHostname("h");
    EXPECT_EQ(shoutcast->GetServerAddress(), "h:8000");
    EXPECT_EQ(shoutcast->GetCaption(), "Shoutcast - h:8000");
    // A stream ID follows the port after a comma; without one the address ends at the port.
    shoutcast->SetStreamID("2");
    EXPECT_EQ(shoutcast->GetServerAddress(), "h:8000,2");
    EXPECT_EQ(shoutcast->GetAllowedAudioFormats(), (TBassStreamingFormats{sfMP3, sfCustom}));
    struct TTypeCase {
        TBassStreamingFormat format;
        const char* content;
    };
    // The MIME type is set in all three cases but decides the content type just for the custom
    // format. MP3 and Ogg Vorbis keep their fixed types, whatever is stored there.
    for (const TTypeCase c : {TTypeCase{sfMP3, "audio/mpeg"}, TTypeCase{sfOggVorbis, "application/ogg"},
                              TTypeCase{sfCustom, "audio/aac"}}) {
        auto icecast = New<TIcecastEncoderConnection>(Inst());
        icecast->SetMimeType("audio/aac");
        icecast->SetAudioFormat(c.format);
        EXPECT_EQ(icecast->GetContentType(), c.content);
    }
    // The other tests shorten the delays, so an untouched connection is needed to check the
    // defaults.
    auto defaults = New<TIcecastEncoderConnection>(Inst());
    EXPECT_EQ(defaults->GetLogFormat(), "%a - %b");
    EXPECT_EQ(defaults->GetConnectDelay(), 5);
    EXPECT_EQ(defaults->GetReconnectDelay(), 10);
    EXPECT_TRUE(defaults->GetPublic());
    EXPECT_EQ(defaults->GetIncludeItemTypes(), AllEnumValues<TPlaylistItemType>());
}

TEST_F(CastConnectionTest, KeysAreStoredInTheirOrderAndThePasswordProtected) {
    auto shoutcast = New<TShoutcastEncoderConnection>(Inst());
    shoutcast->SetPassword("s3cret");
    // This connection does not come from AddConnection, so its password has to be put on the list
    // by hand for the log check in TearDown.
    secrets.push_back("s3cret");
    shoutcast->SetStreamID("4");
    shoutcast->SetTitleUpdateDelay(3);
    TPlaylistItemTypes types;
    types.Include(pitMusic);
    types.Include(pitNews);
    shoutcast->SetIncludeItemTypes(types);
    shoutcast->SaveConfig("encoder", "Connection0");
    const std::string stored = config->ReadString("encoder", "Connection0", "Password", "");
    EXPECT_EQ(stored.rfind("protected:", 0), 0u) << "stored in clear";
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    std::vector<std::string> keys;
    TRef<IStrings> values = config->ReadSectionValues("encoder", "Connection0");
    for (int32_t i = 0; i < values->GetCount(); ++i) {
        const std::string line = values->GetItem(i);
        // Keeps the part before the equals sign; the values are checked separately after loading.
        keys.push_back(line.substr(0, line.find('=')));
    }
    // Compares the last ten keys in order. Keys stored ahead of them are left out of the
    // comparison, so they may grow without touching this test.
    const std::vector<std::string> tail = {"CountListeners", "Password",    "LogFormat",    "TitleUpdateDelay",
                                           "IncludeItemTypes", "Public",    "NoStreaming",  "ConnectDelay",
                                           "ReconnectDelay",   "StreamID"};
    // Has to stop the test when it fails: with fewer than ten keys, the iterator computed below
    // would lie before the beginning of the vector.
    ASSERT_GE(keys.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(keys.end() - static_cast<ptrdiff_t>(tail.size()), keys.end()), tail);

    // Read back; a Shoutcast connection stored as Ogg Vorbis loads as MP3.
    config->WriteString("encoder", "Connection0", "Format", "ogg");
    auto loaded = New<TShoutcastEncoderConnection>(Inst());
    loaded->SetAudioFormat(sfCustom);
    loaded->SetAudioFormat(sfMP3);
    // Loads over an object that already has settings, so the stored values must replace them. The
    // stored "ogg" is not among the formats a Shoutcast connection allows and ends as MP3.
    loaded->LoadConfig("encoder", "Connection0");
    EXPECT_EQ(loaded->GetPassword(), "s3cret");
    EXPECT_EQ(loaded->GetStreamID(), "4");
    EXPECT_EQ(loaded->GetTitleUpdateDelay(), 3);
    EXPECT_EQ(loaded->GetIncludeItemTypes(), types);
    EXPECT_EQ(loaded->GetAudioFormat(), sfMP3);
    // A value stored plainly (by hand) still reads.
    config->WriteString("encoder", "Connection0", "Password", "plain");
    // A second load into the same object replaces the password read before, this time from text
    // without the "protected:" prefix.
    loaded->LoadConfig("encoder", "Connection0");
    EXPECT_EQ(loaded->GetPassword(), "plain");
}

TEST_F(CastConnectionTest, ChangeBitsOfTheSettings) {
    auto shoutcast = New<TShoutcastEncoderConnection>(Inst());
    auto icecast = New<TIcecastEncoderConnection>(Inst());
    // Runs one change and returns the bits of the CHANGE messages it caused. The recorder is
    // emptied first and messages from other senders are skipped, so an earlier change cannot leak
    // into the result.
    const auto bitsOf = [&](const TRef<TBaseShoutcastEncoderConnection>& c, const std::function<void()>& change) {
        c->AddObserver(observer->Handle());
        changes.Clear();
        change();
        uint32_t bits = 0;
        EXPECT_TRUE(WaitUntil([&] {
            for (const TReceived& r : changes.Received())
                if (r.type == "CHANGE" && r.sender == c->GetObjectID()) bits |= static_cast<uint32_t>(r.data[0].AsInt64());
            // A mask of zero counts as not yet arrived, because the messages come through a queue
            // after the setter has returned.
            return bits != 0;
        }));
        // The observer is attached for one change at a time; staying attached would mix later
        // changes of the same object into other measurements.
        c->RemoveObserver(observer->Handle());
        return bits;
    };
    const TRef<TBaseShoutcastEncoderConnection> s(shoutcast.get()), i(icecast.get());
    // The stream ID reports every bit, unlike the Icecast mount below, which reports the narrower
    // mask it shares with the password, the streaming switch and the reconnect delay.
    EXPECT_EQ(bitsOf(s, [&] { shoutcast->SetStreamID("2"); }), 0xFFFFFFFFu);
    EXPECT_EQ(bitsOf(i, [&] { icecast->SetMount("live"); }), 0x4004u);
    EXPECT_EQ(bitsOf(i, [&] { icecast->SetPassword("x"); }), 0x4004u);
    EXPECT_EQ(bitsOf(i, [&] { icecast->SetNoStreaming(true); }), 0x4004u);
    EXPECT_EQ(bitsOf(i, [&] { icecast->SetReconnectDelay(3); }), 0x4004u);
    // Genre and AIM describe the stream and share another mask. It has the bit 0x0004 in common
    // with the one above, so an observer must test the higher bit to tell the two groups apart.
    EXPECT_EQ(bitsOf(i, [&] { icecast->SetGenre("g"); }), 0x8004u);
    EXPECT_EQ(bitsOf(i, [&] { icecast->SetAIM("a"); }), 0x8004u);
    // The log format and the title delay affect titles alone and report neither of the masks
    // above.
    EXPECT_EQ(bitsOf(i, [&] { icecast->SetLogFormat("%b"); }), 0x1000u);
    EXPECT_EQ(bitsOf(i, [&] { icecast->SetTitleUpdateDelay(2); }), 0x1000u);
}

TEST_F(CastConnectionTest, ChangingTheStreamIdOrMountOfARunningConnectionRestartsIt) {
    KESTROVA_REQUIRE_TOOL("lame");
    StartEncoder();
    // Nothing listens on this port, so each attempt fails and the log line of a new attempt is the
    // sign of a restart.
    const int port = UnusedLoopbackPort();
    // A long connect delay: a restart's attempt follows at once, a retry only after 5 s.
    auto shoutcast = AddConnection<TShoutcastEncoderConnection>(
        port, "pw1", [](TShoutcastEncoderConnection& c) { c.SetConnectDelay(5); });
    auto icecast = AddConnection<TIcecastEncoderConnection>(port, "pw2", [](TIcecastEncoderConnection& c) {
        c.SetMount("a");
        c.SetConnectDelay(5);
    });
    const std::string host = "127.0.0.1:" + std::to_string(port);
    ASSERT_TRUE(WaitForLog("Encoder connecting to " + host + "/a", lcInfo));
    ASSERT_TRUE(WaitForLog("Encoder connecting to " + host, lcInfo, 2));
    shoutcast->SetStreamID("2");
    icecast->SetMount("b");
    // The wait of 2.5 s is half the connect delay of 5 s, and the new address in the text shows
    // that the attempt already uses the changed setting.
    EXPECT_TRUE(WaitForLog("Encoder connecting to " + host + ",2", lcInfo, 1, 2500));
    EXPECT_TRUE(WaitForLog("Encoder connecting to " + host + "/b", lcInfo, 1, 2500));
}

// --- Against the test Icecast server

TEST_F(CastConnectionTest, IcecastStreamsMp3OggAndACustomFormat) {
    KESTROVA_REQUIRE_ICECAST();
    KESTROVA_REQUIRE_TOOLS("lame", "oggenc", "ffmpeg", "ffprobe", "curl");
    StartEncoder();
    auto mp3 = AddIcecast("live");
    auto ogg = AddIcecast("/ogg", sfOggVorbis);
    // The custom command reads raw 16-bit stereo samples from standard input and writes AAC in
    // ADTS frames to standard output. The MIME type must be given with it, since the connection
    // cannot derive one from a free command.
    auto aac = AddIcecast("aac", sfCustom, [](TIcecastEncoderConnection& c) {
        c.SetEncoderOptions("ffmpeg -loglevel quiet -f s16le -ar 44100 -ac 2 -i - -c:a aac -f adts -");
        c.SetMimeType("audio/aac");
    });
    for (const auto& c : {TRef<TBaseShoutcastEncoderConnection>(mp3.get()), TRef<TBaseShoutcastEncoderConnection>(ogg.get()),
                          TRef<TBaseShoutcastEncoderConnection>(aac.get())})
        ASSERT_TRUE(WaitForState(c, ecsConnected)) << c->GetCaption();
    // One line each proves that the first attempt succeeded; a retry would have logged
    // "connecting" a second time.
    EXPECT_EQ(Log("Encoder connecting to " + ServerText("/live"), lcInfo).size(), 1u);
    EXPECT_EQ(Log("Encoder established connection to " + ServerText("/live"), lcInfo).size(), 1u);
    EXPECT_EQ(encoder->GetState(), esConnected);
    // All three mounts are captured in the same 4 s, which also shows that the encoder feeds its
    // connections side by side.
    const std::vector<std::string> probes = Listen({"/live", "/ogg", "/aac"}, 4);
    for (const char* word : {"codec_name=mp3", "sample_rate=44100", "channels=2", "bit_rate=128000"})
        EXPECT_NE(probes[0].find(word), std::string::npos) << word << " in " << probes[0];
    for (const char* word : {"codec_name=vorbis", "sample_rate=44100", "channels=2"})
        EXPECT_NE(probes[1].find(word), std::string::npos) << word << " in " << probes[1];
    EXPECT_NE(probes[2].find("codec_name=aac"), std::string::npos) << probes[2];
    // The descriptive fields are the ones AddConnection sets, read back from the server to show
    // that they arrived with the login.
    for (const std::string mount : {"/live", "/ogg"}) {
        std::map<std::string, std::string> status = Status(mount);
        EXPECT_EQ(status["server_name"], "Kestrova Test") << mount;
        EXPECT_EQ(status["genre"], "Tests") << mount;
        EXPECT_EQ(status["server_description"], "A test stream") << mount;
        EXPECT_EQ(status["server_url"], "http://kestrova.test/") << mount;
        EXPECT_NE(status["audio_info"].find("bitrate=128"), std::string::npos) << mount;
    }
    // The server reports the MIME type set by hand, so listeners are told the right type for the
    // custom format.
    EXPECT_EQ(Status("/aac")["server_type"], "audio/aac");
}

TEST_F(CastConnectionTest, TitlesFollowTheLoggedItemStarts) {
    KESTROVA_REQUIRE_ICECAST();
    KESTROVA_REQUIRE_TOOL("lame");
    StartEncoder();
    auto mp3 = AddIcecast("live");
    ASSERT_TRUE(WaitForState(TRef<TBaseShoutcastEncoderConnection>(mp3.get()), ecsConnected));
    instance->SetOnAir(true);
    // The last letter is two bytes in UTF-8. The comparison is by bytes, so a conversion to
    // another character set on the way to the server would fail it.
    StartItem(TitledItem("Artist", "Titel \xC3\xA4"));
    EXPECT_TRUE(WaitUntil([&] { return TitleOf("/live") == "Artist - Titel \xC3\xA4"; }, 2000)) << TitleOf("/live");

    // Items that are not logged, or not of an included type, change nothing (started on the
    // connection itself, so that each is handled before the switches change).
    auto unlogged = TitledItem("No", "Logging");
    // Three reasons to skip an item follow, one at a time: the item's own no-logging option, the
    // global option while off air, and a type left out of the included ones.
    unlogged->SetOptions(TPlaylistItemOptions{pioNoLogging});
    mp3->ItemStarted(TRef<IPlaylistItem>(unlogged.get()), 0);
    instance->SetOnAir(false);
    instance->SetOptions(TGlobalOptions{goNoLoggingOffAir});
    mp3->ItemStarted(TRef<IPlaylistItem>(TitledItem("Off", "Air").get()), 0);
    // Back on air before the next case, so that the news item can be held back by its type and by
    // nothing else.
    instance->SetOnAir(true);
    TPlaylistItemTypes noNews = AllEnumValues<TPlaylistItemType>();
    noNews.Exclude(pitNews);
    mp3->SetIncludeItemTypes(noNews);
    auto news = TitledItem("The", "News");
    news->SetItemType(pitNews);
    mp3->ItemStarted(TRef<IPlaylistItem>(news.get()), 0);
    // None of them became the title that is sent (and sent again after a reconnect).
    EXPECT_EQ(mp3->GetCurrentTitle(), "Artist - Titel \xC3\xA4");
    EXPECT_EQ(TitleOf("/live"), "Artist - Titel \xC3\xA4");
    // A title set directly with the flag true goes out at once and does not replace the remembered
    // item title, which is the one a reconnect sends again.
    mp3->SetStreamTitle("X", true);
    ASSERT_TRUE(WaitUntil([&] { return TitleOf("/live") == "X"; }, 2000)) << TitleOf("/live");
    EXPECT_EQ(mp3->GetCurrentTitle(), "Artist - Titel \xC3\xA4") << "a title set by hand is not the item's";

    // Delayed: each item's title 3 s after its own start.
    mp3->SetTitleUpdateDelay(3);
    // The clock starts just before the first item. With a delay of 3 s, "First - One" is due at
    // about 3 s and, started a second later, "Second - Two" at about 4 s. One shared timer,
    // restarted by the second item, would lose the first title.
    const auto start = std::chrono::steady_clock::now();
    StartItem(TitledItem("First", "One"));
    // Used as a plain pause of one second between the two starts.
    ASSERT_TRUE(WaitUntil([&] { return std::chrono::steady_clock::now() - start >= std::chrono::seconds(1); }, 2000));
    StartItem(TitledItem("Second", "Two"));
    std::vector<std::pair<std::string, double>> seen;
    WaitUntil(
        [&] {
            const std::string title = TitleOf("/live");
            // Notes a title and its time just when it differs from the last one seen, so the list
            // is the order of changes on the server.
            if (seen.empty() || seen.back().first != title)
                seen.emplace_back(title, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            return title == "Second - Two";
        },
        8000);
    // Exactly three entries: "X" from the first poll and then both items. The lower bounds of 2.9
    // s and 3.9 s allow a little clock tolerance; the upper ones leave about a second for sending
    // and polling.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, "X");
    EXPECT_EQ(seen[1].first, "First - One");
    EXPECT_GE(seen[1].second, 2.9);
    EXPECT_LT(seen[1].second, 3.9);
    EXPECT_EQ(seen[2].first, "Second - Two");
    EXPECT_GE(seen[2].second, 3.9);
    EXPECT_LT(seen[2].second, 5.0);
}

TEST_F(CastConnectionTest, ListenersAreCountedPerPollAndSummedByTheEncoder) {
    KESTROVA_REQUIRE_ICECAST();
    KESTROVA_REQUIRE_TOOLS("lame", "curl");
    StartEncoder();
    auto mp3 = AddIcecast("live");
    // A second connection sends nothing and counts the listeners of the mount the first feeds.
    auto counter = AddIcecast("live", sfMP3, [](TIcecastEncoderConnection& c) { c.SetNoStreaming(true); });
    ASSERT_TRUE(WaitForState(TRef<TBaseShoutcastEncoderConnection>(mp3.get()), ecsConnected));
    ASSERT_TRUE(WaitForState(TRef<TBaseShoutcastEncoderConnection>(counter.get()), ecsConnected));
    EXPECT_EQ(sound::Encode_Count(), 1u) << "the counting connection started no program";
    // Two listeners stay on the mount for 8 s, which has to cover the listener polls and title
    // checks below.
    const std::string command = Format("curl -s -m 8 -o /dev/null '%s' & curl -s -m 8 -o /dev/null '%s' & wait",
                                       Server().Url("/live"), Server().Url("/live"));
    // std::system blocks until both programs end, so it runs on its own thread. The checks up to
    // the join do not return early, since destroying a thread that was not joined ends the whole
    // process.
    std::thread listeners([&] { [[maybe_unused]] const int rc = std::system(command.c_str()); });
    EXPECT_TRUE(WaitUntil([&] { return mp3->GetListeners() == 2 && counter->GetListeners() == 2; }, 5000))
        << mp3->GetListeners() << " " << counter->GetListeners();
    // The encoder adds up what each connection reports and does not recognise that both look at
    // the same mount: 2 + 2 gives 4 for two real listeners.
    EXPECT_TRUE(WaitUntil([&] { return encoder->GetListeners() == 4; }, 2000)) << encoder->GetListeners();
    // The counting connection sends no titles.
    counter->SetStreamTitle("Y", true);
    // "Z" is sent after "Y" and is looked for twice, here and after the listeners have gone, so a
    // late "Y" would still be noticed.
    mp3->SetStreamTitle("Z", true);
    EXPECT_TRUE(WaitUntil([&] { return TitleOf("/live") == "Z"; }, 2000));
    // Switching the counting off resets the number to 0 rather than freezing the last value,
    // although both listeners may still be connected.
    counter->SetCountListeners(false);
    EXPECT_TRUE(WaitUntil([&] { return counter->GetListeners() == 0; }, 3000));
    listeners.join();
    EXPECT_EQ(TitleOf("/live"), "Z");
}

TEST_F(CastConnectionTest, AServerThatDiesIsReconnectedAndGetsTheTitleAgain) {
    KESTROVA_REQUIRE_ICECAST();
    KESTROVA_REQUIRE_TOOLS("lame", "curl");
    StartEncoder();
    auto mp3 = AddIcecast("live");
    const TRef<TBaseShoutcastEncoderConnection> c(mp3.get());
    ASSERT_TRUE(WaitForState(c, ecsConnected));
    instance->SetOnAir(true);
    StartItem(TitledItem("Before", "Loss"));
    ASSERT_TRUE(WaitUntil([&] { return TitleOf("/live") == "Before - Loss"; }, 3000));
    std::thread listener([&] {
        [[maybe_unused]] const int rc =
            std::system(Format("curl -s -m 4 -o /dev/null '%s'", Server().Url("/live")).c_str());
    });
    // The count must be 1 before the server is stopped, because the check after the loss needs a
    // value other than the initial 0 to show that it was kept.
    ASSERT_TRUE(WaitUntil([&] { return mp3->GetListeners() == 1; }, 4000));
    ASSERT_TRUE(Server().Kill());
    // The listener's curl ends when the server's socket goes away, at the latest by its limit of 4
    // s.
    listener.join();
    ASSERT_TRUE(WaitForLog("Lost encoder connection: ", lcError, 1, 10000));
    EXPECT_EQ(Log("Lost encoder connection: ", lcError)[0],
              "Lost encoder connection: error code 0. Reconnect in 1 seconds.");
    // A lost connection goes back to connecting and not to disconnected: it stays active and tries
    // again after the reconnect delay of 1 s.
    EXPECT_EQ(mp3->GetState(), ecsConnecting);
    EXPECT_EQ(mp3->GetListeners(), 1) << "the count keeps its last value while reconnecting";
    ASSERT_TRUE(Server().Restart()) << Server().Error();
    ASSERT_TRUE(WaitForState(c, ecsConnected));
    // One line is from the first login and at least one more from after the restart.
    EXPECT_GE(Log("Encoder established connection to " + ServerText("/live"), lcInfo).size(), 2u);
    // The restarted server knows no title and no new item was started, so the text can come from
    // nowhere but the connection's remembered title.
    EXPECT_TRUE(WaitUntil([&] { return TitleOf("/live") == "Before - Loss"; }, 3000)) << "the title is sent again";
}

TEST_F(CastConnectionTest, RefusedAndFailedLoginsAreLoggedOncePerConnectDelay) {
    KESTROVA_REQUIRE_ICECAST();
    KESTROVA_REQUIRE_TOOL("lame");
    StartEncoder();
    const auto live = [](TIcecastEncoderConnection& c) { c.SetMount("live"); };
    // Two ways to fail: the running server rejects this password, while the port of the second
    // connection has no server at all. Each must give its own reason and BASS error number.
    auto wrong = AddConnection<TIcecastEncoderConnection>(0, "wrongpassword", live);
    const int port = UnusedLoopbackPort();
    auto absent = AddConnection<TIcecastEncoderConnection>(port, "pw", live);
    const std::string refused = "Error connecting to streaming server " + ServerText("/live") +
                                ": access denied (invalid password) (BASS error 2100)";
    const std::string unreachable = "Error connecting to streaming server 127.0.0.1:" + std::to_string(port) +
                                    "/live: no internet connection could be opened (BASS error 32)";
    // The clock starts after both connections were added, so the first failure may already be in
    // the log. Three failures have two delays of 1 s between them, and 1800 ms leaves some room
    // for that head start.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitForLog(refused, lcError, 3, 10000));
    ASSERT_TRUE(WaitForLog(unreachable, lcError, 3, 10000));
    // About one a second (the connect delay), not in a tight loop.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1800));
    // An upper limit on the lines found so far; a retry loop without the delay would go far beyond
    // it.
    EXPECT_LE(Log(refused, lcError).size(), 6u);
    EXPECT_EQ(wrong->GetState(), ecsConnecting);
    EXPECT_EQ(absent->GetState(), ecsConnecting);
    // Both keep retrying, so an attempt may be under way now; three failures each that left their
    // programs running would count six or more.
    EXPECT_LE(sound::Encode_Count(), 2u) << "each failed attempt stopped its program";
}

TEST_F(CastConnectionTest, AMissingEncoderProgramIsNamed) {
    StartEncoder();
    TTempFolder emptyPath;
    // Copied into a string at once, because the pointer from getenv may become invalid when the
    // variable is set again.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", emptyPath.Path().c_str(), 1);
    // Adding the connection starts the encoder program on another thread, so the search path has
    // to be empty already at this point.
    auto mp3 = AddConnection<TIcecastEncoderConnection>(UnusedLoopbackPort(), "pw");
    // The result is stored and asserted after the path is restored; an assertion here could leave
    // the test and the rest of the run with an empty path.
    const bool logged = WaitForLog("Error starting encoding process", lcError);
    ::setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(logged);
    EXPECT_EQ(Log("Error starting encoding process", lcError)[0],
              "Error starting encoding process \"lame -m s -r -s 44100 -b 128  -\": lame missing?");
    // A missing program is treated like a failed login: the connection keeps trying and would work
    // once the program can be found.
    EXPECT_EQ(mp3->GetState(), ecsConnecting);
}

// --- Stand-in servers

// An HTTP admin page that demands Basic authentication of user:password and then answers body.
TCastStubServer::TAnswer CastAdminPage(const std::string& user, const std::string& password, std::string body) {
    // The line end is part of the expected text, so a longer value that merely begins with the
    // right credentials is not accepted.
    const std::string expected = "Authorization: Basic " + EncodeBase64(user + ":" + password) + "\r\n";
    // Receives all bytes of a connection so far. An empty result means that there is nothing to
    // answer yet; otherwise the text is the reply to the oldest request still open.
    return [expected, body = std::move(body)](TCastStubServer::TConnection& conn) -> std::string {
        // Counts the finished requests by their blank lines and notes where the one to answer
        // begins. With none answered that is position 0. With one answered, the second blank line
        // is reached with complete at 1, and "last" moves to the GET before it.
        size_t complete = 0, last = 0;
        for (size_t at = 0; (at = conn.received.find("\r\n\r\n", at)) != std::string::npos; at += 4) {
            if (complete == conn.answered) last = complete == 0 ? 0 : conn.received.rfind("GET ", at);
            ++complete;
        }
        if (complete <= conn.answered) return {};
        // The search begins at the current request, so credentials sent with an earlier one on the
        // same connection do not count for this one.
        if (conn.received.find(expected, last) == std::string::npos)
            return "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"stub\"\r\nContent-Length: 0\r\n\r\n";
        // Matches the "Connection: close" header of the reply: after the page, the next poll has
        // to open a new connection.
        conn.close = true;
        return Format("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: %d\r\nConnection: close\r\n\r\n",
                      static_cast<int>(body.size())) +
               body;
    };
}

TEST_F(CastConnectionTest, ListenerAnswersOfTheStandInAdminPages) {
    StartEncoder();
    struct TCase {
        const char* name;
        bool shoutcast;
        std::string body;
        int32_t listeners;
        std::string warning; // after "Error fetching listener data for <server>: "
    };
    // The filler makes the page longer than the 256 characters that the warning quotes. The
    // expected text is thus the 12 characters of the two tags and 244 of the letter x.
    const std::string page = "<html><body>" + std::string(600, 'x') + "\r\n</body></html>";
    const TCase cases[] = {
        {"Shoutcast lower-case tags", true,
         "<SHOUTCASTSERVER><currentlisteners>7</currentlisteners><peaklisteners>9</peaklisteners></SHOUTCASTSERVER>", 7, ""},
        {"Icecast", false, "<icestats><source mount=\"/live\"><Listeners>3</Listeners></source></icestats>", 3, ""},
        {"Icecast HTML page", false, page, 0,
         "Cannot find Listeners node in XML: " + ("<html><body>" + std::string(600, 'x')).substr(0, 256)},
        {"Shoutcast count too large", true, "<CURRENTLISTENERS>99999999999</CURRENTLISTENERS>", 0,
         "'99999999999' is not a valid integer value"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The user name depends on the kind of server: a Shoutcast connection logs in as "admin",
        // an Icecast one as "source".
        TCastStubServer stub(CastAdminPage(c.shoutcast ? "admin" : "source", "stubpass", c.body));
        TRef<TBaseShoutcastEncoderConnection> connection;
        if (c.shoutcast)
            connection = TRef<TBaseShoutcastEncoderConnection>(
                AddConnection<TShoutcastEncoderConnection>(stub.Port(), "stubpass", [](TShoutcastEncoderConnection& s) {
                    s.SetNoStreaming(true);
                }).get());
        else
            connection = TRef<TBaseShoutcastEncoderConnection>(
                AddConnection<TIcecastEncoderConnection>(stub.Port(), "stubpass", [](TIcecastEncoderConnection& i) {
                    i.SetMount("live");
                    i.SetNoStreaming(true);
                }).get());
        ASSERT_TRUE(WaitForState(connection, ecsConnected));
        const std::string prefix = "Error fetching listener data for " + connection->GetServerAddress() + ": ";
        // An empty warning marks the cases that must produce a count; the others must log the
        // reason and leave the count at 0.
        if (c.warning.empty()) {
            EXPECT_TRUE(WaitUntil([&] { return connection->GetListeners() == c.listeners; }, 4000));
        } else {
            ASSERT_TRUE(WaitForLog(prefix, lcWarning, 1, 4000));
            EXPECT_EQ(Log(prefix, lcWarning)[0], prefix + c.warning);
            EXPECT_EQ(connection->GetListeners(), 0);
            // A failed count is no loss of connection: the state stays connected, and the next
            // poll may succeed.
            EXPECT_EQ(connection->GetState(), ecsConnected);
        }
        // The password went in the Authorization header only, never in the request line.
        const std::string received = stub.ReceivedOn(0);
        EXPECT_NE(received.find(c.shoutcast ? "GET /admin.cgi?mode=viewxml HTTP/1.1"
                                            : "GET /admin/listclients?mount=%2Flive HTTP/1.1"),
                  std::string::npos)
            << received;
        // The credentials travel in Base64, so the plain password must not occur anywhere in the
        // received bytes.
        EXPECT_EQ(received.find("stubpass"), std::string::npos);
        connection->SetActive(false);
        connections.clear();
        encoder->GetConnections()->Clear();
    }
}

TEST_F(CastConnectionTest, AShoutcastSourceSendsItsStreamIdAndNoInjectedHeaderLine) {
    KESTROVA_REQUIRE_TOOL("lame");
    StartEncoder();
    TCastStubServer stub(
        [](TCastStubServer::TConnection& conn) -> std::string {
            // The source first sends its password line alone and waits for the reply, so the
            // answer is due after the first line end and not after a full header block. It is
            // given once per connection.
            if (conn.listenerIndex != 1 || conn.answered > 0 || conn.received.find("\r\n") == std::string::npos) return {};
            return "OK2\r\nicy-caps:11\r\n\r\n";
        },
        2);
    auto shoutcast = AddConnection<TShoutcastEncoderConnection>(stub.Port(), "stubpass", [](TShoutcastEncoderConnection& c) {
        c.SetStreamID("2");
        // The texts try the different line ends: both characters, a lone \r, a lone \n, a blank
        // line that would end the header block, and a control character. Each tail would be a
        // header of its own if the line end got through.
        c.SetTitle("Name\r\nicy-evil:1");
        c.SetURL("http://u/\ricy-evil:2");
        c.SetGenre("Rock\nicy-evil:3");
        c.SetDescription("D\r\n\r\nicy-evil:4");
        c.SetAIM("a\r\nicy-evil:5");
        c.SetIRC("i\x01\nicy-evil:6");
        c.SetICQ("q\r\nicy-evil:7");
    });
    ASSERT_TRUE(WaitForState(TRef<TBaseShoutcastEncoderConnection>(shoutcast.get()), ecsConnected));
    ASSERT_TRUE(WaitUntil([&] { return stub.ReceivedOn(1).find("\r\n\r\n") != std::string::npos; }));
    const std::string received = stub.ReceivedOn(1);
    const std::string head = received.substr(0, received.find("\r\n\r\n"));
    // The stream ID is passed in the login line, behind the password as ":#2".
    EXPECT_EQ(head.substr(0, head.find("\r\n")), "stubpass:#2");
    EXPECT_EQ(head.find("\r\nicy-evil"), std::string::npos) << head;
    // The line end is removed without a substitute, so the two parts join into one value: "Name"
    // and "icy-evil:1" become "Nameicy-evil:1" on a single line.
    EXPECT_NE(head.find("\r\nicy-name:Nameicy-evil:1\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nicy-aim:aicy-evil:5\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\ncontent-type:audio/mpeg"), std::string::npos) << head;
}

TEST_F(CastConnectionTest, DeactivatingDuringAnAttemptLeavesNothingBehind) {
    KESTROVA_REQUIRE_TOOL("lame");
    // The time-out applies to the whole sound library, so the old value is kept and put back at
    // the end for the tests that follow.
    const uint32_t oldTimeout = sound::GetConfig(sound::CONFIG_NET_TIMEOUT);
    // An attempt without an answer returns after 1.5 s, well within the 5 s allowed below for its
    // program to stop.
    sound::SetConfig(sound::CONFIG_NET_TIMEOUT, 1500);
    StartEncoder();
    // Accepts the connection and stays silent, which holds the attempt in the middle of its login
    // until the time-out.
    TCastStubServer silent([](TCastStubServer::TConnection&) { return std::string(); });
    auto mp3 = AddConnection<TIcecastEncoderConnection>(silent.Port(), "pw",
                                                        [](TIcecastEncoderConnection& c) { c.SetMount("live"); });
    // Makes sure that the attempt has reached the server; deactivating earlier would test a
    // connection that had not begun.
    ASSERT_TRUE(WaitUntil([&] { return silent.Connections().size() == 1; }, 5000));
    EXPECT_EQ(sound::Encode_Count(), 1u) << "the attempt's program runs";
    const auto start = std::chrono::steady_clock::now();
    mp3->SetActive(false);
    EXPECT_EQ(mp3->GetState(), ecsDisconnected);
    // 500 ms is a third of the time-out, so SetActive cannot have waited for the blocked attempt.
    // The attempt cleans up by itself when it returns.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "at once";
    // Once the attempt returned (its time-out), its program is stopped and nothing connected.
    EXPECT_TRUE(WaitUntil([&] { return sound::Encode_Count() == 0; }, 5000));
    EXPECT_EQ(CastThreadsNamed("EncoderCastSend"), 0);
    EXPECT_EQ(mp3->GetState(), ecsDisconnected);
    EXPECT_TRUE(Log("Encoder established connection", lcInfo).empty());
    sound::SetConfig(sound::CONFIG_NET_TIMEOUT, oldTimeout);
}

TEST_F(CastConnectionTest, ReleasingAConnectionEndsItsThreadsAndProgram) {
    KESTROVA_REQUIRE_TOOL("lame");
    StartEncoder();
    // Replies once to the finished request headers with "100 Continue", which the connection takes
    // as an accepted login.
    TCastStubServer stub([](TCastStubServer::TConnection& conn) -> std::string {
        if (conn.answered > 0 || conn.received.find("\r\n\r\n") == std::string::npos) return {};
        return "HTTP/1.1 100 Continue\r\n\r\n";
    });
    auto mp3 = AddConnection<TIcecastEncoderConnection>(stub.Port(), "pw", [](TIcecastEncoderConnection& c) {
        c.SetMount("live");
        c.SetCountListeners(false);
    });
    ASSERT_TRUE(WaitForState(TRef<TBaseShoutcastEncoderConnection>(mp3.get()), ecsConnected));
    // Taken while connected: one thread for connecting, one for sending and one encoder program.
    // These counts show that the zeros after the release mean something.
    EXPECT_EQ(CastThreadsNamed("EncoderConnectT"), 1);
    EXPECT_EQ(CastThreadsNamed("EncoderCastSend"), 1);
    EXPECT_EQ(sound::Encode_Count(), 1u);
    // The test's own reference has to go first; while it exists the object would outlive
    // ReleaseAll and its threads might go on.
    mp3 = nullptr;
    ReleaseAll();
    EXPECT_EQ(CastThreadsNamed("EncoderConnectT"), 0);
    EXPECT_EQ(CastThreadsNamed("EncoderCastSend"), 0);
    EXPECT_EQ(sound::Encode_Count(), 0u);
    // Releasing a running connection logs the same disconnect line as stopping it, exactly once.
    EXPECT_TRUE(Log("Encoder disconnected from 127.0.0.1:" + std::to_string(stub.Port()) + "/live", lcInfo).size() == 1);
}

TEST_F(CastConnectionTest, AShoutcastSourceStreamsToIcecastsCompatibleSocket) {
    KESTROVA_REQUIRE_ICECAST();
    KESTROVA_REQUIRE_TOOLS("lame", "curl", "ffprobe");
    StartEncoder();
    // Port 0 and the empty password select the test Icecast server. No mount is set, since the
    // Shoutcast login carries none; the server places the stream at "/shout".
    auto shoutcast = AddConnection<TShoutcastEncoderConnection>(
        0, "", [](TShoutcastEncoderConnection& c) { c.SetCountListeners(false); });
    ASSERT_TRUE(WaitForState(TRef<TBaseShoutcastEncoderConnection>(shoutcast.get()), ecsConnected));
    // A title with a two-byte character, to show that titles keep their UTF-8 bytes on this way in
    // too.
    shoutcast->SetStreamTitle("Shout \xC3\xA4", true);
    const std::vector<std::string> probes = Listen({"/shout"}, 3);
    EXPECT_NE(probes[0].find("codec_name=mp3"), std::string::npos) << probes[0];
    EXPECT_TRUE(WaitUntil([&] { return TitleOf("/shout") == "Shout \xC3\xA4"; }, 3000)) << TitleOf("/shout");
}

} // namespace
} // namespace kestrova::test

namespace kestrova::test {
namespace {

// --- Titles posted to the encoder's REST plug-in

// Posts the title as the REST server hands it on, with "immediately" when given.
TRESTResponse CastPostTitle(TEncoderRESTPlugin& plugin, const std::string& title, const std::string& immediately) {
    // An empty "immediately" leaves the parameter out altogether, so the plug-in is tested with it
    // absent and not merely blank. The handler is called directly, without an HTTP server.
    TRef<IStrings> params = TStringsAdapter::Create();
    params->AddValue("title", title);
    if (!immediately.empty()) params->AddValue("immediately", immediately);
    TRESTResponse response;
    plugin.HandlePost(BuildRESTRequest("/encoder/streamtitle", "", params), response);
    return response;
}

TEST_F(CastConnectionTest, APostedTitleGoesOutAtOnceOrAfterTheDelay) {
    KESTROVA_REQUIRE_ICECAST();
    KESTROVA_REQUIRE_TOOL("lame");
    StartEncoder();
    // The plug-in is built from the instance alone, so the encoder has to be reachable through it
    // before a title is posted.
    InstallStreamingModule(*instance, TRef<IBassStreamingEncoder>(encoder.get()));
    auto plugin = New<TEncoderRESTPlugin>(Inst());
    // The delay of 5 s is longer than the 2 s allowed for "News", so a title seen in that time
    // must have gone past the delay.
    auto mp3 = AddIcecast("live", sfMP3, [](TIcecastEncoderConnection& c) { c.SetTitleUpdateDelay(5); });
    ASSERT_TRUE(WaitForState(TRef<TBaseShoutcastEncoderConnection>(mp3.get()), ecsConnected));

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CastPostTitle(*plugin, "News", "1").Content, "ok");
    EXPECT_TRUE(WaitUntil([&] { return TitleOf("/live") == "News"; }, 2000)) << TitleOf("/live");

    // Without "immediately" the connection's delay holds it back.
    start = std::chrono::steady_clock::now();
    // The reply is "ok" at once although the title waits; it confirms that the title was accepted,
    // not that the server shows it.
    EXPECT_EQ(CastPostTitle(*plugin, "Weather", "").Content, "ok");
    std::vector<std::pair<std::string, double>> seen;
    WaitUntil(
        [&] {
            const std::string title = TitleOf("/live");
            if (seen.empty() || seen.back().first != title)
                seen.emplace_back(title, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            return title == "Weather";
        },
        7000);
    // Two entries mean that the old title stayed until the new one replaced it, with no empty
    // title in between.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, "News");
    EXPECT_EQ(seen[1].first, "Weather");
    EXPECT_GE(seen[1].second, 4.0) << "the old title still shows after 4 s";
    EXPECT_LE(seen[1].second, 7.0);
    // Released before the fixture takes down the encoder and the instance that the plug-in works
    // with.
    plugin = nullptr;
}

TEST_F(CastConnectionTest, APostedTitleReachesTheServerCleanedAndCut) {
    KESTROVA_REQUIRE_ICECAST();
    KESTROVA_REQUIRE_TOOL("lame");
    StartEncoder();
    InstallStreamingModule(*instance, TRef<IBassStreamingEncoder>(encoder.get()));
    auto plugin = New<TEncoderRESTPlugin>(Inst());
    auto mp3 = AddIcecast("live");
    ASSERT_TRUE(WaitForState(TRef<TBaseShoutcastEncoderConnection>(mp3.get()), ecsConnected));
    // 10,000 bytes with line ends and a NUL; two-byte characters around the 1024-byte cut.
    std::string title;
    while (title.size() < 9990) title += "\xC3\xA4" + std::string("b\r\n") + std::string(1, '\0');
    // Each round adds 6 bytes: two for the letter, three for "b" and its line end, one for the
    // NUL. 1665 rounds give exactly 9990, and this fills up to 10,000. The NUL is added as a
    // counted string because a literal would end at it.
    title.resize(10000, 'z');
    EXPECT_EQ(CastPostTitle(*plugin, title, "1").Content, "ok");
    // Declared outside the poll so that the checks below use the text that ended it, without
    // asking the server again.
    std::string shown;
    ASSERT_TRUE(WaitUntil(
        [&] {
            shown = TitleOf("/live");
            return shown.rfind("\xC3\xA4" "b", 0) == 0;
        },
        2000))
        << shown;
    // If line ends and NULs are dropped, each round leaves 3 bytes. 341 rounds make 1023, and the
    // next two-byte letter would end at 1025, past the limit, so the text stops a byte short. The
    // lower bound of 1020 allows for such a gap.
    EXPECT_LE(shown.size(), 1024u);
    EXPECT_GE(shown.size(), 1020u);
    // The NUL is appended as a counted string here too; inside the literal it would end the set of
    // characters to look for.
    EXPECT_EQ(shown.find_first_of(std::string("\r\n\t") + std::string(1, '\0')), std::string::npos);
    EXPECT_EQ(shown, sound::CastCleanText(title, 1024)) << "the cut falls between two characters";
    plugin = nullptr;
}

} // namespace
} // namespace kestrova::test
