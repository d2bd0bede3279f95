#include "core/files/file_manager.h"
#include "core/ini_file_configuration.h"
#include "peer_process.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

namespace kestrova::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

std::string ReadAll(IStream& stream) {
    std::string data;
    char buffer[65536];
    while (int32_t got = stream.Read(buffer, sizeof buffer)) data.append(buffer, static_cast<size_t>(got));
    return data;
}

class FileDownload : public ::testing::Test {
protected:
    static constexpr int64_t kSize = 300007;

    void SetUp() override {
        served = folder.File("served");
        cache = folder.File("cache");
        fs::create_directory(served);
        fs::create_directory(cache);
        WriteStaircaseFile(served + "/x.bin", kSize);
        config->WriteString(ccMain, "FileManagement", "CacheDirectory", cache);
        instance->SetConfig(config);
    }

    TRef<TFileManager> Manager(TFileManagerHooks hooks = {}) {
        return New<TFileManager>(TInstanceRef(instance.get()), std::move(hooks));
    }

    // Starts a peer that prints its port first; 0 when it did not come up.
    int StartPeer(const std::vector<std::string>& argv) {
        if (!peer.Start(argv)) return 0;
        std::string line = peer.ReadLine();
        size_t at = line.find("port ");
        try {
            return std::stoi(at == std::string::npos ? line : line.substr(at + 5));
        } catch (...) {
            return 0;
        }
    }

    // Starts the download peer; the base URL ("http://127.0.0.1:<port>"), or empty.
    std::string StartDownloadServer() {
        int port = StartPeer({"/usr/bin/python3", "-u", PeerScriptFolder() + "/download_server.py"});
        return port == 0 ? std::string() : "http://127.0.0.1:" + std::to_string(port);
    }

    // Neither the message nor any log line shows the user or password of a location.
    void ExpectNoCredentials(const std::string& message) {
        EXPECT_EQ(message.find("secret"), std::string::npos) << message;
        EXPECT_EQ(message.find("user:"), std::string::npos) << message;
        for (const auto& entry : instance->Logger().Entries())
            EXPECT_EQ(entry.message.find("secret"), std::string::npos) << entry.message;
    }

    std::string CaughtMessage(const std::string& location, TRef<TFileManager> manager = nullptr) {
        try {
            (manager ? manager : Manager())->CreateStreamForFile(location);
        } catch (const Exception& e) {
            return e.what();
        }
        return "(no error)";
    }

    TTempFolder folder;
    std::string served, cache;
    TPeerProcess peer;
    TRef<IConfiguration> config = TIniFileConfiguration::Create(folder.Path());
    TRef<TTestInstance> instance = NewTestInstance();
};

TEST_F(FileDownload, HttpGivesTheBodyAndTheDownloadGoesWithTheLastReader) {
    int port = StartPeer({"/usr/bin/python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", served, "0"});
    if (port == 0) KESTROVA_PEER_MISSING("python3 -m http.server did not start");
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x.bin";
    auto manager = Manager();
    TRef<IStream> first = manager->CreateStreamForFile(url);
    TRef<IStream> second = manager->CreateStreamForFile(url);
    std::string data = ReadAll(*first);
    ASSERT_EQ(static_cast<int64_t>(data.size()), kSize);
    EXPECT_TRUE(IsStaircase(data.data(), 0, kSize));
    auto files = FilesIn(cache);
    ASSERT_EQ(files.size(), 1u) << "one download for both readers";
    EXPECT_EQ(fs::path(files[0]).extension(), ".tmp");
    first.Reset();
    EXPECT_EQ(FilesIn(cache).size(), 1u);
    EXPECT_EQ(ReadAll(*second).size(), static_cast<size_t>(kSize));
    second.Reset();
    EXPECT_TRUE(FilesIn(cache).empty());

    EXPECT_EQ(CaughtMessage("http://127.0.0.1:" + std::to_string(port) + "/none.bin"), "HTTP 404: File not found");
    EXPECT_TRUE(FilesIn(cache).empty()) << "a failed download leaves no file";
}

TEST_F(FileDownload, FtpWithUserAndPasswordFromTheLocation) {
    if (!PythonHasModule("pyftpdlib")) KESTROVA_PEER_MISSING("python3-pyftpdlib is not installed");
    int port = StartPeer({"/usr/bin/python3", "-u", PeerScriptFolder() + "/ftp_server.py", served});
    if (port == 0) KESTROVA_PEER_MISSING("the FTP server did not start");
    std::string hostPort = "127.0.0.1:" + std::to_string(port);
    TRef<IStream> stream = Manager()->CreateStreamForFile("ftp://user:secret@" + hostPort + "/x.bin");
    std::string data = ReadAll(*stream);
    ASSERT_EQ(static_cast<int64_t>(data.size()), kSize);
    EXPECT_TRUE(IsStaircase(data.data(), 0, kSize));

    std::string wrong = CaughtMessage("ftp://user:secretwrong@" + hostPort + "/x.bin");
    EXPECT_EQ(wrong, "FTP error");
    EXPECT_EQ(CaughtMessage("ftp://user:secret@" + hostPort + "/none.bin"), "FTP error");
    for (const auto& entry : instance->Logger().Entries())
        EXPECT_EQ(entry.message.find("secret"), std::string::npos) << entry.message;
}

TEST_F(FileDownload, HttpsVerifiesTheCertificate) {
    if (!ProgramExists("/usr/bin/openssl")) KESTROVA_PEER_MISSING("openssl is not installed");
    std::string certificate = folder.File("cert.pem"), key = folder.File("key.pem");
    {
        TPeerProcess openssl;
        ASSERT_TRUE(openssl.Start({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                                   "-out", certificate, "-days", "1", "-subj", "/CN=127.0.0.1"}));
        openssl.ReadLine(30000); // ends when openssl exits and closes its output
    }
    ASSERT_TRUE(fs::exists(certificate));
    int port = StartPeer({"/usr/bin/python3", "-u", PeerScriptFolder() + "/tls_http_server.py", served, certificate, key});
    if (port == 0) KESTROVA_PEER_MISSING("the TLS server did not start");
    std::string message = CaughtMessage("https://u:secret@127.0.0.1:" + std::to_string(port) + "/x.bin");
    EXPECT_EQ(message.rfind("HTTP 0: ", 0), 0u) << message;
    EXPECT_NE(message.find("certificate"), std::string::npos) << message;
    EXPECT_EQ(message.find("Invalid protocol"), std::string::npos) << message;
    EXPECT_EQ(message.find("secret"), std::string::npos) << message;
}

TEST_F(FileDownload, ASilentServerMakesTheDownloadFailInsteadOfHanging) {
    int port = StartPeer({"/usr/bin/python3", "-u", PeerScriptFolder() + "/silent_server.py"});
    if (port == 0) KESTROVA_PEER_MISSING("the silent server did not start");
    config->WriteString(ccMain, "Options", "HTTPTimeout", "500");
    std::string message = CaughtMessage("http://127.0.0.1:" + std::to_string(port) + "/x.bin");
    EXPECT_EQ(message.rfind("HTTP 0: ", 0), 0u) << message;
    EXPECT_TRUE(FilesIn(cache).empty());
}

TEST_F(FileDownload, OnlyHttpHttpsAndFtpAreFetched) {
    // Other schemes are no network locations: they are taken as file names and not found.
    std::string message = CaughtMessage("file:///etc/passwd");
    EXPECT_NE(message.find("file:///etc/passwd"), std::string::npos) << message;
    EXPECT_EQ(CaughtMessage("http://"), "HTTP 0: No host part in the URL");
}

// What a download on its own thread came to.
struct TBackgroundOpen {
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;
    std::string error;
    TRef<IStream> stream;

    void End(TRef<IStream> iStream, std::string iError) {
        {
            std::lock_guard guard(lock);
            stream = std::move(iStream);
            error = std::move(iError);
            ended = true;
        }
        changed.notify_all();
    }
    bool Ended() {
        std::lock_guard guard(lock);
        return ended;
    }
};

std::thread OpenInBackground(TRef<TFileManager> manager, const std::string& location, TBackgroundOpen& oOpen) {
    return std::thread([manager, location, &oOpen] {
        try {
            oOpen.End(manager->CreateStreamForFile(location), {});
        } catch (const Exception& e) {
            oOpen.End(nullptr, e.what());
        }
    });
}

TEST_F(FileDownload, ASlowDownloadDoesNotHoldUpOtherOpens) {
    std::string base = StartDownloadServer();
    if (base.empty()) KESTROVA_PEER_MISSING("the download server did not start");
    std::string local = folder.File("local.wav");
    WriteStaircaseFile(local, 4096);
    auto manager = Manager();
    TBackgroundOpen download;
    std::thread downloader = OpenInBackground(manager, base + "/slow", download);
    ASSERT_EQ(peer.ReadLine(), "request /slow") << "the transfer runs";

    TBackgroundOpen localOpen;
    auto started = std::chrono::steady_clock::now();
    std::thread opener([&] {
        manager->GetOptions();
        localOpen.End(manager->CreateStreamForFile(local), {});
    });
    // Whichever ends first: the slow body takes a minute, the local open a moment.
    bool downloadStillRan = false;
    {
        std::unique_lock guard(localOpen.lock);
        localOpen.changed.wait(guard, [&] { return localOpen.ended; });
        downloadStillRan = !download.Ended();
    }
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::cout << "the local open took " << took.count() << " ms while the download ran" << std::endl;
    EXPECT_TRUE(downloadStillRan) << "the local open waited for the download";
    EXPECT_TRUE(localOpen.stream && ReadAll(*localOpen.stream).size() == 4096u);

    peer.Stop(); // ends the transfer with an error
    opener.join();
    downloader.join();
    EXPECT_FALSE(download.error.empty());
    EXPECT_TRUE(FilesIn(cache).empty()) << "the broken download left its file";
}

TEST_F(FileDownload, TwoOpensOfOneLocationAtOnceMakeOneTransfer) {
    std::string base = StartDownloadServer();
    if (base.empty()) KESTROVA_PEER_MISSING("the download server did not start");
    std::promise<void> joined;
    auto manager = Manager(TFileManagerHooks{.joinedOpen = [&](const std::string&) { joined.set_value(); }});
    std::string location = base + "/held/x.bin";
    TBackgroundOpen first, second;
    std::thread firstThread = OpenInBackground(manager, location, first);
    ASSERT_EQ(peer.ReadLine(), "request /held/x.bin");
    std::thread secondThread = OpenInBackground(manager, location, second);
    bool secondJoined = joined.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_FALSE(second.Ended()) << "the second open must wait for the first one's transfer";
    manager->CreateStreamForFile(base + "/release");
    firstThread.join();
    secondThread.join();
    ASSERT_TRUE(secondJoined) << "the second open did not join the transfer under way";

    ASSERT_TRUE(first.stream && second.stream) << first.error << second.error;
    for (TBackgroundOpen* open : {&first, &second}) {
        std::string data = ReadAll(*open->stream);
        ASSERT_EQ(data.size(), 100000u);
        EXPECT_TRUE(IsStaircase(data.data(), 0, 100000));
    }
    EXPECT_EQ(FilesIn(cache).size(), 1u) << "one download for both readers";
    EXPECT_EQ(ReadAll(*manager->CreateStreamForFile(base + "/count/held/x.bin")), "1");
    first.stream.Reset();
    second.stream.Reset();
    EXPECT_TRUE(FilesIn(cache).empty());
}

// A download past a bound fails with an error that names the location without its user and
// password, and leaves nothing in the cache.
TEST_F(FileDownload, DownloadsPastTheirBoundsFailAndLeaveNoFile) {
    std::string base = StartDownloadServer();
    if (base.empty()) KESTROVA_PEER_MISSING("the download server did not start");
    config->WriteString(ccMain, "FileManagement", "MaxDownloadSize", "1048576");
    config->WriteString(ccMain, "FileManagement", "LowSpeedTime", "2");
    config->WriteString(ccMain, "Options", "HTTPTimeout", "60000"); // only the bounds end these
    auto manager = Manager();
    EXPECT_EQ(manager->GetMaxDownloadSize(), 1048576);
    std::string tooLarge = "is larger than 1048576 bytes";
    std::string tooSlow = "was slower than 1024 bytes per second for 2 seconds";
    struct TCase {
        std::string path, expected;
    };
    const TCase cases[] = {
        {"/endless", tooLarge}, // no length: caught while receiving
        {"/big", tooLarge},     // the announced length is too large
        {"/stall", tooSlow},
        {"/slow", tooSlow},
    };
    std::string hostPort = base.substr(std::string("http://").size());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.path);
        std::string message = CaughtMessage("http://user:secret@" + hostPort + c.path, manager);
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        EXPECT_NE(message.find(base + c.path), std::string::npos) << message;
        ExpectNoCredentials(message);
        EXPECT_TRUE(FilesIn(cache).empty()) << "a partial download stayed in the cache";
    }
}

} // namespace
} // namespace kestrova::test
