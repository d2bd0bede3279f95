// Cart set files over a real cart wall of 3 x 2 pads: saving and loading back, the forms that
// reading accepts, pads on air, triggers naming pads outside the wall, files that are no cart
// set.

#include "cart_panel_fixture.h"

#include "core/exceptions.h"
#include "core/text_file.h"
#include "support/file_size_limit.h"
#include "window/cart_set_file.h"

namespace kestrova::test {
namespace {

// These tests save a wall with SaveCartSet or take a prepared file from the data directory, read
// it with LoadCartSet and compare the wall's stacks, triggers and pad states with expected lists.
// AllStacks and CartSetTriggers turn the wall into plain strings, so one expectation covers all
// pads or triggers. MakeCartWorld has to run first in each test, because the helpers reach the
// pads through the wall it makes.
const std::string kCartSetData = KESTROVA_CART_SET_DATA_DIR;

class CartSetFileTest : public CartPanelFixture {
protected:
    // Pass checkXML as false for a file that is meant to be malformed. Without xmllint the check
    // is skipped, and a failed check still returns the path, so the test goes on.
    std::string CartSetFixture(const std::string& name, bool checkXML = true) {
        const std::string path = kCartSetData + "/" + name;
        if (checkXML && ToolAvailable("xmllint")) {
            EXPECT_EQ(RunTool("xmllint --noout " + ShellQuote(path) + " 2>&1").exitCode, 0) << name;
        }
        return path;
    }
    // An empty pad adds an empty list, so a list's position is always its pad's index.
    std::vector<std::vector<std::string>> AllStacks() {
        std::vector<std::vector<std::string>> stacks;
        for (int32_t i = 0; i < wall->GetPlayerCount(); ++i) stacks.push_back(StackTitles(Pad(i)));
        return stacks;
    }
    // The result is ordered by target pad, then START, STOP, FADE, whatever order the triggers
    // were set in. Expected lists must follow that order.
    std::vector<std::string> CartSetTriggers(TCartPlayerControl& pad) {
        std::vector<std::string> set;
        for (int32_t j = 0; j < wall->GetPlayerCount(); ++j) {
            if (pad.GetStartTrigger(j)) set.push_back("START " + std::to_string(j));
            if (pad.GetStopTrigger(j)) set.push_back("STOP " + std::to_string(j));
            if (pad.GetFadeTrigger(j)) set.push_back("FADE " + std::to_string(j));
        }
        return set;
    }
    // Every pad holds one item "Old<i>" before the set is read.
    void FillOldPads() {
        // Titles count from 1 and pads from 0: pad 1 holds "Old2".
        for (int32_t i = 0; i < wall->GetPlayerCount(); ++i) Fill(Pad(i), {"Old" + std::to_string(i + 1)});
    }
};

TEST_F(CartSetFileTest, SaveThenLoadRestoresStacksAndTriggers) {
    MakeCartWorld();
    Fill(Pad(0), {"A1", "A2", "A3"});
    Fill(Pad(2), {"C1"});
    Fill(Pad(5), {"F1", "F2"});
    Pad(0).SetStartTrigger(1, true);
    Pad(0).SetFadeTrigger(1, true);
    Pad(0).SetStopTrigger(4, true);
    Pad(5).SetStopTrigger(0, true);
    const std::string file = folder.Path() + "/set one.kvc";
    SaveCartSet(*wall, file);

    // Here a missing xmllint ends the test, while CartSetFixture merely skips its check.
    ASSERT_TRUE(ToolAvailable("xmllint"));
    EXPECT_EQ(RunTool("xmllint --noout " + ShellQuote(file) + " 2>&1").exitCode, 0);
    const std::string text = ReadFileBytes(file);
    // Searching backwards from position 0 can match only at the very start, so nothing may precede
    // the declaration.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u);
    EXPECT_NE(text.find("\n  <CartWall>"), std::string::npos) << text; // indented
    TRef<XmlDocument> document = LoadXMLFile(file);
    XmlElement root = document->DocumentElement();
    EXPECT_EQ(root.NodeName(), "KestrovaCartwall");
    EXPECT_EQ(root.GetAttribute("Version"), "2");
    std::vector<XmlElement> slots = root.FirstChild("CartWall").ChildElements();
    // The three empty pads need slots too, and slots[0] is indexed below, hence the assertion.
    ASSERT_EQ(slots.size(), 6u);
    for (const XmlElement& slot : slots) {
        EXPECT_EQ(slot.NodeName(), "CartSlot");
        EXPECT_TRUE(slot.FirstChild("Stack"));
        EXPECT_TRUE(slot.FirstChild("Triggers"));
    }
    std::vector<std::string> written;
    for (const XmlElement& trigger : slots[0].FirstChild("Triggers").ChildElements())
        written.push_back(trigger.GetAttribute("type") + " " + trigger.GetAttribute("player"));
    EXPECT_EQ(written, (std::vector<std::string>{"START 1", "FADE 1", "STOP 4"}));

    MakeCartWorld(); // a fresh wall reads the set
    EXPECT_TRUE(LoadCartSet(*wall, file));
    EXPECT_EQ(AllStacks(), (std::vector<std::vector<std::string>>{
                               {"A1", "A2", "A3"}, {}, {"C1"}, {}, {}, {"F1", "F2"}}));
    EXPECT_EQ(CartSetTriggers(Pad(0)), (std::vector<std::string>{"START 1", "FADE 1", "STOP 4"}));
    EXPECT_EQ(CartSetTriggers(Pad(5)), (std::vector<std::string>{"STOP 0"}));
    // The stack lists alone would not show that the first item was also loaded into the player.
    EXPECT_TRUE(Loaded(Pad(0), 0));
    EXPECT_EQ(LoadedTitle(Pad(0)), "A1");
}

TEST_F(CartSetFileTest, ASaveThatFailsLeavesTheSavedSetAsItWas) {
    MakeCartWorld();
    Fill(Pad(0), {"A1"});
    const std::string file = folder.Path() + "/kept.kvc";
    SaveCartSet(*wall, file);
    const std::string saved = ReadFileBytes(file);
    std::vector<std::string> more;
    // These titles alone come to 2990 characters, far more than the 100 bytes of headroom given
    // below.
    for (int i = 0; i < 100; ++i) more.push_back("A much longer title, number " + std::to_string(i));
    Fill(Pad(1), more);
    {
        // The limit object lives only in this block, so it is gone before the file is read back
        // and loaded.
        TFileSizeLimit fullDisk(saved.size() + 100);
        ASSERT_TRUE(fullDisk.Set());
        EXPECT_THROW(SaveCartSet(*wall, file), std::exception);
    }
    EXPECT_EQ(ReadFileBytes(file), saved);
    MakeCartWorld();
    EXPECT_TRUE(LoadCartSet(*wall, file));
    EXPECT_EQ(AllStacks(), (std::vector<std::vector<std::string>>{{"A1"}, {}, {}, {}, {}, {}}));
}

TEST_F(CartSetFileTest, ReadingAcceptsTheKnownForms) {
    using TStacks = std::vector<std::vector<std::string>>;
    struct TCase {
        const char* file;
        // An index from 0, like the trigger targets.
        int32_t playingPad; // -1: none plays
        TStacks stacks;
        std::vector<std::string> pad0Triggers;
    } cases[] = {
        {"cart_set_lower_case_wall.kvc", -1, {{"A1", "A2"}, {"B1"}, {}, {}, {}, {}}, {"START 1"}},
        {"cart_set_eight_slots.kvc", -1, {{"S1"}, {"S2"}, {"S3"}, {"S4"}, {"S5"}, {"S6"}}, {}},
        {"cart_set_four_slots.kvc", -1, {{"F1"}, {"F2"}, {"F3"}, {"F4"}, {}, {}}, {}},
        {"cart_set_empty_slot.kvc", -1, {{"E1"}, {}, {"E3"}, {}, {}, {}}, {}},
        {"cart_set_content.kvc", -1, {{"C1"}, {}, {}, {}, {}, {}}, {"STOP 2"}},
        {"cart_set_bare_item.kvc", -1, {{"Bare"}, {}, {}, {}, {}, {}}, {"START 1", "FADE 3"}},
        {"cart_set_four_slots.kvc", 1, {{"F1"}, {"Old2"}, {"F3"}, {"F4"}, {}, {}}, {}},
        // 6 is past the last pad and -1 before the first: both are skipped, the rest is set.
        {"cart_set_player_outside.kvc", -1, {{"P1"}, {"P2"}, {}, {}, {}, {}}, {"START 1", "FADE 2"}},
    };
    for (const TCase& c : cases) {
        // The playing pad is part of the trace because cart_set_four_slots.kvc appears in two
        // rows.
        SCOPED_TRACE(std::string(c.file) + " playing " + std::to_string(c.playingPad));
        MakeCartWorld();
        // With every pad filled beforehand, an empty list in a row's stacks proves that loading
        // cleared that pad.
        FillOldPads();
        if (c.playingPad >= 0) Play(Pad(c.playingPad));
        EXPECT_TRUE(LoadCartSet(*wall, CartSetFixture(c.file)));
        EXPECT_EQ(AllStacks(), c.stacks);
        EXPECT_EQ(CartSetTriggers(Pad(0)), c.pad0Triggers);
        for (int32_t i = 0; i < wall->GetPlayerCount(); ++i) {
            // A playing pad is left out of the load: with pad 1 on air it keeps "Old2", where the
            // same file otherwise gives "F2".
            if (i == c.playingPad) {
                EXPECT_EQ(Pad(i).GetState(), psPlaying);
                EXPECT_EQ(LoadedTitle(Pad(i)), "Old" + std::to_string(i + 1));
            } else if (c.stacks[i].empty()) {
                EXPECT_EQ(Pad(i).GetState(), psEmpty) << "pad " << i + 1;
            } else {
                EXPECT_TRUE(Loaded(Pad(i), 0)) << "pad " << i + 1;
                EXPECT_EQ(LoadedTitle(Pad(i)), c.stacks[i][0]);
            }
        }
    }
}

TEST_F(CartSetFileTest, FilesThatAreNoCartSetChangeNothing) {
    MakeCartWorld();
    FillOldPads();
    Pad(0).SetStartTrigger(2, true);
    const std::vector<std::vector<std::string>> before = AllStacks();

    // Malformed XML throws, whereas the file without a usable wall below parses and is refused
    // with false. The stacks are compared after each attempt, so a failure points to the file that
    // caused it.
    EXPECT_THROW(LoadCartSet(*wall, CartSetFixture("cart_set_broken.kvc", false)), EMessage);
    EXPECT_EQ(AllStacks(), before);
    EXPECT_FALSE(LoadCartSet(*wall, CartSetFixture("cart_set_no_wall.kvc")));
    EXPECT_EQ(AllStacks(), before);
    EXPECT_THROW(LoadCartSet(*wall, folder.Path() + "/missing.kvc"), std::exception);
    EXPECT_EQ(AllStacks(), before);
    // Checked once after all three attempts: neither the trigger nor the loaded items may have
    // been touched by any of them.
    EXPECT_EQ(CartSetTriggers(Pad(0)), (std::vector<std::string>{"START 2"}));
    for (int32_t i = 0; i < wall->GetPlayerCount(); ++i) EXPECT_TRUE(Loaded(Pad(i), 0));
}

} // namespace
} // namespace kestrova::test
