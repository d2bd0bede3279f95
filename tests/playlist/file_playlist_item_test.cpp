// The file item: its stored forms, the "~" suffix, metadata sidecars, the audio source it builds
// on a device, the error check and automatic cueing.

#include "core/audio_device_config.h"
#include "core/audio_device_list.h"
#include "core/contracts/auto_cue_engine.h"
#include "core/ini_file_configuration.h"
#include "core/instance_object.h"
#include "core/xml.h"
#include "support/fake_playback_device.h"
#include "support/file_item_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace kestrova::test {
namespace {

// The engine a test registers: remembers the item and the positions it was asked for.
class TFakeAutoCueEngine : public TInstanceObject, public virtual IAutoCueEngine {
    KESTROVA_CLASS(TFakeAutoCueEngine)
public:
    using TInstanceObject::TInstanceObject;
    // Keeps only the item's address, for comparison. It holds no reference, so the pointer must
    // not be followed once the item is gone.
    void PerformAutoCueSelective(const TRef<IFilePlaylistItem>& iItem, TCuePositionTypes iTypes) override {
        lastItem = iItem.get();
        lastTypes = iTypes;
        ++calls;
    }
    // Static because the engine object is created through the factory and the test never gets hold
    // of it. The values survive from test to test, so reset the counter before use.
    static inline IFilePlaylistItem* lastItem = nullptr;
    static inline TCuePositionTypes lastTypes;
    static inline int calls = 0;
};
KESTROVA_CLASS_IMPL(TFakeAutoCueEngine)

using TFilePlaylistItemTest = TFileItemFixture;

TEST_F(TFilePlaylistItemTest, FilenameIsWrittenUnlessFilteredAndLegacyUrlIsRead) {
    auto item = NewFileItem("/music/Song.mp3");
    EXPECT_NE(item->GetFilteredXML({}).find("<Filename>/music/Song.mp3</Filename>"), std::string::npos);
    EXPECT_EQ(item->GetFilteredXML({pidFilename}).find("Filename"), std::string::npos);
    // Both elements set the same name and the later one in the document wins: with Filename first
    // and URL second the result is "/old/a.mp3", and in the opposite order it is "/new/b.mp3".
    struct TCase {
        const char* children;
        const char* expected;
    } cases[] = {
        {"<URL>/old/a.mp3</URL>", "/old/a.mp3"},
        {"<Filename>/new/b.mp3</Filename><URL>/old/a.mp3</URL>", "/old/a.mp3"},
        {"<URL>/old/a.mp3</URL><Filename>/new/b.mp3</Filename>", "/new/b.mp3"},
    };
    for (const TCase& c : cases) {
        auto loaded = New<TFilePlaylistItem>(Inst());
        loaded->LoadFromXML(
            LoadXMLString(std::string("<Item Class=\"File\">") + c.children + "</Item>")->DocumentElement());
        EXPECT_EQ(loaded->GetFilename(), c.expected) << c.children;
    }
}

TEST_F(TFilePlaylistItemTest, BothClassesComeFromTheFactoryAsFileItems) {
    factory->RegisterClass(IPlaylistItem::IID, TFilePlaylistItem::FactoryClass(), 0);
    factory->RegisterClass(IPlaylistItem::IID, TNetworkFilePlaylistItem::FactoryClass(), 0);
    struct TCase {
        const char* classID;
        const char* description;
        bool network;
    } cases[] = {{"File", "File", false}, {"NetworkFile", "Network file", true}};
    for (const TCase& c : cases) {
        TRef<IPlaylistItem> item = factory->CreatePlaylistItemFromXMLString(
            std::string("<PlaylistItem Class=\"") + c.classID + "\"><Filename>/music/a.mp3</Filename></PlaylistItem>");
        auto file = Supports<IFilePlaylistItem>(item);
        ASSERT_NE(file, nullptr) << c.classID;
        EXPECT_EQ(file->GetFilename(), "/music/a.mp3");
        // Both classes are file items, so only this check tells them apart: the network class must
        // appear for "NetworkFile" and must not appear for "File".
        EXPECT_EQ(Supports<TNetworkFilePlaylistItem>(item) != nullptr, c.network) << c.classID;
        int found = 0;
        // Walks the whole list instead of stopping at the first match, so that an ID listed twice
        // is noticed too.
        for (const TRef<IFactoryClass>& itemClass : factory->GetClasses(IPlaylistItem::IID)) {
            if (itemClass->GetClassID() != c.classID)
                continue;
            ++found;
            EXPECT_EQ(itemClass->GetClassDescription(), c.description);
            auto adapter = Supports<IFilePlaylistItemClass>(itemClass);
            ASSERT_NE(adapter, nullptr) << c.classID;
            // An invented extension, to show that the class does not limit itself to a known list.
            EXPECT_TRUE(adapter->SupportsExtension(".xyz"));
        }
        EXPECT_EQ(found, 1) << c.classID;
    }
}

TEST_F(TFilePlaylistItemTest, TildeSuffixSetsTheChosenPositions) {
    // The number after "~" counts seconds back from the end: with a duration of 200, "~12.5" gives
    // 200 - 12.5 = 187.5. No option, no suffix or a suffix that is not a number gives an empty
    // set.
    struct TCase {
        const char* name;
        std::initializer_list<TFileImportOption> options;
        TCuePositionTypes expected;
    } cases[] = {
        {"Song~12.5.mp3", {fioTildeAsFadeOut}, {ptFadeOut}},
        {"Song~12.5.mp3", {fioTildeAsStartNext, fioTildeAsOutro}, {ptStartNext, ptOutro}},
        {"Song~12.5.mp3", {}, {}},
        {"Song.mp3", {fioTildeAsFadeOut}, {}},
        {"Song~x.mp3", {fioTildeAsFadeOut}, {}},
    };
    for (const TCase& c : cases) {
        auto item = NewFileItem(File(c.name));
        // Must come before UpdateTilde, because the position is calculated from the duration.
        item->SetDuration(200);
        SetImportOptions(c.options);
        EXPECT_EQ(item->UpdateTilde(), c.expected) << c.name;
        // Goes through all three positions, so that one that was not chosen is also shown to have
        // stayed at 0.
        for (TCuePositionType type : {ptStartNext, ptOutro, ptFadeOut})
            EXPECT_DOUBLE_EQ(item->GetCuePosition(type), c.expected.Contains(type) ? 187.5 : 0.0) << c.name;
    }
}

// The value is read without touching the process's number format, so another thread that
// formats numbers under a locale with "," is not disturbed and does not disturb it.
TEST_F(TFilePlaylistItemTest, TildeSuffixIsReadTheSameUnderAnotherLocale) {
    // The locale applies to the whole process, including the thread started below. On a CI machine
    // a missing locale is a failure rather than a skip, so the check cannot drop out unnoticed.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        if (UnderCI())
            FAIL() << "locale de_DE.UTF-8 missing";
        GTEST_SKIP() << "locale de_DE.UTF-8 missing (scripts/install-deps.sh generates it)";
    }
    std::atomic<bool> stop{false};
    std::atomic<int> wrongTexts{0};
    // Prints 1.5 over and over and expects "1,5". If reading the suffix switched the process to
    // another number format even briefly, this thread could see "1.5" and count it.
    std::thread formatter([&] {
        char text[32];
        while (!stop) {
            std::snprintf(text, sizeof text, "%.1f", 1.5);
            if (std::string(text) != "1,5")
                ++wrongTexts;
        }
    });
    SetImportOptions({fioTildeAsFadeOut});
    // Only non-fatal checks belong in this loop: a fatal one would return while the thread is
    // still joinable, and destroying such a thread ends the process.
    for (int i = 0; i < 50; ++i) {
        auto item = NewFileItem(File("Song~12.5.mp3"));
        item->SetDuration(200);
        EXPECT_EQ(item->UpdateTilde(), TCuePositionTypes{ptFadeOut});
        EXPECT_DOUBLE_EQ(item->GetCuePosition(ptFadeOut), 187.5);
    }
    stop = true;
    formatter.join();
    // Restored only after the join; earlier, the thread could print "1.5" and count an error that
    // the test itself had caused.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(wrongTexts, 0);
}

class TSidecarTest : public TFileItemFixture {
protected:
    // Puts title and extra into the XML as they are, so the caller must pass text that is already
    // valid there. Returns the path so that the caller can remove the file later.
    std::string WriteSidecar(const std::string& name, const std::string& title,
                             const std::string& extra = "") {
        WriteBytes(name, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Item Class=\"File\"><Title>" +
                             title + "</Title>" + extra + "</Item>\n");
        return name;
    }
};

TEST_F(TSidecarTest, FolderSidecarFirstThenTheOneBesideTheFile) {
    const std::string kmdFolder = File("kmd");
    std::filesystem::create_directory(kmdFolder);
    instance->SetKMDFolder(kmdFolder);
    auto item = NewFileItem(File("Song.mp3"));
    // So far only the file beside the song exists, so the lookup has to pass over the empty
    // folder. Once the folder has its own sidecar, that one is preferred.
    WriteSidecar(File("Song.mp3.kmd"), "Beside");
    EXPECT_TRUE(item->LoadKMD());
    EXPECT_EQ(item->GetTitle(), "Beside");
    WriteSidecar(kmdFolder + "/Song.mp3.kmd", "InFolder");
    EXPECT_TRUE(item->LoadKMD());
    EXPECT_EQ(item->GetTitle(), "InFolder");
    // A missing sidecar is an ordinary result, reported by false and not by an exception.
    EXPECT_FALSE(NewFileItem(File("Other.mp3"))->LoadKMD());
}

TEST_F(TSidecarTest, SaveWritesIntoTheFolderWithoutNameOrDatabaseLink) {
    KESTROVA_REQUIRE_TOOL("xmllint");
    const std::string kmdFolder = File("kmd");
    std::filesystem::create_directory(kmdFolder);
    // This folder ends in a slash while the other tests give it without one; both forms must lead
    // to the same sidecar path.
    instance->SetKMDFolder(kmdFolder + "/");
    auto item = NewFileItem(File("Song.mp3"));
    // Contains characters that XML has to escape. The text must come back unchanged when another
    // item reads the sidecar below.
    item->SetTitle("Saved & <sound>");
    item->SetDatabase("MusicDB");
    item->SetDatabaseID("17");
    item->SetCuePosition(ptCueIn, 1.5);
    item->SaveKMD();
    const std::string sidecar = kmdFolder + "/Song.mp3.kmd";
    ASSERT_TRUE(std::filesystem::exists(sidecar));
    EXPECT_FALSE(std::filesystem::exists(File("Song.mp3.kmd")));
    const std::string text = ReadBytes(sidecar);
    EXPECT_EQ(text.find("Filename"), std::string::npos);
    EXPECT_EQ(text.find("MusicDB"), std::string::npos);
    EXPECT_NE(text.find("\n  <"), std::string::npos) << "indented: " << text;
    // A separate parser confirms that the file is well-formed, so the check does not rest only on
    // the program reading its own output.
    EXPECT_EQ(RunTool("xmllint --noout " + ShellQuote(sidecar)).exitCode, 0);
    auto reread = NewFileItem(File("Song.mp3"));
    EXPECT_TRUE(reread->LoadKMD());
    EXPECT_EQ(reread->GetTitle(), "Saved & <sound>");
    EXPECT_DOUBLE_EQ(reread->GetCuePosition(ptCueIn), 1.5);
}

TEST_F(TSidecarTest, SidecarNeverChangesTheFileName) {
    auto item = NewFileItem(File("Song.mp3"));
    // The sidecar names another file on purpose. If loading took it over, the item would
    // afterwards play something other than the file the sidecar belongs to.
    WriteSidecar(File("Song.mp3.kmd"), "T", "<Filename>/elsewhere/x.mp3</Filename>");
    EXPECT_TRUE(item->LoadKMD());
    EXPECT_EQ(item->GetFilename(), File("Song.mp3"));
}

TEST_F(TSidecarTest, NetworkLocationsHaveNoSidecar) {
    // Even a sidecar that the folder holds under the location's file name is not taken.
    const std::string kmdFolder = File("kmd");
    std::filesystem::create_directory(kmdFolder);
    instance->SetKMDFolder(kmdFolder);
    const std::string stale = WriteSidecar(kmdFolder + "/Song.mp3.kmd", "Local");
    auto item = NewFileItem("http://127.0.0.1:9/Song.mp3");
    EXPECT_FALSE(item->LoadKMD());
    EXPECT_NE(item->GetTitle(), "Local");
    // Removed before saving, so that the folder is empty unless SaveKMD writes something.
    std::filesystem::remove(stale);
    item->SaveKMD();
    EXPECT_TRUE(std::filesystem::is_empty(kmdFolder));
    // A location mistaken for a relative path would start with a directory called "http:".
    EXPECT_FALSE(std::filesystem::exists("http:"));
}

TEST_F(TSidecarTest, MalformedSidecarRaisesTheReadersError) {
    // Title is closed by the wrong end tag, which makes the text malformed.
    WriteBytes(File("Song.mp3.kmd"), "<Item><Title>x</Item>");
    auto item = NewFileItem(File("Song.mp3"));
    try {
        item->LoadKMD();
        ADD_FAILURE() << "no exception";
    } catch (const EMessage& e) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. Only the fixed parts of the message are compared, not the parser's own wording.
        EXPECT_EQ(std::string(e.what()).rfind("XML Error ", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find(", Line "), std::string::npos) << e.what();
    }
}

class TFileSourceTest : public TFileItemFixture {
protected:
    void SetUp() override {
        TFileItemFixture::SetUp();
        // The text is 16 bytes long, which is the size expected of the virtual file below.
        WriteBytes(File("Song.mp3"), "not really audio");
        device = MakeRef<TFakePlaybackDevice>("ErrorCheck");
        device->SourceDuration = 42.5;
    }
    void TearDown() override {
        // The recorded calls hold their items, and the items the instance.
        device->Calls.clear();
        TFileItemFixture::TearDown();
    }
    // The reference points into the device's list, so it is valid only until the calls are
    // cleared. Use it only after a build has been recorded.
    const TDeviceCall& LastCall() const {
        EXPECT_FALSE(device->Calls.empty());
        return device->Calls.back();
    }
    TRef<TFakePlaybackDevice> device;
};

TEST_F(TFileSourceTest, PlainFileGoesThroughTheFileManager) {
    auto item = NewFileItem(File("Song.mp3"));
    item->BuildSource(TRef<IPlaybackDevice>(device.get()), nullptr);
    ASSERT_EQ(device->Calls.size(), 1u);
    EXPECT_EQ(LastCall().Operation, "VirtualFile");
    ASSERT_NE(LastCall().File, nullptr);
    EXPECT_EQ(LastCall().File->GetSize(), 16);
    device->Calls.clear();
}

TEST_F(TFileSourceTest, WithoutTheFileManagerTheDeviceOpensTheFile) {
    auto item = NewFileItem(File("Song.mp3"));
    // With this option the device is given the name and no file object, so the operation changes
    // from "VirtualFile" to "File".
    item->SetOptions({pioNoFileManager});
    item->BuildSource(TRef<IPlaybackDevice>(device.get()), nullptr);
    ASSERT_EQ(device->Calls.size(), 1u);
    EXPECT_EQ(LastCall().Operation, "File");
    EXPECT_EQ(LastCall().Filename, File("Song.mp3"));
}

// A web server on 127.0.0.1 that answers every request with the same body.
class TOneBodyWebServer {
public:
    // The port stays 0 in the zeroed address, so the system picks a free one and getsockname reads
    // it back. If a step fails, the constructor returns with m_port still 0 and no thread, which
    // Started() reports.
    explicit TOneBodyWebServer(std::string body) : m_body(std::move(body)) {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_socket, 4) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // The order matters: shutdown ends the blocked accept, join waits until Serve is done with the
    // socket, and only then is it closed. Closing first could let the thread work on a descriptor
    // number that has been given out again.
    ~TOneBodyWebServer() {
        ::shutdown(m_socket, SHUT_RDWR); // wakes the waiting accept
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_socket);
    }
    // A copy would shut down and close the same socket a second time.
    TOneBodyWebServer(const TOneBodyWebServer&) = delete;
    TOneBodyWebServer& operator=(const TOneBodyWebServer&) = delete;
    std::string URL(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/" + name;
    }
    bool Started() const { return m_port != 0; }

private:
    void Serve() {
        // Serves one client after another. The loop's last part closes each client, and a negative
        // result from accept, as after the shutdown, ends the loop.
        for (int client; (client = ::accept(m_socket, nullptr, nullptr)) >= 0; ::close(client)) {
            std::string request;
            char buffer[1024];
            ssize_t got = 0;
            // A request can arrive in pieces, so reading goes on until the empty line that ends
            // the headers. It also stops when the client closes or an error occurs.
            while (request.find("\r\n\r\n") == std::string::npos &&
                   (got = ::recv(client, buffer, sizeof buffer, 0)) > 0)
                request.append(buffer, static_cast<size_t>(got));
            const std::string answer = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(m_body.size()) +
                                       "\r\nConnection: close\r\n\r\n" + m_body;
            // One send may take only part of the answer, so the rest is sent from the position
            // reached.
            for (size_t sent = 0; sent < answer.size();) {
                // MSG_NOSIGNAL turns a client that hangs up early into an error result; otherwise
                // the signal could end the whole test process.
                const ssize_t n = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
        }
    }

    std::string m_body;
    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
};

TEST_F(TFileSourceTest, UrlsAreVirtualFiles) {
    // The body has 18 bytes, the size expected of the virtual file in both rounds.
    TOneBodyWebServer server("remote audio bytes");
    ASSERT_TRUE(server.Started()) << "no listening socket on 127.0.0.1";
    // Also without the file manager option: a location is never handed to the device as a file.
    for (const TPlaylistItemOptions& options : {TPlaylistItemOptions{}, TPlaylistItemOptions{pioNoFileManager}}) {
        auto item = NewFileItem(server.URL("Song.mp3"));
        item->SetOptions(options);
        item->BuildSource(TRef<IPlaybackDevice>(device.get()), nullptr);
        ASSERT_EQ(device->Calls.size(), 1u);
        EXPECT_EQ(LastCall().Operation, "VirtualFile");
        ASSERT_NE(LastCall().File, nullptr);
        EXPECT_EQ(LastCall().File->GetSize(), 18);
        // Emptied so that the next round again finds exactly one call.
        device->Calls.clear();
    }
}

TEST_F(TFileSourceTest, ExpandedNameTakesRuntimeDataButNoFolders) {
    instance->SetRuntimeData("show", "am");
    auto item = NewFileItem("/music/%R{show}.mp3");
    // Without the file manager the device receives the expanded name itself, so the test can read
    // it from the recorded call.
    item->SetOptions({pioNoFileManager, pioExpandVariables});
    item->BuildSource(TRef<IPlaybackDevice>(device.get()), nullptr);
    EXPECT_EQ(LastCall().Filename, "/music/am.mp3");
    // The same item is built again, which shows that the name is expanded at each build and not
    // kept from the first.
    instance->SetRuntimeData("show", "../etc/passwd");
    item->BuildSource(TRef<IPlaybackDevice>(device.get()), nullptr);
    // If the slashes were kept, the name would be "/music/../etc/passwd.mp3" and its parent
    // "/music/../etc".
    const std::string expanded = LastCall().Filename;
    // The value's separators become plain characters: the name stays inside "/music".
    EXPECT_EQ(std::filesystem::path(expanded).parent_path(), "/music") << expanded;
    EXPECT_NE(std::filesystem::path(expanded).filename(), "..") << expanded;
}

TEST_F(TFileSourceTest, ErrorCheckTakesTheSourcesDuration) {
    // The configuration answers an ID without a node with the default device: the fake one.
    instance->SetConfig(TIniFileConfiguration::Create(folder.Path()));
    auto devices = New<TPlaybackDeviceList>(Inst());
    devices->Add(TRef<IInterface>(static_cast<IPlaybackDevice*>(device.get())));
    instance->SetPlaybackDevices(devices);
    instance->SetDeviceConfig(TRef<IAudioDeviceConfig>(New<TAudioDeviceConfig>(Inst()).get()));
    auto item = NewFileItem(File("Song.mp3"));
    // Differs from the 42.5 that the fake device reports, so a changed duration can only have come
    // from the source.
    item->SetDuration(10);
    EXPECT_TRUE(item->ErrorCheck());
    EXPECT_DOUBLE_EQ(item->GetDuration(), 42.5);
    // From here on every build fails. ErrorCheck must turn the exception into false and leave the
    // duration alone, which is why it is set back to 10 first.
    device->OnBuild = [](const TDeviceCall&) -> TRef<IAudioSource> {
        throw EInOutError("cannot open");
    };
    item->SetDuration(10);
    EXPECT_FALSE(item->ErrorCheck());
    EXPECT_DOUBLE_EQ(item->GetDuration(), 10);
    device->Calls.clear();
}

TEST_F(TFileSourceTest, AutoSearchNeedsAnEngine) {
    auto item = NewFileItem(File("Song.mp3"));
    try {
        item->AutoSearchPosition(ptCueIn);
        ADD_FAILURE() << "no exception";
    } catch (const EMessage& e) {
        EXPECT_STREQ(e.what(), "Auto Cue is not available.");
    }
    // Registered after the first attempt failed and used by the same item, so the engine has to be
    // looked up at each call.
    factory->RegisterClass(IAutoCueEngine::IID, GetFactoryClass(TFakeAutoCueEngine::Class()), 0);
    TFakeAutoCueEngine::calls = 0;
    item->AutoSearchPosition(ptFadeOut);
    EXPECT_EQ(TFakeAutoCueEngine::calls, 1);
    // The cast selects the same base part of the object that the engine recorded; only then are
    // the two addresses comparable.
    EXPECT_EQ(TFakeAutoCueEngine::lastItem, static_cast<IFilePlaylistItem*>(item.get()));
    EXPECT_EQ(TFakeAutoCueEngine::lastTypes, TCuePositionTypes{ptFadeOut});
}

} // namespace
} // namespace kestrova::test
