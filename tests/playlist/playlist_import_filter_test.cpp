/*
 * Checks how playlist filters describe themselves and how the importers are combined into the
 * filter text of an open dialog. That text is a run of captions and patterns separated by bars,
 * and the call that builds it also fills a list of the classes behind its entries. The tests
 * compare both and show how an index chosen in the dialog leads back to a class.
 */
#include "playlist/playlist_import_filter.h"
#include "playlist/storage/custom_text_playlist_exporter.h"
#include "playlist/storage/html_playlist_exporter.h"
#include "playlist/storage/m3u_playlist_exporter.h"
#include "playlist/storage/m3u_playlist_importer.h"
#include "playlist/storage/zillenbiller_playlist_importer.h"
#include "playlist_fixture.h"

namespace kestrova::test {
namespace {

using PlaylistImportFilterTest = TPlaylistLibraryFixture;

// Keeps order and repeats, since a class stands in the list once for each of its patterns.
std::vector<std::string> ClassIDs(const std::vector<TRef<IFileStorageClass>>& classes) {
    std::vector<std::string> ids;
    for (const auto& c : classes)
        ids.push_back(c->GetClassID());
    return ids;
}

// N bars give N + 1 parts: for "a|b" the loop adds "a" and the line after it adds "b". An empty
// text gives one empty part.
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
    // Extensions are given without the dot and in mixed case. "KVPE" and "kvdx" make sure that a
    // matching beginning is not enough, and "" that a missing extension is refused.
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
    // The filter is a string list of caption=pattern lines, each ended by CR LF; the dialog text
    // in the next test is made of the same captions and patterns.
    EXPECT_EQ(TKVDPlaylistImporter::GetFileFilter()->GetText(),
              "Kestrova desktop (*.kvd)=*.kvd\r\nKestrova desktop template (*.kvt)=*.kvt\r\n");
}

TEST_F(PlaylistImportFilterTest, TheOpenFilterListsTheOwnImporters) {
    std::vector<TRef<IFileStorageClass>> classes;
    EXPECT_EQ(GetPlaylistImportFilter(Inst(), classes),
              "All supported files|*.kvp;*.kvd;*.kvt|Kestrova single playlist (*.kvp)|*.kvp|"
              "Kestrova desktop (*.kvd)|*.kvd|Kestrova desktop template (*.kvt)|*.kvt|"
              "All files|*.*");
    // KVDImport appears twice because it has two patterns, *.kvd and *.kvt. The entries "All
    // supported files" and "All files" have no class in the list.
    EXPECT_EQ(ClassIDs(classes), (std::vector<std::string>{"KVPImport", "KVDImport", "KVDImport"}));
    EXPECT_EQ(GetPlaylistImportFilterText(Inst()), GetPlaylistImportFilter(Inst(), classes));
}

TEST_F(PlaylistImportFilterTest, FilterIndexNBelongsToClassNMinusTwo) {
    // The rest of the core order after KVPImport, KVPExport and KVDImport.
    factory->RegisterClass(IPlaylistImporter::IID, TM3UPlaylistImporter::FactoryClass(), 0);
    // Exporters are registered between the importers to show that they take no place in the import
    // filter and do not shift its indexes.
    factory->RegisterClass(IPlaylistExporter::IID, TM3UPlaylistExporter::FactoryClass(), 0);
    factory->RegisterClass(IPlaylistExporter::IID, THTMLPlaylistExporter::FactoryClass(), 0);
    factory->RegisterClass(IPlaylistExporter::IID, TCustomTextPlaylistExporter::FactoryClass(), 0);
    factory->RegisterClass(IPlaylistImporter::IID,
                           TZillenbillerPlaylistImporter::FactoryClass(), 0);

    std::vector<TRef<IFileStorageClass>> classes;
    const std::vector<std::string> parts = SplitBars(GetPlaylistImportFilter(Inst(), classes));
    // Seven entries of two parts: all supported files, the five patterns of the importers, and all
    // files.
    ASSERT_EQ(parts.size(), 14u) << "seven entries of caption and pattern";
    EXPECT_EQ(parts[1], "*.kvp;*.kvd;*.kvt;*.m3u;*.pl1");
    EXPECT_EQ(parts[12], "All files");
    EXPECT_EQ(ClassIDs(classes), (std::vector<std::string>{"KVPImport", "KVDImport", "KVDImport",
                                                           "M3UImport", "Zillenbiller"}));
    // Filter indexes count from 1, and entry n has its pattern at parts[2 * (n - 1) + 1]. So n = 2
    // gives parts[3], "*.kvp", and classes[0], while n = 6 gives parts[11], "*.pl1", and
    // classes[4]. Entries 1 and 7 are the two without a class.
    for (size_t n = 2; n <= 6; ++n) {
        const std::string pattern = parts[2 * (n - 1) + 1];
        // substr(2) cuts off "*.", because SupportsExtension takes the bare extension.
        EXPECT_TRUE(classes[n - 2]->SupportsExtension(pattern.substr(2))) << n << " " << pattern;
    }
}

} // namespace
} // namespace kestrova::test
