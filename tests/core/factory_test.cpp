#include "core/contracts/event_list.h"
#include "core/contracts/playlist.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/factory.h"
#include "core/ini_file_configuration.h"
#include "core/persistent_storage.h"
#include "support/test_instance.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kestrova::test {
namespace {

constexpr TGUID kCategory = TGUID::Parse("{D5A1C1E0-3B7F-4E34-9A51-0F3B7C1A2B01}");
constexpr TGUID kOtherCategory = TGUID::Parse("{D5A1C1E0-3B7F-4E34-9A51-0F3B7C1A2B02}");

// A registered class that makes value-tree strings holding its ID, so a test sees which class
// made an object.
class TFakeClass final : public TRefCounted, public IFactoryClass {
public:
    TFakeClass(std::string id, int32_t priority) : m_id(std::move(id)), m_priority(priority) {}
    std::string GetClassID() override { return m_id; }
    std::string GetClassDescription() override { return m_id; }
    std::string GetClassTypeDescription() override { return {}; }
    std::string GetClassCategory() override { return {}; }
    int32_t GetClassPriority() override { return m_priority; }
    void InitializeClass(const TInstanceRef&) override { ++initialized; }
    TRef<IInterface> CreateInstance(const TInstanceRef&) override {
        return CreatePersistentString(m_id);
    }
    TRef<IInterface> CreateInstanceWithParameters(const TInstanceRef& i,
                                                  const TVariantArray&) override {
        return CreateInstance(i);
    }
    std::atomic<int> initialized{0};

private:
    std::string m_id;
    int32_t m_priority;
};

std::vector<std::string> IDs(const TFactoryClassList& classes) {
    std::vector<std::string> ids;
    for (const auto& c : classes)
        ids.push_back(c->GetClassID());
    return ids;
}

class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        instance = NewTestInstance();
        instance->SetConfig(TIniFileConfiguration::Create(folder.Path()));
    }
    std::unique_ptr<TFactory> NewFactory() {
        auto factory = std::make_unique<TFactory>(*instance);
        instance->SetFactory(factory.get());
        return factory;
    }
    TRef<TFakeClass> Register(TFactory& factory, const std::string& id, int32_t priority,
                              const TGUID& category = kCategory) {
        auto fake = MakeRef<TFakeClass>(id, priority);
        factory.RegisterClass(category, fake, priority);
        return fake;
    }

    TTempFolder folder;
    TRef<TTestInstance> instance;
};

TEST_F(FactoryTest, PriorityOrdersTheRegistrationsOfACategory) {
    auto factory = NewFactory();
    std::vector<TRef<TFakeClass>> fakes;
    Register(*factory, "X", 7, kOtherCategory);
    for (auto [id, priority] : {std::pair{"A", 0}, {"B", 5}, {"C", 5}, {"D", -1}, {"E", 0}})
        fakes.push_back(Register(*factory, id, priority));
    Register(*factory, "Y", 0, kOtherCategory);

    EXPECT_EQ(IDs(factory->GetClasses(kCategory)),
              (std::vector<std::string>{"B", "C", "A", "D", "E"}));
    EXPECT_EQ(IDs(factory->GetClasses(kOtherCategory)), (std::vector<std::string>{"X", "Y"}));
    EXPECT_TRUE(
        factory->GetClasses(TGUID::Parse("{00000000-0000-0000-0000-0000000000AA}")).empty());
    for (const auto& fake : fakes)
        EXPECT_EQ(fake->initialized.load(), 1) << fake->GetClassID();

    // Registered twice, initialized twice.
    factory->RegisterClass(kCategory, fakes[0], 0);
    EXPECT_EQ(fakes[0]->initialized.load(), 2);
}

TEST_F(FactoryTest, CreateObjectCountsWithinTheCategory) {
    auto factory = NewFactory();
    Register(*factory, "other", 0, kOtherCategory);
    Register(*factory, "first", 0);
    Register(*factory, "second", 0);

    auto made = Supports<IPersistentString>(factory->CreateObject(kCategory, 1));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetValue(), "second");
    for (int32_t index : {2, -1}) {
        try {
            factory->CreateObject(kCategory, index);
            ADD_FAILURE() << "no error for index " << index;
        } catch (const EListError& e) {
            EXPECT_STREQ(e.what(), "Factory: List index out of bounds.");
        }
    }
}

TEST_F(FactoryTest, FindBestFactoryClassTakesTheFirstOfTheHighestPriority) {
    auto factory = NewFactory();
    TInstanceRef ref(instance.get());
    EXPECT_FALSE(FindBestFactoryClass(ref, kCategory));
    // Registered with priority 0 (listed in order) while their class priorities differ.
    for (auto [id, priority] : {std::pair{"low", -3}, {"high", 4}, {"tie", 4}}) {
        auto fake = MakeRef<TFakeClass>(id, priority);
        factory->RegisterClass(kCategory, fake, 0);
    }
    EXPECT_EQ(FindBestFactoryClass(ref, kCategory)->GetClassID(), "high");
    auto onlyNegative = MakeRef<TFakeClass>("neg", -5);
    factory->RegisterClass(kOtherCategory, onlyNegative, 0);
    EXPECT_EQ(FindBestFactoryClass(ref, kOtherCategory)->GetClassID(), "neg");
}

TEST_F(FactoryTest, ReadersRunBesideARegisteringThread) {
    auto factory = NewFactory();
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            // Every list seen is a whole one, ordered by priority (0, 1 and 2 here).
            for (int n = 0; n < 500 && !done; ++n) {
                auto classes = factory->GetClasses(kCategory);
                for (size_t k = 1; k < classes.size(); ++k)
                    ASSERT_GE(classes[k - 1]->GetClassPriority(), classes[k]->GetClassPriority());
            }
        });
    std::thread writer([&] {
        for (int i = 0; i < 100; ++i)
            Register(*factory, "C" + std::to_string(i), i % 3);
        done = true;
    });
    writer.join();
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(factory->GetClasses(kCategory).size(), 100u);
}

TEST_F(FactoryTest, SettingsDefaultWhenTheFileIsEmpty) {
    WriteBytes(folder.File("Kestrova.ini"), "");
    auto factory = NewFactory();
    EXPECT_EQ(factory->GetFileImportOptions().Bits(), 7043u);
    EXPECT_EQ(factory->GetFileImportOptions(), kDefaultFileImportOptions);
    EXPECT_EQ(factory->GetDefaultItemType(), pitUnknown);
    EXPECT_EQ(factory->GetKMDFolder(), "");
}

TEST_F(FactoryTest, SettingsAreReadFromTheMainCategory) {
    KESTROVA_REQUIRE_TOOL("crudini");
    std::string ini = ShellQuote(folder.File("Kestrova.ini"));
    RunTool("crudini --set " + ini + " FileImport ImportComment off");
    RunTool("crudini --set " + ini + " FileImport FilenameAsExternalID on");
    RunTool("crudini --set " + ini + " FileImport DefaultItemType Jingle");
    RunTool("crudini --set " + ini + " Options KMDFolder /srv/kmd");
    auto factory = NewFactory();
    EXPECT_EQ(factory->GetFileImportOptions(),
              (kDefaultFileImportOptions - TFileImportOptions{fioImportComment}) |
                  TFileImportOptions{fioFilenameAsExternalID});
    EXPECT_EQ(factory->GetDefaultItemType(), pitJingle);
    EXPECT_EQ(factory->GetKMDFolder(), "/srv/kmd");

    RunTool("crudini --set " + ini + " FileImport DefaultItemType jingle");
    instance->SetConfig(TIniFileConfiguration::Create(folder.Path()));
    EXPECT_EQ(NewFactory()->GetDefaultItemType(), pitUnknown) << "stored names match exactly";
}

TEST_F(FactoryTest, SettersChangeOnlyTheMemory) {
    WriteBytes(folder.File("Kestrova.ini"), "[Options]\nKMDFolder=/old\n");
    auto factory = NewFactory();
    factory->SetKMDFolder("/new");
    factory->SetDefaultItemType(pitNews);
    factory->SetFileImportOptions({fioImportTags});
    instance->GetConfig()->Flush();
    EXPECT_EQ(factory->GetKMDFolder(), "/new");
    EXPECT_EQ(factory->GetDefaultItemType(), pitNews);
    EXPECT_EQ(factory->GetFileImportOptions(), TFileImportOptions{fioImportTags});
    EXPECT_EQ(ReadBytes(folder.File("Kestrova.ini")), "[Options]\nKMDFolder=/old\n");
}

TEST_F(FactoryTest, ValueTreeNodesAndXMLDocuments) {
    auto factory = NewFactory();
    EXPECT_EQ(factory->CreatePersistentNull()->GetType(), ptNull);
    EXPECT_EQ(factory->CreatePersistentNumber(1.5)->GetValue(), 1.5);
    EXPECT_EQ(factory->CreatePersistentInteger(int64_t{1} << 40)->GetValue(), int64_t{1} << 40);
    EXPECT_EQ(factory->CreatePersistentString("s")->GetValue(), "s");
    EXPECT_TRUE(factory->CreatePersistentBoolean(true)->GetValue());
    EXPECT_EQ(factory->CreatePersistentObject()->GetType(), ptObject);
    EXPECT_EQ(factory->CreatePersistentArray()->GetType(), ptArray);

    EXPECT_FALSE(factory->CreateXMLDocument()->DocumentElement());
    EXPECT_EQ(factory->CreateXMLDocumentFromString("<a><b/></a>")->DocumentElement().NodeName(),
              "a");
    try {
        factory->CreateXMLDocumentFromString("<a>");
        ADD_FAILURE() << "no error";
    } catch (const EMessage& e) {
        EXPECT_EQ(std::string(e.what()).rfind("XML Error ", 0), 0u) << e.what();
    }
}

TEST_F(FactoryTest, AnEmptyCreatorSlotRaisesNamingTheOperation) {
    auto factory = NewFactory();
    try {
        factory->CreatePlaylist();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("CreatePlaylist"), std::string::npos) << e.what();
    }
    EXPECT_THROW(factory->CreatePlaylistFromFile("x.kvp"), Exception);
    EXPECT_THROW(factory->CreateFilePlaylistItem("x.mp3", {}), Exception);
    EXPECT_THROW(factory->CreateEventListItem(), Exception);
}

} // namespace
} // namespace kestrova::test
