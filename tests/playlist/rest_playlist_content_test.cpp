#include "../core/locale_guard.h"
#include "core/client_list.h"
#include "core/format_date_time.h"
#include "core/number_text.h"
#include "core/rest/playlist_read_rest_plugin.h"
#include "core/rest/rest_request_builder.h"
#include "playlist_fixture.h"
#include "rest_playlist_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace kestrova::test {
namespace {

constexpr double kToday = 46000.0; // any day; only the time of day is shown
// UTF-8 text with a two-byte and a three-byte character: the JSON answer has to escape both, the
// XML answer has to return them intact.
const std::string kCafe = "Caf\xC3\xA9 \xE2\x98\x95";

class RESTPlaylistContent : public TPlaylistLibraryFixture {
protected:
    void SetUp() override {
        TPlaylistLibraryFixture::SetUp();
        engine = MakeRef<TFakePlayoutEngine>();
        // Two playlists make 1 the last valid index and 2 the first invalid one.
        engine->controls = {New<TFakePlaybackControl>(Inst()), New<TFakePlaybackControl>(Inst())};
        TFakePlaybackControl& playlist = *engine->controls[0];
        AddItems(playlist, {"Opening", "Now", "Excluded", kCafe, "Later"});
        FillPlaylist(playlist);
        // The instance finds its engine among its clients, as the playout registers it.
        clients = MakeRef<TClientList>();
        clients->Add(TRef<IInterface>(static_cast<IEngine*>(engine.get())));
        instance->SetClients(TRef<IClientList>(clients.get()));
        DeliverPendingChanges();
    }
    // Gives each entry its own case: 0 is played, 1 is playing on player 1 at 12.5 s of 180 s, 2
    // is excluded from timing, 3 has an error, and 4 is left plain so that its calculated start
    // shows.
    void FillPlaylist(TFakePlaybackControl& playlist) {
        TUpdateBracket bracket(&playlist);
        for (int32_t i = 0; i < playlist.GetCount(); ++i) playlist.GetItem(i)->SetDuration(180);
        playlist.GetMetadata(0)->SetState(pisHistory);
        // A TDateTime counts days, so the seconds of the day are divided by 86400: 36000 + 900 +
        // 30 = 36930 s is 10:15:30.
        playlist.GetMetadata(0)->SetStartTime(sttReal, TDateTime(kToday + (10 * 3600 + 15 * 60 + 30) / 86400.0));
        playlist.GetMetadata(1)->SetState(pisPlaying);
        playlist.GetMetadata(1)->SetStartTime(sttReal, TDateTime(kToday + (10 * 3600 + 20 * 60) / 86400.0));
        playlist.GetItem(2)->SetTiming(timExcluded);
        playlist.GetMetadata(3)->SetStatusFlags(TPlaylistItemStatusFlags{pisfError});
        playlist.GetItem(3)->GetArtists()->Add("Ann Example");
        playlist.SetPlayback(playlist.GetItem(1), {pbsPlaying, 1, 12.5});
    }
    // The items' changes reach the playlist as messages in the dispatcher thread, and each may
    // raise its version; the answers are compared with that version, so the changes are
    // delivered first. The thread delivers in order: a marker posted now arrives after them.
    void DeliverPendingChanges() {
        IMessageDispatcher& dispatcher = *instance->GetMessageDispatcher();
        // Handling one change may post another, so rounds repeat until the version is the same
        // before and after a marker. Starting at -1 makes the first round run.
        for (int64_t before = -1; before != static_cast<int64_t>(Playlist().GetUpdateState());) {
            before = static_cast<int64_t>(Playlist().GetUpdateState());
            std::promise<void> delivered;
            const TMessageHandle marker =
                dispatcher.CreateQueue([&delivered](const TMessageRef&) { delivered.set_value(); }, false);
            dispatcher.PostMessage(marker, NewMessage("MARKER", 0));
            // The handler refers to the local promise, so the wait has to end before the queue is
            // deleted and the promise goes out of scope.
            delivered.get_future().wait();
            dispatcher.DeleteQueue(marker);
        }
    }
    // Undoes SetUp backwards: the instance lets go of the list, the engine leaves it, and both
    // references are dropped before the base fixture tears down what the playlists were built on.
    void TearDown() override {
        instance->SetClients(nullptr);
        clients->Remove(TRef<IInterface>(static_cast<IEngine*>(engine.get())));
        clients.Reset();
        engine.Reset();
        TPlaylistLibraryFixture::TearDown();
    }

    // Calls the plugin directly, without a server. With no accept value the path decides the
    // format: a .json ending gives JSON, a plain path XML.
    TRESTResponse Get(const std::string& path, const std::string& accept = "") {
        TRESTResponse response;
        New<TPlaylistReadRESTPlugin>(Inst())->HandleGet(BuildRESTRequest(path, accept), response);
        return response;
    }
    // The body reaches the tool as a file, and 2>&1 adds the tool's error messages to the output,
    // so a failed expectation can print them.
    TToolResult Tool(const std::string& command, const std::string& body, const std::string& name) {
        WriteBytes(folder.File(name), body);
        return RunTool(command + " " + ShellQuote(folder.File(name)) + " 2>&1");
    }
    // With -r, strings come without their JSON quotes and compare as plain text. A failing filter
    // records a failure but does not stop the test; its error text is returned.
    std::string Jq(const std::string& filter, const std::string& body) {
        TToolResult result = Tool("jq -r " + ShellQuote(filter), body, "answer.json");
        EXPECT_EQ(result.exitCode, 0) << result.output;
        while (!result.output.empty() && result.output.back() == '\n') result.output.pop_back();
        return result.output;
    }
    TFakePlaybackControl& Playlist() { return *engine->controls[0]; }
    std::string TimeOf(int32_t index, TStartTimeType type) {
        return FormatDateTimeEx("tt", Playlist().GetMetadata(index)->GetStartTime(type));
    }

    TRef<TFakePlayoutEngine> engine;
    TRef<TClientList> clients;
};

TEST_F(RESTPlaylistContent, JsonListsEveryEntryWithItsPlaybackState) {
    KESTROVA_REQUIRE_TOOL("jq");
    TRESTResponse response = Get("/playlist/0/content.json");
    ASSERT_TRUE(response.Handled);
    EXPECT_EQ(response.ContentType, "application/json");
    const std::string& body = response.Content;
    ASSERT_EQ(Tool("jq .", body, "answer.json").exitCode, 0) << body;
    // A number and a string look alike in -r output, so the type is asked for separately: the
    // playlist's version is a number, an item's version a string.
    EXPECT_EQ(Jq(".Version | type", body), "number");
    EXPECT_EQ(Jq(".Version", body), std::to_string(Playlist().GetUpdateState()));
    EXPECT_EQ(Jq(".Items | length", body), "5");

    TRef<IPlaylistItem> now = Playlist().GetItem(1);
    EXPECT_EQ(Jq(".Items[1].ID", body), Int64ToHex16(now->GetObjectID()));
    EXPECT_EQ(Jq(".Items[1].Version", body), std::to_string(now->GetUpdateState()));
    EXPECT_EQ(Jq(".Items[1].Version | type", body), "string");
    // The excluded and the failed entry read none like the untouched last one; what sets them
    // apart is their empty Time.
    EXPECT_EQ(Jq("[.Items[].State] | join(\",\")", body), "played,playing,none,none,none");
    EXPECT_EQ(Jq(".Items[0].Time", body), "10:15:30") << "the real start of a played entry";
    EXPECT_EQ(Jq(".Items[1].Time", body), "10:20:00") << "the real start of the playing one";
    EXPECT_EQ(Jq(".Items[2].Time", body), "") << "excluded from timing";
    EXPECT_EQ(Jq(".Items[3].Time", body), "") << "failed the error check";
    // No real start was set for this entry, so the calculated one is shown.
    EXPECT_EQ(Jq(".Items[4].Time", body), TimeOf(4, sttCalculated));
    // Entries that are not playing lack the playback fields altogether instead of carrying empty
    // ones, which is why the key itself is tested.
    EXPECT_EQ(Jq("[.Items[] | has(\"PlaybackPosition\")] | map(tostring) | join(\",\")", body),
              "false,true,false,false,false");
    EXPECT_EQ(Jq(".Items[1] | [.PlaybackPosition, .PlaybackEnd, .DisplayEnd] | join(\",\")", body),
              "00:00:12.500,00:03:00.000,00:03:00.000");
    EXPECT_EQ(Jq(".Items[3].Artist", body), "Ann Example");

    EXPECT_EQ(Jq(".Items[3].Title", body), kCafe);
    // Searched in the raw body, because jq decodes the escapes and would hide whether they were
    // there.
    EXPECT_NE(body.find("Caf\\u00e9 \\u2615"), std::string::npos) << body;
    // The bytes are read as unsigned char: as signed values, those from 0x80 up would be negative
    // and pass the comparison.
    for (unsigned char c : body) ASSERT_LT(c, 0x80) << "pure ASCII";
}

TEST_F(RESTPlaylistContent, XmlByDefaultCarriesTheStoredItemsAndPlaybackAttributes) {
    KESTROVA_REQUIRE_TOOL("xmllint");
    // German writes a decimal comma, so the 12.500 and 180.000 expected below show that the
    // numbers do not follow the locale.
    TLocaleGuard german("de_DE.UTF-8");
    KESTROVA_REQUIRE_LOCALE(german);
    TRESTResponse response = Get("/playlist/0/content");
    ASSERT_TRUE(response.Handled);
    EXPECT_EQ(response.ContentType, "application/xml");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(response.Content.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u);
    EXPECT_EQ(Tool("xmllint --noout", response.Content, "answer.xml").exitCode, 0) << response.Content;

    TRef<XmlDocument> document = LoadXMLString(response.Content);
    XmlElement root = document->DocumentElement();
    EXPECT_EQ(root.NodeName(), "Playlist");
    std::string version = std::to_string(Playlist().GetUpdateState());
    EXPECT_EQ(root.GetAttribute("Version"), version);
    std::vector<XmlElement> entries = root.ChildElements();
    ASSERT_EQ(entries.size(), 5u);
    for (size_t i = 0; i < entries.size(); ++i) {
        TRef<IPlaylistItem> item = Playlist().GetItem(static_cast<int32_t>(i));
        // The item's own stored form is the yardstick for the element name; the answer adds its
        // playback attributes to such an element.
        XmlElement stored = LoadXMLString(item->GetXMLUTF8(ofNone))->DocumentElement();
        EXPECT_EQ(entries[i].NodeName(), stored.NodeName());
        EXPECT_EQ(entries[i].FirstChild("Title").Text(), item->GetTitle()) << "the item's own element";
        EXPECT_EQ(entries[i].GetAttribute("Version"), version) << "the playlist's version, not the item's";
        EXPECT_EQ(entries[i].HasAttribute("Player"), i == 1);
        EXPECT_EQ(entries[i].HasAttribute("PlaybackPosition"), i == 1);
    }
    EXPECT_EQ(entries[0].GetAttribute("State"), "played");
    EXPECT_EQ(entries[0].GetAttribute("Time"), "10:15:30");
    EXPECT_EQ(entries[1].GetAttribute("State"), "playing");
    EXPECT_EQ(entries[1].GetAttribute("Player"), "1");
    // XML gives plain seconds with three decimals where JSON gives a clock time for the same
    // position.
    EXPECT_EQ(entries[1].GetAttribute("PlaybackPosition"), "12.500");
    EXPECT_EQ(entries[1].GetAttribute("PlaybackEnd"), "180.000");
    EXPECT_EQ(entries[1].GetAttribute("DisplayEnd"), "180.000");
    EXPECT_EQ(entries[2].GetAttribute("Time"), "");
    // The excluded entry keeps the attribute with an empty value; it is not left out as the
    // playback attributes are.
    EXPECT_TRUE(entries[2].HasAttribute("Time"));
    EXPECT_EQ(entries[3].FirstChild("Title").Text(), kCafe);
}

TEST_F(RESTPlaylistContent, RequestsForNoPlaylistStayUnhandled) {
    // Covers indexes past the end, a number beyond the signed 64-bit range, letters, an empty and
    // a negative number, a wrong first segment and an extra last one. Each must be left unhandled
    // without an exception.
    const char* paths[] = {"/playlist/7/content", "/playlist/2/content", "/playlist/99999999999999999999/content",
                           "/playlist/x/content", "/playlist//content", "/playlists/0/content",
                           "/playlist/0/content/more", "/playlist/-1/content"};
    for (const char* path : paths) {
        TRESTResponse response = Get(path, "application/json");
        EXPECT_FALSE(response.Handled) << path;
        EXPECT_TRUE(response.Content.empty()) << path;
    }
    EXPECT_TRUE(Get("/playlist/1/content.json").Handled) << "the second playlist exists";
    EXPECT_TRUE(Get("/playlist/0001/content.json").Handled) << "leading zeros name playlist 1";

    instance->SetClients(nullptr); // an instance without playout (the tag editor)
    EXPECT_FALSE(Get("/playlist/0/content").Handled);
}

TEST_F(RESTPlaylistContent, RenderersSeeNoHalfChangedPlaylist) {
    TFakePlaybackControl& playlist = Playlist();
    {
        // The inner block closes this bracket before the writer thread opens its own.
        TUpdateBracket bracket(&playlist);
        playlist.Clear();
        for (int i = 0; i < 2000; ++i) playlist.Add(IBaseList::TItem(FileItem("Entry " + std::to_string(i)).get()));
    }
    std::atomic<bool> done{false};
    // Entries come in pairs inside one bracket, so a render never sees an odd count.
    std::thread writer([&] {
        for (int i = 0; i < 60; ++i) {
            TUpdateBracket bracket(&playlist);
            playlist.Insert(i, IBaseList::TItem(FileItem("New A").get()));
            playlist.Insert(i, IBaseList::TItem(FileItem("New B").get()));
        }
        done = true;
    });
    TRef<IActivePlaylist> active(&playlist);
    int renders = 0;
    // Renders at least twice even if the writer finishes first. The playlist may change between
    // the two renderers, so their counts are not compared with each other; only evenness is
    // checked.
    while (!done || renders < 2) {
        TRef<IPersistentObject> json = TBaseRESTPlugin::PlaylistToJSON(active);
        TRef<IPersistentArray> items;
        ASSERT_TRUE(json->FindArray("Items", items));
        EXPECT_EQ(items->GetCount() % 2, 0);
        TRef<XmlDocument> document = XmlDocument::Create();
        EXPECT_EQ(TBaseRESTPlugin::PlaylistToXML(active, document).ChildElements().size() % 2, 0u);
        ++renders;
    }
    writer.join();
    // Read after the join, when the count is final: 2000 + 60 * 2 = 2120.
    EXPECT_EQ(playlist.GetCount(), 2120);
}

} // namespace
} // namespace kestrova::test
