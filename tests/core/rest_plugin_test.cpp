/*
 * Pins the REST layer from request to answer. A path and an Accept header become a request with a
 * resource and a format, a plug-in receives it through HandleGet or HandlePost, and the base's
 * static setters fill the response and mark it as handled. A local plug-in and a module that
 * registers it show how plug-ins from modules join the instance's own in the factory. The request
 * and response tests need no instance; the class tests share a fixture that checks on the way out
 * that nothing still holds the one they created.
 */
#include "core/contracts/factory.h"
#include "core/factory_class_adapter.h"
#include "core/instance_data.h"
#include "core/module.h"
#include "core/persistent_storage.h"
#include "core/rest/playlist_read_rest_plugin.h"
#include "core/rest/rest_request_builder.h"
#include "instance_doubles.h"
#include "locale_guard.h"
#include "support/test_files.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

namespace kestrova::test {

// Overrides nothing, so it shows what the base does by itself: an ID taken from the class name and
// no answer to a request.
class TFooRESTPlugin final : public TBaseRESTPlugin {
    KESTROVA_CLASS(TFooRESTPlugin)
public:
    using TBaseRESTPlugin::TBaseRESTPlugin;
};
KESTROVA_CLASS_IMPL(TFooRESTPlugin)

// A module that brings a REST plug-in of its own, as feature modules do.
class TFooTestModule final : public TBaseModule {
    KESTROVA_CLASS(TFooTestModule)
public:
    using TBaseModule::TBaseModule;
    void Initialize() override {
        TBaseModule::Initialize();
        // The interface ID is the key under which PluginIDs finds the class again, so a module's
        // plug-in is listed without the instance knowing its type.
        Instance()->GetFactory()->RegisterClass(IRESTPlugin::IID, GetFactoryClass(TFooRESTPlugin::Class()), 0);
    }
};
KESTROVA_CLASS_IMPL(TFooTestModule)

namespace {

// One row of the table: the path and Accept header that go in, the resource and format that must
// come out.
struct TFormatCase {
    const char* path;
    const char* accept;
    const char* resource;
    TRESTFormat format;
};

class RESTRequestFormat : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(RESTRequestFormat, ExtensionFirstThenAcceptByWeight) {
    const TFormatCase& c = GetParam();
    // A German locale would read "0,5"; q is read with "." all the same.
    TLocaleGuard german("de_DE.UTF-8");
    TRESTRequest request = BuildRESTRequest(c.path, c.accept);
    // Document keeps the path as it came, extension included; only Resource loses the extension.
    EXPECT_EQ(request.Document, c.path);
    EXPECT_EQ(request.Resource, c.resource);
    EXPECT_EQ(request.Format, c.format) << "Accept: " << c.accept;
}

// A few rows worked through: in "text/xml;q=0.2,application/json" the type without a q outweighs
// 0.2, so JSON wins. q=9e99 counts as 1, which beats 0.5 but only ties with q=1, where the first
// entry wins. q=0 does not rule a type out: -1e99 counts as 0, ties with it, and XML wins by its
// place. ".JSON" is cut from the resource, but in upper case it does not choose the format.
INSTANTIATE_TEST_SUITE_P(
    Table, RESTRequestFormat,
    ::testing::Values(
        TFormatCase{"/playlist/0/content.json", "text/xml", "/playlist/0/content", rfJSON},
        TFormatCase{"/playlist/0/content.xml", "", "/playlist/0/content", rfXML},
        TFormatCase{"/playlist/0/content", "application/json", "/playlist/0/content", rfJSON},
        TFormatCase{"/playlist/0/content", "application/json;q=0.5, text/xml;q=0.4", "/playlist/0/content", rfJSON},
        TFormatCase{"/playlist/0/content", "text/xml; charset=utf-8, application/json;q=0.1", "/playlist/0/content", rfJSON},
        TFormatCase{"/playlist/0/content", "application/json; q=0.9, text/xml; q=0.5", "/playlist/0/content", rfJSON},
        TFormatCase{"/playlist/0/content", "text/html", "/playlist/0/content", rfDefault},
        // Beyond the table: the heavier type wins whatever its place, equal weights keep the
        // header's order, "q = 0.7" with blanks counts, another extension only leaves the format open.
        TFormatCase{"/status", "text/xml;q=0.2,application/json", "/status", rfJSON},
        TFormatCase{"/status", "application/xml, application/json", "/status", rfXML},
        TFormatCase{"/status", "application/json ; q = 0.3, text/xml;q=0.7", "/status", rfXML},
        // A "," is always a separator: "q=0,5" is q=0 and an entry "5".
        TFormatCase{"/status", "text/xml;q=0,5, application/json;q=0.4", "/status", rfJSON},
        // A q beyond 0 to 1 counts as the nearer end: equal weights keep the header's order.
        TFormatCase{"/status", "application/json;q=0.5, text/xml;q=9e99", "/status", rfXML},
        TFormatCase{"/status", "application/json;q=1, text/xml;q=9e99", "/status", rfJSON},
        TFormatCase{"/status", "text/xml;q=-1e99, application/json;q=0", "/status", rfXML},
        TFormatCase{"/status", "text/xml;q=-3, application/json;q=0.001", "/status", rfJSON},
        TFormatCase{"/file.txt", "application/json", "/file", rfJSON},
        TFormatCase{"/file.JSON", "", "/file", rfDefault},
        TFormatCase{"", "", "", rfDefault}));

TEST(RESTResponse, SettersMarkHandledAndLeaveTheStatusAlone) {
    struct TCase {
        // Each row calls one setter through this function, so the loop can check the same four
        // response fields for all of them.
        std::function<void(TRESTResponse&)> set;
        const char* content;
        const char* contentType;
    };
    const TCase cases[] = {
        {[](TRESTResponse& r) { TBaseRESTPlugin::SetResponseInteger(r, 42, "text/plain"); }, "42", "text/plain"},
        {[](TRESTResponse& r) { TBaseRESTPlugin::SetResponseInteger(r, -7, "text/x-number"); }, "-7", "text/x-number"},
        {[](TRESTResponse& r) { TBaseRESTPlugin::SetResponseBoolean(r, true, "text/plain"); }, "1", "text/plain"},
        {[](TRESTResponse& r) { TBaseRESTPlugin::SetResponseBoolean(r, false, "text/plain"); }, "0", "text/plain"},
        {[](TRESTResponse& r) { TBaseRESTPlugin::SetResponseText(r, "<b>x</b>", "text/html"); }, "<b>x</b>", "text/html"},
    };
    for (const TCase& c : cases) {
        TRESTResponse response;
        // Set beforehand, so the check below shows that a setter does not touch the status; the
        // JSON test does the same with 203.
        response.ResponseCode = 200;
        c.set(response);
        EXPECT_TRUE(response.Handled);
        EXPECT_EQ(response.ResponseCode, 200);
        EXPECT_EQ(response.Content, c.content);
        EXPECT_EQ(response.ContentType, c.contentType);
    }
}

TEST(RESTResponse, JsonIsIndentedAsciiAndXmlCarriesTheDeclaration) {
    TRef<IPersistentObject> json = CreatePersistentObject();
    json->SetString("Title", "Caf\xC3\xA9 \xE2\x98\x95");
    TRESTResponse response;
    response.ResponseCode = 203;
    TBaseRESTPlugin::SetResponseJSON(response, TRef<IPersistentStorage>(json.get()));
    EXPECT_EQ(response.ContentType, "application/json");
    EXPECT_NE(response.Content.find("\\u00e9"), std::string::npos) << response.Content;
    EXPECT_NE(response.Content.find('\n'), std::string::npos) << "indented";
    // The loop variable has to be unsigned: where plain char is signed, bytes from 0x80 up would
    // be negative and pass the comparison.
    for (unsigned char c : response.Content) EXPECT_LT(c, 0x80);
    EXPECT_EQ(response.ResponseCode, 203);

    TRef<XmlDocument> document = XmlDocument::Create();
    document->SetDocumentElement(document->CreateElement("Answer"));
    document->DocumentElement().SetAttribute("Title", "Caf\xC3\xA9");
    TRESTResponse xml;
    TBaseRESTPlugin::SetResponseXML(xml, document);
    EXPECT_EQ(xml.ContentType, "application/xml");
    // Searching backwards from position 0 can only match at the very start, so this tests that the
    // text begins with the declaration.
    EXPECT_EQ(xml.Content.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << xml.Content;
    EXPECT_NE(xml.Content.find("Caf\xC3\xA9"), std::string::npos) << "UTF-8 as it stands";
    EXPECT_TRUE(xml.Handled);
}

class RESTPluginClasses : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directory(folder.File("config")); }
    void TearDown() override {
        // A test that creates no instance in the fixture has nothing to take down.
        if (!instance) return;
        instance->Finalize();
        // Objects freed in the dispatcher thread let go of the instance last.
        for (int i = 0; i < 300 && instance->RefCount() != 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The one reference left has to be the fixture's own. The loop above gives up after 300
        // waits of 10 ms, about 3 s, and a reference still held then fails here.
        EXPECT_EQ(instance->RefCount(), 1);
        instance.Reset();
    }
    // Keeps the order in which the factory lists the classes, since the test below compares the
    // order too.
    std::vector<std::string> PluginIDs() {
        std::vector<std::string> ids;
        for (const auto& pluginClass : instance->GetFactory()->GetClasses(IRESTPlugin::IID))
            ids.push_back(pluginClass->GetClassID());
        return ids;
    }

    TTempFolder folder;
    TRef<TTestInstanceData> instance;
};

TEST_F(RESTPluginClasses, IDsComeFromTheClassName) {
    // The leading "T" and the ending "RESTPlugin" are cut off: TFooRESTPlugin gives "Foo".
    // TRESTPlugin has nothing left after that and gives an empty ID, while TStatus lacks the
    // ending and loses only its "T".
    EXPECT_EQ(TFooRESTPlugin::Class().GetClassID(), "Foo");
    EXPECT_EQ(TPlaylistReadRESTPlugin::Class().GetClassID(), "PlaylistRead");
    EXPECT_EQ(TPlaylistReadRESTPlugin::Class().GetClassDescription(), "Playlist read access");
    EXPECT_EQ(TPlaylistReadRESTPlugin::Class().GetClassTypeDescription(), "REST plugin");
    EXPECT_EQ(TBaseRESTPlugin::ClassIDFromClassName("TRESTPlugin"), "");
    EXPECT_EQ(TBaseRESTPlugin::ClassIDFromClassName("TStatus"), "Status");

    // Declared before foo, so the plug-in is released before the test lets go of the instance it
    // was built with.
    auto bare = NewTestInstance();
    TRef<TFooRESTPlugin> foo = New<TFooRESTPlugin>(TInstanceRef(bare.get()));
    EXPECT_EQ(foo->GetID(), "Foo");
    TRESTResponse response;
    // One response goes through both handlers, so neither of them may mark it or write to it.
    foo->HandleGet(BuildRESTRequest("/anything", ""), response);
    foo->HandlePost(BuildRESTRequest("/anything", ""), response);
    EXPECT_FALSE(response.Handled) << "the base answers nothing";
    EXPECT_TRUE(response.Content.empty());
}

TEST_F(RESTPluginClasses, TheInstanceListsItsOwnPluginAfterEveryModulesPlugins) {
    instance = TInstanceData::Create<TTestInstanceData>(
        folder.Path(), std::vector<TModuleMaker>{[](const TInstanceRef& i) {
            // The reference returned by New lives until the end of this statement, so the module
            // is still alive when the IModule reference takes hold of it.
            return TRef<IModule>(New<TFooTestModule>(i).get());
        }});
    // The plug-in from the module comes first and the instance's own follows it.
    EXPECT_EQ(PluginIDs(), (std::vector<std::string>{"Foo", "PlaylistRead"}));
    // Without an engine (no playout here) no playlist is answered.
    TRef<IRESTPlugin> plugin = Supports<IRESTPlugin>(instance->GetFactory()->CreateObject(IRESTPlugin::IID, 1));
    ASSERT_TRUE(plugin);
    TRESTResponse response;
    plugin->HandleGet(BuildRESTRequest("/playlist/0/content", ""), response);
    EXPECT_FALSE(response.Handled);
}

} // namespace
} // namespace kestrova::test
