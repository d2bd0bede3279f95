// The playlist file filters as the core module registers them: their places in the factory and
// the extensions that reach them.
#include "core/contracts/class_categories.h"
#include "core/contracts/database.h"
#include "core/core_module.h"
#include "playlist/dummy_playlist_item.h"
#include "playlist/modules/digas_module.h"
#include "playlist/modules/playlist_export_module.h"
#include "playlist/modules/powergold_module.h"
#include "playlist/file_storage.h"
#include "playlist/playlist_registration.h"
#include "playlist_test_support.h"

namespace kestrova::test {
namespace {

// Initializes playlist modules against the fixture's instance and checks which classes the factory
// then lists per category, in what order, and which class a file extension resolves to. Each test
// calls RegisterPlaylistLibrary before it creates a module, and the order of the Initialize calls
// gives the order of the expected lists. ClassIDs reads a category straight from the factory,
// while FilterFor goes through FindFileStorageClass, so the tests cover both the listing and the
// lookup.
class StorageRegistryTest : public TPlaylistFixture {
protected:
    // Keeps the factory's order and any duplicates, so comparing with a whole vector also catches
    // a filter that moved or was registered twice.
    std::vector<std::string> ClassIDs(const TGUID& category) {
        std::vector<std::string> ids;
        for (const TRef<IFactoryClass>& filterClass : factory->GetClasses(category))
            ids.push_back(filterClass->GetClassID());
        return ids;
    }
    // A lookup without a match gives an empty reference, which becomes "none" so that hits and
    // misses compare as plain text.
    std::string FilterFor(const TGUID& category, const std::string& extension) {
        TRef<IFileStorageClass> found = FindFileStorageClass(Inst(), category, extension);
        return found ? found->GetClassID() : "none";
    }
};

TEST_F(StorageRegistryTest, CoreModuleRegistersTheFiltersInItsOrder) {
    RegisterPlaylistLibrary();
    New<TCoreModule>(Inst())->Initialize();
    EXPECT_EQ(ClassIDs(IPlaylistImporter::IID),
              (std::vector<std::string>{"KVPImport", "KVDImport", "M3UImport", "Zillenbiller"}));
    EXPECT_EQ(ClassIDs(IPlaylistExporter::IID),
              (std::vector<std::string>{"KVPExport", "M3UExport", "HTMLExport", "CustomText"}));

    const TGUID importer = IPlaylistImporter::IID, exporter = IPlaylistExporter::IID;
    // The extension matches in either case, but only as a whole: "m3u8" does not reach the "m3u"
    // filter, nor "htm" the "html" one.
    EXPECT_EQ(FilterFor(importer, "M3U"), "M3UImport");
    EXPECT_EQ(FilterFor(importer, "m3u"), "M3UImport");
    EXPECT_EQ(FilterFor(importer, "m3u8"), "none");
    // The category limits the search: "html" belongs to an exporter only, so an importer lookup
    // finds nothing.
    EXPECT_EQ(FilterFor(importer, "html"), "none");
    EXPECT_EQ(FilterFor(importer, "PL1"), "Zillenbiller");
    // No core filter reads "xml"; it gets an importer only once TDigASModule is initialized, as
    // the next test shows.
    EXPECT_EQ(FilterFor(importer, "xml"), "none");
    EXPECT_EQ(FilterFor(exporter, "m3u"), "M3UExport");
    EXPECT_EQ(FilterFor(exporter, "HTML"), "HTMLExport");
    EXPECT_EQ(FilterFor(exporter, "htm"), "none");
    EXPECT_EQ(FilterFor(exporter, "txt"), "CustomText");

    // Collects importers first and exporters second, so the expected texts follow the two ID lists
    // above. Classes that don't support IFileStorageClass would be passed over.
    std::vector<std::string> filters;
    for (const TGUID& category : {importer, exporter})
        for (const TRef<IFactoryClass>& filterClass : factory->GetClasses(category))
            if (auto storage = Supports<IFileStorageClass>(filterClass))
                filters.push_back(filterClass->GetClassDescription() + ": " +
                                  storage->GetFileFilter()->GetText());
    // Each filter entry reads caption=mask and ends in CRLF. KVD Import has two entries, so one
    // class can serve several extensions.
    EXPECT_EQ(filters, (std::vector<std::string>{
                           "KVP Import: Kestrova single playlist (*.kvp)=*.kvp\r\n",
                           "KVD Import: Kestrova desktop (*.kvd)=*.kvd\r\n"
                           "Kestrova desktop template (*.kvt)=*.kvt\r\n",
                           "M3U Import: M3U playlist (*.m3u)=*.m3u\r\n",
                           "Zillenbiller: Zillenbiller playlist (*.pl1)=*.pl1\r\n",
                           "KVP Export: Kestrova single playlist (*.kvp)=*.kvp\r\n",
                           "M3U Export: M3U playlist (*.m3u)=*.m3u\r\n",
                           "HTML Export: Printable HTML File (*.html)=*.html\r\n",
                           "Custom Text File Export: Custom Text File (*.txt)=*.txt\r\n"}));
}

TEST_F(StorageRegistryTest, FeatureModulesRegisterTheirFiltersInTheirOrder) {
    RegisterPlaylistLibrary();
    // The core module goes first, so its filters stay at the head of both lists and each feature
    // module appends its own behind them.
    New<TCoreModule>(Inst())->Initialize();
    New<TDigASModule>(Inst())->Initialize();
    New<TPowergoldModule>(Inst())->Initialize();
    New<TPlaylistExportModule>(Inst())->Initialize();
    EXPECT_EQ(ClassIDs(IPlaylistImporter::IID),
              (std::vector<std::string>{"KVPImport", "KVDImport", "M3UImport", "Zillenbiller",
                                        "DigASImport", "Powergold", "KPVEImport"}));
    EXPECT_EQ(ClassIDs(IPlaylistExporter::IID),
              (std::vector<std::string>{"KVPExport", "M3UExport", "HTMLExport", "CustomText",
                                        "KVPEExport"}));
    // The database export waits for the database library to make its class known.
    EXPECT_TRUE(ClassIDs(kDBExporterCategory).empty());
    EXPECT_EQ(FilterFor(IPlaylistImporter::IID, "XML"), "DigASImport");
    EXPECT_EQ(FilterFor(IPlaylistImporter::IID, "ptm"), "Powergold");
    EXPECT_EQ(FilterFor(IPlaylistImporter::IID, "kvpe"), "KPVEImport");
    EXPECT_EQ(FilterFor(IPlaylistExporter::IID, "KVPE"), "KVPEExport");

    std::vector<std::string> filters;
    // The outer loop runs over the IDs, so the texts come out in this order whatever the factory's
    // order is.
    for (const char* id : {"DigASImport", "Powergold", "KPVEImport"})
        for (const TRef<IFactoryClass>& filterClass : factory->GetClasses(IPlaylistImporter::IID))
            if (filterClass->GetClassID() == id)
                filters.push_back(filterClass->GetClassDescription() + ": " +
                                  Supports<IFileStorageClass>(filterClass)->GetFileFilter()->GetText());
    EXPECT_EQ(filters, (std::vector<std::string>{
                           "DigAS Import: DigAS Show (*.xml)=*.xml\r\n",
                           "Powergold Automation File Import: Powergold Automation File "
                           "(*.ptm)=*.ptm\r\n",
                           "KVPE Import: Kestrova exported playlist (*.kvpe)=*.kvpe\r\n"}));
}

// The class name has to be known before Initialize runs. In the previous test it is not, and the
// database export category stays empty.
TEST_F(StorageRegistryTest, PowergoldModuleRegistersTheDatabaseExportOnceItIsKnown) {
    RegisterPlaylistLibrary();
    // A stand-in for the class the database library makes known.
    TKnownClasses::Add("TPowergoldDBExporter",
                       [] { return GetFactoryClass(TDummyPlaylistItem::Class()); });
    New<TPowergoldModule>(Inst())->Initialize();
    // Known classes are kept through static calls, not in the fixture, so the entry is taken out
    // again to keep it from reaching other tests. The class registered during Initialize stays in
    // the factory all the same.
    TKnownClasses::Remove("TPowergoldDBExporter");
    // The core module is not initialized here, so Powergold is the only importer.
    EXPECT_EQ(ClassIDs(IPlaylistImporter::IID), (std::vector<std::string>{"Powergold"}));
    EXPECT_EQ(ClassIDs(kDBExporterCategory), (std::vector<std::string>{"Dummy"}));
}

} // namespace
} // namespace kestrova::test
