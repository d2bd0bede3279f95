#include "core/exceptions.h"
#include "core/ini_file_configuration.h"
#include "core/net/id_http_ex.h"
#include "core/strings_adapter.h"
#include "peer_process.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace kestrova::test {
namespace {

namespace fs = std::filesystem;

class HttpClient : public ::testing::Test {
protected:
    void SetUp() override {
        served = folder.File("served");
        fs::create_directory(served);
        std::ofstream(served + "/page.txt", std::ios::binary) << "first line\nsecond line\xE2\x98\x95\n";
        config->WriteString(ccMain, "Options", "HTTPTimeout", "500");
        instance->SetConfig(config);
    }

    // Starts a peer that prints its port first (http.server: "... port N ..."); 0 when it did
    // not come up.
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
    int StartScript(const std::string& script, std::vector<std::string> arguments = {}) {
        std::vector<std::string> argv{"/usr/bin/python3", "-u", PeerScriptFolder() + "/" + script};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return StartPeer(argv);
    }
    static std::string Local(int port, const std::string& path = "/") {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    TIdHTTPEx Client() { return TIdHTTPEx(TInstanceRef(instance.get())); }

    template <class F> static std::string ErrorOf(F&& fn) {
        try {
            fn();
        } catch (const Exception& e) {
            return e.what();
        }
        return "(no error)";
    }

    TTempFolder folder;
    std::string served;
    TPeerProcess peer;
    TRef<IConfiguration> config = TIniFileConfiguration::Create(folder.Path());
    TRef<TTestInstance> instance = NewTestInstance();
};

TEST_F(HttpClient, GetAnswersTheServedFileAndRaisesTheStatusOfAMissingOne) {
    int port = StartPeer({"/usr/bin/python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", served, "0"});
    if (port == 0) KESTROVA_PEER_MISSING("python3 -m http.server did not start");
    EXPECT_EQ(Client().Get(Local(port, "/page.txt")), "first line\nsecond line\xE2\x98\x95\n");
    EXPECT_EQ(ErrorOf([&] { Client().Get(Local(port, "/none.txt")); }), "HTTP 404: File not found");
}

TEST_F(HttpClient, ASilentServerEndsTheRequestAfterTheTimeOut) {
    int port = StartScript("silent_server.py");
    if (port == 0) KESTROVA_PEER_MISSING("the silent server did not start");
    auto start = std::chrono::steady_clock::now();
    std::string message = ErrorOf([&] { Client().Get(Local(port)); });
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_NE(message, "(no error)");
    EXPECT_EQ(message.rfind("HTTP ", 0), std::string::npos) << "a network failure, not a status: " << message;
    EXPECT_GE(elapsed, std::chrono::milliseconds(500));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST_F(HttpClient, ASlowAnswerThatKeepsComingIsNotCut) {
    int port = StartScript("slow_server.py");
    if (port == 0) KESTROVA_PEER_MISSING("the slow server did not start");
    // 15 bytes 200 ms apart: 3 s in all, six times the time-out.
    EXPECT_EQ(Client().Get(Local(port)), "slow but steady");
}

TEST_F(HttpClient, TheChallengeIsAnsweredInsideOneGet) {
    int port = StartScript("basic_auth_server.py");
    if (port == 0) KESTROVA_PEER_MISSING("the Basic auth server did not start");
    EXPECT_EQ(Client().Get("http://u:p@127.0.0.1:" + std::to_string(port) + "/"), "welcome");
    EXPECT_EQ(peer.ReadLine(), "auth -") << "the first try goes without credentials";
    EXPECT_EQ(peer.ReadLine(), "auth Basic dTpw");

    std::string refused = ErrorOf([&] { Client().Get("http://u:wrong@127.0.0.1:" + std::to_string(port) + "/"); });
    EXPECT_EQ(refused.rfind("HTTP 401: ", 0), 0u) << refused;
    EXPECT_EQ(refused.find("wrong"), std::string::npos) << "the password stays out of the message";
}

TEST_F(HttpClient, FormsAndOtherRequestsSendTheirBody) {
    int port = StartScript("form_echo_server.py");
    if (port == 0) KESTROVA_PEER_MISSING("the form echo server did not start");
    TRef<IStrings> fields = TStringsAdapter::Create();
    fields->Add("a=1");
    fields->Add("b=x y");
    fields->Add("c=&=\xC3\xA9");
    std::string echo = Client().PostForm(Local(port, "/form"), fields);
    EXPECT_EQ(echo.substr(0, echo.rfind('\n')),
              "POST\napplication/x-www-form-urlencoded\na=1&b=x+y&c=%26%3D%C3%A9");
    EXPECT_EQ(echo.substr(echo.rfind('\n') + 1).rfind("Kestrova/", 0), 0u) << echo;

    std::string put = Client().Request("PUT", Local(port, "/doc"), "{\"x\":1}", "application/json");
    EXPECT_EQ(put.substr(0, put.rfind('\n')), "PUT\napplication/json\n{\"x\":1}");
}

TEST_F(HttpClient, HttpsIsVerifiedAgainstTheTrustedAuthorities) {
    if (!ProgramExists("/usr/bin/openssl")) KESTROVA_PEER_MISSING("openssl is not installed");
    std::string certificate = folder.File("cert.pem"), key = folder.File("key.pem");
    {
        TPeerProcess openssl;
        ASSERT_TRUE(openssl.Start({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                                   "-out", certificate, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                                   "subjectAltName=IP:127.0.0.1"}));
        openssl.ReadLine(30000); // ends when openssl exits and closes its output
    }
    ASSERT_TRUE(fs::exists(certificate));
    int port = StartScript("tls_http_server.py", {served, certificate, key});
    if (port == 0) KESTROVA_PEER_MISSING("the TLS server did not start");
    std::string url = "https://127.0.0.1:" + std::to_string(port) + "/page.txt";
    // A TLS handshake with a busy peer may take longer than the short time-out of the others.
    config->WriteString(ccMain, "Options", "HTTPTimeout", "10000");

    std::string refused = ErrorOf([&] { Client().Get(url); });
    EXPECT_NE(refused.find("certificate"), std::string::npos) << refused;

    TIdHTTPEx trusting = Client();
    trusting.SetCAFile(certificate);
    EXPECT_EQ(trusting.Get(url), "first line\nsecond line\xE2\x98\x95\n");
}

TEST_F(HttpClient, TheTimeOutComesFromTheSettingsOrIsTenSeconds) {
    EXPECT_EQ(Client().GetTimeout(), 500);
    EXPECT_EQ(TIdHTTPEx(nullptr).GetTimeout(), 10000);
    auto bare = NewTestInstance();
    bare->SetConfig(TIniFileConfiguration::Create(folder.File("empty")));
    EXPECT_EQ(TIdHTTPEx(TInstanceRef(bare.get())).GetTimeout(), 10000);
}

TEST_F(HttpClient, OnlyHttpAndHttpsAreRequested) {
    EXPECT_NE(ErrorOf([&] { Client().Get("file:///etc/hostname"); }).find("not supported"), std::string::npos);
    EXPECT_NE(ErrorOf([&] { Client().Get("http://"); }), "(no error)");
}

} // namespace
} // namespace kestrova::test
