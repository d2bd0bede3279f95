/*
 * Checks the importers for DigAS shows and Powergold day files against fixture files. Both are
 * made and called directly through an Import helper, and Describe turns the resulting playlist
 * into one text per item for comparison. The DigAS tests also go through the general Load, which
 * finds the importer by file extension once its module is initialised. The Powergold tests use
 * fake databases whose item titles name the database and the song ID, so the text shows where each
 * item came from.
 */
#include "core/known_classes.h"
#include "core/locale_guard.h"
#include "core/translate.h"
#include "foreign_storage_fixture.h"
#include "playlist/modules/digas_module.h"

namespace kestrova::test {
namespace {

class DigASImportTest : public TForeignStorageFixture {
protected:
    TRef<IPlaylist> Import(const std::string& name) {
        return New<TDigASPlaylistImporter>(Inst())->LoadPlaylist(File(name), nullptr, nullptr);
    }
};

TEST_F(DigASImportTest, ItemsGiveFilesContainersArtistsAndLinks) {
    KESTROVA_REQUIRE_TOOL("sox");
    // The sound file has to exist before the import, as two of the entries are expected to point
    // to it.
    ASSERT_TRUE(MakeWav("audio/tone.wav", 2));
    Fixture("show.xml");
    TRef<IPlaylist> playlist = Import("show.xml");
    const std::string tone = File("audio/tone.wav");
    EXPECT_EQ(Describe(playlist), (std::vector<std::string>{"File \"Morning tone\" file " + tone,
                                                            "Container \"Live talk\"",
                                                            "File \"tone\" file " + tone}));
    ASSERT_EQ(playlist->GetCount(), 3);
    // The container arrives with a playlist of its own, though an empty one, so callers get an
    // object and not null.
    EXPECT_EQ(Supports<IContainerPlaylistItem>(playlist->GetItem(1))->GetPlaylist()->GetCount(), 0);
    TRef<IStrings> artists = playlist->GetItem(1)->GetArtists();
    ASSERT_EQ(artists->GetCount(), 2);
    EXPECT_EQ(artists->GetItem(0), "A");
    EXPECT_EQ(artists->GetItem(1), "B");
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(playlist->GetItem(i)->GetOptions().Contains(pioLinked), i == 2) << i;
}

TEST_F(DigASImportTest, DeclaredEncodingAndWrongDocumentElement) {
    Fixture("latin1.xml");
    TRef<IPlaylist> playlist = Import("latin1.xml");
    ASSERT_EQ(playlist->GetCount(), 1);
    // The title is compared as UTF-8, so the importer must have converted the bytes by the
    // encoding the file declares.
    EXPECT_EQ(playlist->GetItem(0)->GetTitle(), "Café");

    Fixture("playlist.xml");
    try {
        Import("playlist.xml");
        FAIL() << "a PLAYLIST document was accepted";
    } catch (const EMessage& error) {
        // The message names the tag that was found, which tells this refusal from any other
        // EMessage.
        EXPECT_STREQ(error.what(), "Not a valid DigAS Show file. Invalid start tag \"PLAYLIST\"");
    }
}

TEST_F(DigASImportTest, XMLFilesReachTheImporterOnlyWhileItsModuleRuns) {
    Fixture("latin1.xml");
    try {
        Load("latin1.xml");
        FAIL() << "an XML file was loaded without the DigAS module";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Error loading playlist: Unknown file extension: .xml");
    }
    // Made known as the playlist library does, without the library's process-wide creators.
    TKnownClasses::Add(TDigASPlaylistImporter::kClassName,
                       [] { return TDigASPlaylistImporter::FactoryClass(); });
    // The class has to be known by name before Initialize runs. Afterwards the entry can go: the
    // load below still finds the importer. The list of known classes is static, so an entry left
    // behind would be seen by later tests in the same process.
    New<TDigASModule>(Inst())->Initialize();
    TKnownClasses::Remove(TDigASPlaylistImporter::kClassName);
    EXPECT_EQ(Describe(Load("latin1.xml")), (std::vector<std::string>{"Container \"Café\""}));
}

class PowergoldImportTest : public TForeignStorageFixture {
protected:
    TRef<IPlaylist> Import(const TRef<IDatabase>& reference = nullptr,
                           const TRef<IProgressIndicator>& progress = nullptr) {
        Fixture("day.ptm");
        return New<TPowergoldPlaylistImporter>(Inst())->LoadPlaylist(File("day.ptm"), reference,
                                                                     progress);
    }
};

TEST_F(PowergoldImportTest, EachNewHourGetsAHardFixedTime) {
    // Without a reference the import takes its items from this database, the first one added; the
    // second import shows that a given reference goes before it.
    AddDatabase("first");
    TRef<TFakeMusicDatabase> reference = AddDatabase("reference");
    // Only the first item of an hour is fixed: 1001 opens the hour at 6 and 1003 the one at 7,
    // while 1002 follows 1001 without a time.
    EXPECT_EQ(Describe(Import()), (std::vector<std::string>{
                                      "Dummy \"first item 1001\" hard 06:00:00",
                                      "Dummy \"first item 1002\"",
                                      "Dummy \"first item 1003\" hard 07:00:00",
                                  }));
    EXPECT_EQ(Describe(Import(TRef<IDatabase>(reference.get())))[1],
              "Dummy \"reference item 1002\"");
}

TEST_F(PowergoldImportTest, ExternalIDsErrorsAndAMissingDatabase) {
    UseEmptyDatabaseList();
    try {
        Import();
        FAIL() << "imported without a database";
    } catch (const EMessage& error) {
        EXPECT_STREQ(error.what(), "Database not available.");
    }
    TRef<TFakeMusicDatabase> database = AddDatabase("music");
    // With this option the songs are looked up by external ID, which the fake shows by the word
    // "external" in the title.
    database->options = TDBOptions{dboUseExternalIDs};
    database->failingID = "1002";
    TRef<IPlaylist> playlist = Import();
    // A song that fails does not stop the import: a dummy with its ID takes its place, with
    // "Error" as the artist, and 1003 still gets its fixed time.
    EXPECT_EQ(Describe(playlist), (std::vector<std::string>{
                                      "Dummy \"music external item 1001\" hard 06:00:00",
                                      "Dummy \"No song 1002\"",
                                      "Dummy \"music external item 1003\" hard 07:00:00",
                                  }));
    EXPECT_EQ(playlist->GetItem(1)->GetArtistsString(), "Error");
}

TEST_F(PowergoldImportTest, CancellingKeepsTheItemsReadSoFar) {
    AddDatabase("music");
    auto progress = MakeRef<TScriptedProgress>();
    progress->cancelAfterSteps = 2;
    TRef<IPlaylist> playlist = Import(nullptr, TRef<IProgressIndicator>(progress.get()));
    // The file gives three items when read to the end; cancelling after two steps returns those
    // two instead of throwing.
    EXPECT_EQ(playlist->GetCount(), 2);
    EXPECT_EQ(progress->max, 6);
    EXPECT_EQ(progress->currentItems,
              (std::vector<std::string>{"music item 1001", "music item 1002"}));
    // The indicator is stopped exactly once on the cancelled path too.
    EXPECT_EQ(progress->stops, 1);
}

// The class ID is stored in settings and scripts: it stays put while the description follows
// the language, even where a catalogue translates the word.
TEST_F(PowergoldImportTest, TheClassIDIsNotTranslated) {
    KESTROVA_USE_GERMAN_CATALOGUE(german);
    // If the catalogue did not translate the word, the ID check below would pass without proving
    // anything.
    ASSERT_EQ(_("Powergold"), "Kraftgold") << "the catalogue is not in use";
    TRef<IFactoryClass> importer = TPowergoldPlaylistImporter::FactoryClass();
    EXPECT_EQ(importer->GetClassID(), "Powergold");
    EXPECT_EQ(importer->GetClassDescription(), "Powergold-Automatisierungsdatei-Import");
}

} // namespace
} // namespace kestrova::test
