// The free-layout cart wall in an instance wired exactly as the program wires it: its place in
// the module list, and pages that survive the end of one instance and the start of the next on
// the same root.

#include "core/contracts/liquid_cartwall.h"
#include "core/contracts/module_list.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/kestrova_instance.h"
#include "core/module_catalogue.h"
#include "core/module_lookup.h"
#include "shell/program_libraries.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrova::test {
namespace {

// The tests run the playout instance twice on one temporary root to see what reaches the disk and
// comes back. StartInstance registers the program's libraries in a new catalogue, creates the
// instance and initializes it; StopInstance finalizes and releases it. Described turns the pages
// into text lines, so that the state before the stop can be compared with the state after the next
// start without keeping objects of the old instance. Pages and FileItem work on the current
// instance and need a started one.
class LiquidCartwallDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(Root() + "config"); }
    // Ends an instance the test left running while the catalogue and the folder still exist. After
    // a test that stopped it, this does nothing.
    void TearDown() override { StopInstance(); }

    std::string Root() const { return folder.File("root/"); }
    TRef<IInstanceData> StartInstance() {
        // The running instance was created with the old catalogue, so it has to end before the
        // next line replaces that catalogue.
        StopInstance();
        catalogue = std::make_unique<TModuleCatalogue>();
        RegisterProgramLibraries(*catalogue);
        instance = TInstanceData::Create<TKestrovaInstance>(Root(), "playout", *catalogue).get();
        instance->Initialize();
        return instance;
    }
    void StopInstance() {
        if (!instance)
            return;
        // Finalize comes before the handle is released. The early return above makes repeated
        // calls harmless.
        instance->Finalize();
        instance.Reset();
    }
    // Looked up on each call, so after a restart the pages come from the new instance and not from
    // a stale handle.
    TRef<ILiquidCartwallPageList> Pages() {
        return Supports<ILiquidCartwallModule>(FindModule(instance, ILiquidCartwallModule::IID, true))
            ->GetPages();
    }
    TRef<IPlaylistItem> FileItem(const std::string& title, const std::string& fileName) {
        // The factory builds the item from an XML element whose class selects the kind; title and
        // file name are filled in afterwards.
        TRef<IFilePlaylistItem> item =
            Supports<IFilePlaylistItem>(instance->GetFactory()->CreatePlaylistItemFromXMLString(
                "<PlaylistItem Class=\"File\"/>"));
        item->SetTitle(title);
        item->SetFilename(fileName);
        return TRef<IPlaylistItem>(item.get());
    }

    // What a person compares of the pages: names, sizes, bounds, titles and file names.
    static std::vector<std::string> Described(const TRef<ILiquidCartwallPageList>& pages) {
        std::vector<std::string> lines;
        for (int32_t i = 0; i < pages->GetCount(); ++i) {
            TRef<ILiquidCartwallPage> page = pages->GetPage(i);
            // For example "Jingles 1000x1000". Page and tile order are part of the comparison,
            // because the lines are kept in list order.
            lines.push_back(page->GetName() + " " + std::to_string(page->GetWidth()) + "x" +
                            std::to_string(page->GetHeight()));
            TRef<ILiquidCartwallItemList> tiles = page->GetItems();
            for (int32_t j = 0; j < tiles->GetCount(); ++j) {
                TRef<ILiquidCartwallItem> tile = tiles->GetItem(j);
                TRef<IPlaylistItem> item = tile->GetPlaylistItem();
                // Null for an item that is no file, which the line below prints as "-" in place of
                // a file name.
                auto file = Supports<IFilePlaylistItem>(item);
                // The first tile of the restart test reads "  10,20 300x150 Station ID
                // /music/id.wav".
                lines.push_back("  " + std::to_string(tile->GetLeft()) + "," + std::to_string(tile->GetTop()) +
                                " " + std::to_string(tile->GetWidth()) + "x" +
                                std::to_string(tile->GetHeight()) + " " + item->GetTitle() + " " +
                                (file ? file->GetFilename() : std::string("-")));
            }
        }
        return lines;
    }

    TTempFolder folder;
    // Declared before the instance, so it is destroyed after it.
    std::unique_ptr<TModuleCatalogue> catalogue;
    TRef<IInstanceData> instance;
};

TEST_F(LiquidCartwallDocumentsTest, TheModuleIsListedAfterTheMixEditor) {
    StartInstance();
    TRef<IModuleList> modules = instance->GetModules();
    // -1 stands for a module that was not found.
    int mixEditor = -1, liquid = -1;
    for (int32_t i = 0; i < modules->GetCount(); ++i) {
        const std::string id = modules->GetItem(i)->GetID();
        if (id == "MixEditor")
            mixEditor = i;
        if (id == "LiquidCartwall")
            liquid = i;
    }
    // Without this check a missing mix editor would count as -1, and a cart wall at index 0 would
    // pass as its successor.
    ASSERT_GE(mixEditor, 0);
    EXPECT_EQ(liquid, mixEditor + 1);
    EXPECT_EQ(modules->GetItem(liquid)->GetDescription(), "Free-Layout Cart Wall");
}

TEST_F(LiquidCartwallDocumentsTest, TwoPagesWithThreeTilesSurviveTheEndOfTheInstance) {
    StartInstance();
    TRef<ILiquidCartwallPage> jingles = Pages()->AddPage("Jingles");
    // The ampersand and the quotes must be escaped in an XML attribute, so this name tests both
    // writing and reading.
    TRef<ILiquidCartwallPage> beds = Pages()->AddPage("Beds & \"bumpers\"");
    // Only this page is resized. The other keeps its initial 1000 by 1000, which the check of the
    // file's text relies on.
    beds->SetWidth(800);
    beds->SetHeight(600);
    struct TTile {
        TRef<ILiquidCartwallPage> page;
        std::string title, file;
        int left, top, width, height;
    };
    // The rows cover different hazards: a title with angle brackets, a file name with a letter
    // outside ASCII, and a tile at the origin that fills its whole page of 800 by 600.
    const std::vector<TTile> tiles = {
        {jingles, "Station ID", "/music/id.wav", 10, 20, 300, 150},
        {jingles, "Weather <short>", "/music/weather ä.mp3", 400, 500, 250, 120},
        {beds, "Traffic bed", "/music/traffic.ogg", 0, 0, 800, 600},
    };
    for (const TTile& row : tiles) {
        TRef<ILiquidCartwallItem> tile = row.page->GetItems()->AddItemFor(FileItem(row.title, row.file));
        // Lives until the end of the loop pass, so it spans all four setters.
        TUpdateBracket<ILiquidCartwallItem> bracket(tile.get());
        tile->SetLeft(row.left);
        tile->SetTop(row.top);
        tile->SetWidth(row.width);
        tile->SetHeight(row.height);
    }
    // Taken while the first instance still runs; it is plain text and outlives it.
    const std::vector<std::string> before = Described(Pages());
    jingles = nullptr;
    beds = nullptr;
    StopInstance();

    const std::string file = Root() + "LiquidCartwall.xml";
    ASSERT_TRUE(std::filesystem::exists(file));
    KESTROVA_REQUIRE_TOOL("xmllint");
    // An unescaped name or title would make the file malformed and xmllint's exit code non-zero.
    // Its error output is redirected into the result so that a failure shows the reason.
    TToolResult lint = RunTool("xmllint --noout " + ShellQuote(file) + " 2>&1");
    EXPECT_EQ(lint.exitCode, 0) << lint.output;

    const std::string text = ReadBytes(file);
    // Searched as literal text, so attribute names, their order and the quoting are fixed too, not
    // just the values.
    for (const char* part : {"<LiquidCartwall Version=\"1\">", "<Page Name=\"Jingles\" Width=\"1000\" Height=\"1000\">",
                             "<Item Left=\"10\" Top=\"20\" Width=\"300\" Height=\"150\">",
                             "<PlaylistItem Class=\"File\">"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;

    StartInstance();
    // Nothing is added after the restart, so equal lines can only come from what was stored under
    // the root.
    EXPECT_EQ(Described(Pages()), before);
    // Two pages and three tiles make five lines. Two empty lists would be equal as well, and this
    // rules them out.
    EXPECT_EQ(before.size(), 5u);
}

} // namespace
} // namespace kestrova::test
