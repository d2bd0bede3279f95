#include "playlist/playlist_import_filter.h"
#include "playlist_fixture.h"

namespace kestrova::test {
namespace {

// Importer classes standing in for the M3U and Zillenbiller filters, and exporter classes for
// the core filters between them, so the registrations follow the core order.
class TTestM3UImporter : public TBasePlaylistImporter {
    KESTROVA_CLASS(TTestM3UImporter)
public:
    using TBasePlaylistImporter::TBasePlaylistImporter;
    static std::string GetClassID() { return "M3UImport"; }
    static bool SupportsExtension(const std::string& e) { return ExtensionIsOneOf(e, {"M3U"}); }
    static TRef<IStrings> GetFileFilter() {
        TRef<IStrings> filter = TBaseFileStorage::GetFileFilter();
        AddFilterEntry(filter, "M3U playlist", "*.m3u");
        return filter;
    }
    TRef<IPlaylist> LoadPlaylist(const std::string&, const TRef<IDatabase>&,
                                 const TRef<IProgressIndicator>&) override {
        return nullptr;
    }
};
KESTROVA_CLASS_IMPL(TTestM3UImporter)

class TTestZillenbillerImporter : public TTestM3UImporter {
    KESTROVA_CLASS(TTestZillenbillerImporter)
public:
    using TTestM3UImporter::TTestM3UImporter;
    static std::string GetClassID() { return "Zillenbiller"; }
    static bool SupportsExtension(const std::string& e) { return ExtensionIsOneOf(e, {"PL1"}); }
    static TRef<IStrings> GetFileFilter() {
        TRef<IStrings> filter = TBaseFileStorage::GetFileFilter();
        AddFilterEntry(filter, "Zillenbiller playlist", "*.pl1");
        return filter;
    }
};
KESTROVA_CLASS_IMPL(TTestZillenbillerImporter)

class TTestExporter : public TBasePlaylistExporter {
    KESTROVA_CLASS(TTestExporter)
public:
    using TBasePlaylistExporter::TBasePlaylistExporter;
    static bool SupportsExtension(const std::string& e) { return ExtensionIsOneOf(e, {"M3U"}); }
    static TRef<IStrings> GetFileFilter() {
        TRef<IStrings> filter = TBaseFileStorage::GetFileFilter();
        AddFilterEntry(filter, "M3U playlist", "*.m3u");
        return filter;
    }
    void SavePlaylist(const TRef<IPlaylist>&, const std::string&,
                      const TRef<IProgressIndicator>&) override {}
};
KESTROVA_CLASS_IMPL(TTestExporter)

using PlaylistImportFilterTest = TPlaylistLibraryFixture;

std::vector<std::string> ClassIDs(const std::vector<TRef<IFileStorageClass>>& classes) {
    std::vector<std::string> ids;
    for (const auto& c : classes)
        ids.push_back(c->GetClassID());
    return ids;
}

std::vector<std::string> SplitBars(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1)
        parts.push_back(text.substr(start, bar - start));
    parts.push_back(text.substr(start));
    return parts;
}

TEST_F(PlaylistImportFilterTest, TheOwnFiltersDescribeThemselves) {
    struct TCase {
        TRef<IFactoryClass> factoryClass;
        std::string id, description, typeDescription;
        std::vector<std::string> accepted, refused;
    };
    const std::vector<TCase> cases = {
        {TKVPPlaylistImporter::FactoryClass(),
         "KVPImport",
         "KVP Import",
         "Playlist import filter",
         {"kvp", "KVP", "Kvp"},
         {"kvp.bak", "KVPE", "kvd", ""}},
        {TKVPPlaylistExporter::FactoryClass(),
         "KVPExport",
         "KVP Export",
         "Playlist export filter",
         {"kvp"},
         {"kvt", "abc"}},
        {TKVDPlaylistImporter::FactoryClass(),
         "KVDImport",
         "KVD Import",
         "Playlist import filter",
         {"kvd", "KVT", "kvT"},
         {"kvp", "kvdx"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.id);
        auto storageClass = Supports<IFileStorageClass>(c.factoryClass);
        ASSERT_TRUE(storageClass);
        EXPECT_EQ(storageClass->GetClassID(), c.id);
        EXPECT_EQ(storageClass->GetClassDescription(), c.description);
        EXPECT_EQ(storageClass->GetClassTypeDescription(), c.typeDescription);
        for (const auto& extension : c.accepted)
            EXPECT_TRUE(storageClass->SupportsExtension(extension)) << extension;
        for (const auto& extension : c.refused)
            EXPECT_FALSE(storageClass->SupportsExtension(extension)) << extension;
    }
    EXPECT_EQ(TKVDPlaylistImporter::GetFileFilter()->GetText(),
              "Kestrova desktop (*.kvd)=*.kvd\r\nKestrova desktop template (*.kvt)=*.kvt\r\n");
}

TEST_F(PlaylistImportFilterTest, TheOpenFilterListsTheOwnImporters) {
    std::vector<TRef<IFileStorageClass>> classes;
    EXPECT_EQ(GetPlaylistImportFilter(Inst(), classes),
              "All supported files|*.kvp;*.kvd;*.kvt|Kestrova single playlist (*.kvp)|*.kvp|"
              "Kestrova desktop (*.kvd)|*.kvd|Kestrova desktop template (*.kvt)|*.kvt|"
              "All files|*.*");
    EXPECT_EQ(ClassIDs(classes), (std::vector<std::string>{"KVPImport", "KVDImport", "KVDImport"}));
    EXPECT_EQ(GetPlaylistImportFilterText(Inst()), GetPlaylistImportFilter(Inst(), classes));
}

TEST_F(PlaylistImportFilterTest, FilterIndexNBelongsToClassNMinusTwo) {
    // The rest of the core order after KVPImport, KVPExport and KVDImport.
    factory->RegisterClass(IPlaylistImporter::IID,
                           TBaseFileStorage::FactoryClassOf<TTestM3UImporter>(), 0);
    for (int exporters = 0; exporters < 3; ++exporters)
        factory->RegisterClass(IPlaylistExporter::IID,
                               TBaseFileStorage::FactoryClassOf<TTestExporter>(), 0);
    factory->RegisterClass(IPlaylistImporter::IID,
                           TBaseFileStorage::FactoryClassOf<TTestZillenbillerImporter>(), 0);

    std::vector<TRef<IFileStorageClass>> classes;
    const std::vector<std::string> parts = SplitBars(GetPlaylistImportFilter(Inst(), classes));
    ASSERT_EQ(parts.size(), 14u) << "seven entries of caption and pattern";
    EXPECT_EQ(parts[1], "*.kvp;*.kvd;*.kvt;*.m3u;*.pl1");
    EXPECT_EQ(parts[12], "All files");
    EXPECT_EQ(ClassIDs(classes), (std::vector<std::string>{"KVPImport", "KVDImport", "KVDImport",
                                                           "M3UImport", "Zillenbiller"}));
    for (size_t n = 2; n <= 6; ++n) {
        const std::string pattern = parts[2 * (n - 1) + 1];
        EXPECT_TRUE(classes[n - 2]->SupportsExtension(pattern.substr(2))) << n << " " << pattern;
    }
}

} // namespace
} // namespace kestrova::test
