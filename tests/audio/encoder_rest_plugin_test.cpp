// The encoder's REST resources on the manual clock: the real streaming encoder with tap
// connections whose caption, state and listeners the test sets, asked through requests built as
// the REST server builds them; jq reads the JSON answers.

#include "audio/streaming/encoder_rest_plugin.h"
#include "audio_test_support.h"
#include "core/exceptions.h"
#include "core/rest/rest_request_builder.h"
#include "core/strings_adapter.h"
#include "streaming_encoder_parts.h"
#include "support/memory_configuration.h"
#include "support/tap_encoder_connection.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace kestrova::test {
namespace {

// jq's raw answer for a filter over the JSON text.
std::string RESTTestJq(const TTempFolder& folder, const std::string& json, const std::string& filter) {
    // Each call writes the same file, and opening it truncates the previous answer. The temporary
    // stream is closed at the end of its statement, so the whole text is on disk before jq starts.
    const std::string path = folder.File("rest_answer.json");
    std::ofstream(path) << json;
    // The filter is placed between single quotes for the shell, so it must not contain one itself.
    // Errors of jq are merged into the output and show up in the failed comparison. With -c the
    // answer is one compact line, and strings keep their JSON quotes.
    std::string text = RunTool("jq -c '" + filter + "' '" + path + "' 2>&1").output;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Runs the plug-in directly, without a server: Get and Post build a request, call the handler and
// return the response it filled in. The plug-in reads the encoder that SetUp puts into the
// streaming module, so what a test changes on a tap shows in the next answer.
class EncoderRESTPluginTest : public TAudioFixture, protected TStreamingEncoderParts {
protected:
    void SetUp() override {
        TAudioFixture::SetUp();
        config = MakeRef<TMemoryConfiguration>();
        instance->SetConfig(config);
        InstallEncoderParts(*instance);
        TRef<IStrings> regions = TStringsAdapter::Create();
        regions->Add("Common");
        instance->SetRegions(regions);
        AssignEncoderOutput(*instance, "NOAUDIO");
        encoder = New<TBassStreamingEncoder>(Inst());
        // The module has to be in place before the next line, because creating the plug-in raises
        // "Module not found" when the instance has no module list.
        InstallStreamingModule(*instance, TRef<IBassStreamingEncoder>(encoder.get()));
        plugin = New<TEncoderRESTPlugin>(Inst());
    }
    // Releases in the reverse order of SetUp: the plug-in, the taps and the encoder let go of
    // their references before the parts they were built on are removed.
    void TearDown() override {
        plugin = nullptr;
        taps.clear();
        encoder = nullptr;
        RemoveEncoderParts(*instance);
        TAudioFixture::TearDown();
    }
    TRef<TTapEncoderConnection> AddTap() {
        auto tap = New<TTapEncoderConnection>(Inst());
        // The encoder's list and taps are filled in the same order, so taps[1] is the connection
        // that the paths call number 1.
        encoder->GetConnections()->Add(TRef<IInterface>(static_cast<IEncoderConnection*>(tap.get())));
        taps.push_back(tap);
        return tap;
    }
    // A: caption "Main", enabled, connected, 3 listeners; B: disabled, 2 listeners.
    void TwoConnections() {
        // The encoder is connected before the taps join its list, and the first tap must then
        // reach the connected state without a further call.
        encoder->Connect(false);
        auto a = AddTap();
        a->SetCustomCaption("Main");
        a->SetListenersForTest(3);
        auto b = AddTap();
        b->SetEnabled(false);
        b->SetListenersForTest(2);
        // A failed ASSERT leaves only this helper, not the test that called it. The test would go
        // on with connections in the wrong state.
        ASSERT_EQ(a->GetState(), ecsConnected);
        ASSERT_NE(b->GetState(), ecsConnected);
    }
    TRESTResponse Get(const std::string& path) {
        TRESTResponse response;
        plugin->HandleGet(BuildRESTRequest(path, ""), response);
        return response;
    }
    TRESTResponse Post(const std::string& path, const std::vector<std::pair<std::string, std::string>>& params) {
        TRef<IStrings> values = TStringsAdapter::Create();
        for (const auto& [name, value] : params) values->AddValue(name, value);
        TRESTResponse response;
        plugin->HandlePost(BuildRESTRequest(path, "", values), response);
        return response;
    }
    std::string Jq(const std::string& json, const std::string& filter) { return RESTTestJq(folder, json, filter); }

    TTempFolder folder;
    TRef<TMemoryConfiguration> config;
    TRef<TBassStreamingEncoder> encoder;
    TRef<TEncoderRESTPlugin> plugin;
    std::vector<TRef<TTapEncoderConnection>> taps;
};

TEST_F(EncoderRESTPluginTest, IdentityAndDescription) {
    EXPECT_EQ(plugin->GetID(), "Encoder");
    EXPECT_EQ(TEncoderRESTPlugin::GetClassDescription(), "Encoder status");
}

TEST_F(EncoderRESTPluginTest, TheSummaryWithoutConnections) {
    KESTROVA_REQUIRE_TOOLS("jq");
    const TRESTResponse response = Get("/encoder/summary");
    EXPECT_TRUE(response.Handled);
    EXPECT_EQ(response.ContentType, "application/json");
    // The filter "." keeps the order of the keys, so this comparison fixes their order as well as
    // their values.
    EXPECT_EQ(Jq(response.Content, "."), R"({"Connections":[],"Connected":false,"Listeners":0})");
}

TEST_F(EncoderRESTPluginTest, TheSummaryListsEveryConnectionAndSumsTheirListeners) {
    KESTROVA_REQUIRE_TOOLS("jq");
    TwoConnections();
    // The second tap gets no custom caption, so the expected name is asked from the tap itself.
    const std::string name = taps[1]->GetCaption();
    TRESTResponse response = Get("/encoder/summary");
    EXPECT_EQ(response.ContentType, "application/json");
    EXPECT_EQ(Jq(response.Content, ".Connections[0]"),
              R"({"Name":"Main","Enabled":true,"Connected":true,"Listeners":3})");
    EXPECT_EQ(Jq(response.Content, ".Connections[1]"),
              R"({"Name":")" + name + R"(","Enabled":false,"Connected":false,"Listeners":2})");
    EXPECT_EQ(Jq(response.Content, ".Connections|length"), "2");
    // 3 from the enabled connection plus 2 from the disabled one.
    EXPECT_EQ(Jq(response.Content, ".Listeners"), "5") << "disabled connections count";
    EXPECT_EQ(Jq(response.Content, ".Connected"), "true");
    encoder->Disconnect();
    response = Get("/encoder/summary");
    EXPECT_EQ(Jq(response.Content, ".Connected"), "false") << "the encoder's own state";
}

TEST_F(EncoderRESTPluginTest, PlainAnswers) {
    TwoConnections();
    struct TCase {
        std::string path;
        std::string content;
    };
    // Flags are answered as "1" or "0" and numbers as bare digits, unlike the true and false of
    // the JSON summary.
    const TCase cases[] = {{"/encoder/connected", "1"},
                           {"/encoder/listeners", "5"},
                           {"/encoder/connection/1/name", taps[1]->GetCaption()},
                           {"/encoder/connection/0/name", "Main"},
                           {"/encoder/connection/0/enabled", "1"},
                           {"/encoder/connection/1/enabled", "0"},
                           {"/encoder/connection/0/connected", "1"},
                           {"/encoder/connection/1/connected", "0"},
                           {"/encoder/connection/0/listeners", "3"},
                           {"/encoder/connection/1/listeners", "2"}};
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.path);
        const TRESTResponse response = Get(row.path);
        EXPECT_TRUE(response.Handled);
        EXPECT_EQ(response.ContentType, "text/plain");
        EXPECT_EQ(response.Content, row.content);
    }
    encoder->Disconnect();
    EXPECT_EQ(Get("/encoder/connected").Content, "0");
}

TEST_F(EncoderRESTPluginTest, ConnectionPathsAreAnchoredAtTheStartOnly) {
    KESTROVA_REQUIRE_TOOLS("jq");
    TwoConnections();
    const TRESTResponse summary = Get("/encoder/connection/0/summary");
    // Text after the last known word is ignored for a single connection, so "summaryX" is answered
    // like "summary". The encoder's own "/encoder/summary" is matched whole, as
    // "/encoder/summary/x" in the next test shows.
    const TRESTResponse longer = Get("/encoder/connection/0/summaryX");
    EXPECT_EQ(summary.ContentType, "application/json");
    EXPECT_EQ(Jq(summary.Content, "."), R"({"Name":"Main","Enabled":true,"Connected":true,"Listeners":3})");
    EXPECT_EQ(longer.Content, summary.Content);
    EXPECT_EQ(Get("/encoder/connection/1/listenersAndMore").Content, "2");
}

TEST_F(EncoderRESTPluginTest, UnknownPathsStayUnanswered) {
    TwoConnections();
    // The paths differ from valid ones in letter case, an extra segment, a connection that is not
    // a number, or text before the leading slash. Each must leave the response unhandled and
    // empty.
    for (const char* path : {"/encoder/Summary", "/encoder/nothing", "/encoder/summary/x", "/encoder/connection/x/name",
                             "/encoder/connection/0/Name", "/other/summary", "x/encoder/connection/0/name"}) {
        SCOPED_TRACE(path);
        const TRESTResponse response = Get(path);
        EXPECT_FALSE(response.Handled);
        EXPECT_TRUE(response.Content.empty());
    }
    // The summary is answered for GET only.
    EXPECT_FALSE(Post("/encoder/summary", {}).Handled);
}

TEST_F(EncoderRESTPluginTest, ANumberOutsideTheListRaises) {
    TwoConnections();
    // With two connections the valid numbers are 0 and 1, so 2 is the first one past the end.
    EXPECT_THROW(Get("/encoder/connection/2/name"), EListError);
    EXPECT_THROW(Get("/encoder/connection/2/summary"), EListError);
    // Twenty nines do not fit into 64 bits, so the conversion fails before the list is asked,
    // hence the different exception.
    EXPECT_THROW(Get("/encoder/connection/99999999999999999999/name"), EConvertError);
    // Still answering afterwards.
    EXPECT_EQ(Get("/encoder/connection/0/name").Content, "Main");
}

TEST_F(EncoderRESTPluginTest, APostedTitleReachesEveryConnectionCleaned) {
    TwoConnections();
    struct TCase {
        std::vector<std::pair<std::string, std::string>> params;
        std::string title;
        bool immediately;
    };
    // The title has 10003 bytes and is cut to 1024, so only the first letters remain. The line
    // break and the zero byte lie far beyond the cut; the tab and DEL row is the one that shows
    // control characters being removed. The zero byte is built by count because it would end a
    // plain literal.
    const std::string longTitle = std::string(5000, 'a') + "\r\n" + std::string(1, '\0') + std::string(5000, 'b');
    std::string expectedLong = std::string(1024, 'a');
    // A multi-byte character across the limit is left out whole.
    const std::string accented = std::string(1023, 'c') + "\xC3\xA4";
    // Only the value "1" means immediately; "yes" and a missing parameter both give false. The
    // accented title is 1025 bytes long and its last character takes bytes 1024 and 1025, so 1023
    // remain. The DEL literal is split because D and E are hex digits and would be read as part of
    // the escape.
    const TCase cases[] = {{{{"title", "News"}, {"immediately", "1"}}, "News", true},
                           {{{"title", "Later"}}, "Later", false},
                           {{{"title", "Two"}, {"immediately", "yes"}}, "Two", false},
                           {{{"title", longTitle}, {"immediately", "1"}}, expectedLong, true},
                           {{{"title", accented}}, std::string(1023, 'c'), false},
                           {{{"title", "Tab\tand\x7F" "DEL"}}, "TabandDEL", false}};
    // The taps count titles over the whole test, so the expected number grows by one with each
    // post. A title sent twice or left out for one connection breaks the match.
    int count = 0;
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.title.substr(0, 20));
        const TRESTResponse response = Post("/encoder/streamtitle", row.params);
        ++count;
        EXPECT_TRUE(response.Handled);
        EXPECT_EQ(response.Content, "ok");
        EXPECT_EQ(response.ContentType, "text/plain");
        for (const auto& tap : taps) {
            EXPECT_EQ(tap->titles.load(), count) << "every connection, enabled or not";
            EXPECT_EQ(tap->LastTitle(), std::make_pair(row.title, row.immediately));
        }
    }
}

TEST_F(EncoderRESTPluginTest, WithoutTheStreamingModuleThePluginCannotBeMade) {
    instance->SetModules(nullptr);
    try {
        New<TEncoderRESTPlugin>(Inst());
        FAIL() << "made without the module";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Module not found");
    }
    // The list is put back so that TearDown finds the instance as SetUp left it.
    instance->SetModules(TRef<IModuleList>(modules.get()));
}

} // namespace
} // namespace kestrova::test
