// The stored form of cart pads and of the wall: "CartSlot" and "CartWall", the older forms they
// still read, and what a slot that fails to load leaves.

#include "cart_wall_fixture.h"
#include "core/exceptions.h"
#include "support/test_files.h"

#include <filesystem>

namespace kestrova::test {
namespace {

const std::string kCartSlotData = KESTROVA_TEST_DATA_DIR;

// Loads stored slots from files into pads and compares stack, triggers and state afterwards. The
// documents read by Fixture() belong to the test object, so that a test can pass on the returned
// element without holding its document.
class CartSlotTest : public CartWallFixture {
protected:
    void SetUp() override {
        CartWallFixture::SetUp();
        MakeWall();
    }
    // The document element of a fixture, checked by xmllint first.
    XmlElement Fixture(const std::string& name) {
        const std::string path = kCartSlotData + "/" + name;
        // Where xmllint is not installed the check is left out and the file is still loaded.
        if (ToolAvailable("xmllint")) {
            EXPECT_EQ(RunTool("xmllint --noout " + ShellQuote(path) + " 2>&1").exitCode, 0) << name;
        }
        // Keeps a reference until TearDown(), because the caller receives only an element of the
        // document.
        m_documents.push_back(LoadXMLFile(path));
        return m_documents.back()->DocumentElement();
    }
    void TearDown() override {
        // The documents go before the base fixture takes down its own part.
        m_documents.clear();
        CartWallFixture::TearDown();
    }
    // The set triggers of pad as "START 2", "STOP 0", ... in the order start, stop, fade.
    std::vector<std::string> Triggers(TCartPlayerControl& pad) {
        std::vector<std::string> set;
        // The target pad is the outer order and the type the inner one. Triggers START 2, STOP 0
        // and FADE 2 are therefore listed as STOP 0, START 2, FADE 2, whatever the order in which
        // they were set.
        for (int32_t j = 0; j < wall->GetPlayerCount(); ++j) {
            if (pad.GetStartTrigger(j)) set.push_back("START " + std::to_string(j));
            if (pad.GetStopTrigger(j)) set.push_back("STOP " + std::to_string(j));
            if (pad.GetFadeTrigger(j)) set.push_back("FADE " + std::to_string(j));
        }
        return set;
    }

private:
    std::vector<TRef<XmlDocument>> m_documents;
};

// Saves a wall to a file and reads it into a new one. The triggers are set as fade, start, stop on
// purpose unlike the stored order, so the order found in the file comes from the writer and not
// from the calls.
TEST_F(CartSlotTest, RoundTripKeepsStackAndTriggers) {
    Fill(Pad(0), {"A", "B"});
    Pad(0).SetFadeTrigger(2, true);
    Pad(0).SetStartTrigger(2, true);
    Pad(0).SetStopTrigger(0, true);
    TRef<XmlDocument> document = XmlDocument::Create();
    document->SetDocumentElement(wall->SaveAsXML(document));
    const std::string path = folder.File("wall.xml");
    WriteBytes(path, document->Serialize(ofIndent, "utf-8"));
    // A new wall has empty pads without triggers, so whatever is found below was read from the
    // file.
    MakeWall();
    TRef<XmlDocument> reread = LoadXMLFile(path);
    wall->LoadFromXML(reread->DocumentElement());
    EXPECT_EQ(StackTitles(Pad(0)), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(Loaded(Pad(0), 0));
    EXPECT_EQ(Triggers(Pad(0)), (std::vector<std::string>{"STOP 0", "START 2", "FADE 2"}));
    EXPECT_TRUE(StackTitles(Pad(1)).empty());

    // The checks on the file itself come last, so the round trip has been tested before the tool
    // is asked for.
    KESTROVA_REQUIRE_TOOL("xmllint");
    EXPECT_EQ(RunTool("xmllint --noout " + ShellQuote(path) + " 2>&1").exitCode, 0);
    // Written in the order start, stop, fade per pad; unset triggers are not written.
    EXPECT_EQ(RunTool("xmllint --xpath 'count(//Trigger)' " + ShellQuote(path)).output, "3\n");
    // The first trigger written is STOP, although START comes first within a pad: the target 0 of
    // STOP comes before the target 2 of the other two.
    EXPECT_EQ(RunTool("xmllint --xpath 'string(/CartWall/CartSlot[1]/Triggers/Trigger[1]/@type)' " +
                      ShellQuote(path)).output, "STOP\n");
    EXPECT_EQ(RunTool("xmllint --xpath 'string(/CartWall/CartSlot[1]/Triggers/Trigger[2]/@type)' " +
                      ShellQuote(path)).output, "START\n");
    // The third trigger is the fade. Its player attribute is the index counted from 0, the same 2
    // that was given to SetFadeTrigger().
    EXPECT_EQ(RunTool("xmllint --xpath 'string(/CartWall/CartSlot[1]/Triggers/Trigger[3]/@player)' " +
                      ShellQuote(path)).output, "2\n");
}

// Each file must give the same kind of result as the current form: the stack replaced, its first
// item loaded and the triggers set.
TEST_F(CartSlotTest, OlderFormsLoad) {
    struct TCase {
        std::string file;
        std::vector<std::string> stack;
        std::vector<std::string> triggers;
    };
    for (const TCase& c : std::vector<TCase>{
             {"cart_slot_legacy_content.xml", {"Legacy"}, {"START 1", "FADE 2"}},
             {"cart_slot_empty.xml", {}, {}},
             {"cart_slot_bare_item.xml", {"Bare"}, {"START 0", "STOP 2"}},
             {"cart_slot_players_outside.xml", {"Outside"}, {"FADE 1"}}}) {
        SCOPED_TRACE(c.file);
        MakeWall();
        // Content from before the load must be gone afterwards, also when the slot is empty and
        // puts nothing in its place.
        Fill(Pad(0), {"Before"});
        Pad(0).LoadFromXML(Fixture(c.file));
        EXPECT_EQ(StackTitles(Pad(0)), c.stack);
        EXPECT_EQ(Triggers(Pad(0)), c.triggers);
        // An empty slot leaves the pad psEmpty; there is no first title to compare in that case.
        if (c.stack.empty()) {
            EXPECT_EQ(Pad(0).GetState(), psEmpty);
        } else {
            EXPECT_TRUE(Loaded(Pad(0), 0));
            EXPECT_EQ(LoadedTitle(Pad(0)), c.stack[0]);
        }
    }
}

// The load is not undone when it throws. The stack was filled before the triggers were read, and
// the triggers ahead of the bad one stay set, so a caller that catches the error has a pad with
// part of its slot.
TEST_F(CartSlotTest, TriggerPlayerThatIsNoNumberEndsTheSlot) {
    EXPECT_THROW(Pad(0).LoadFromXML(Fixture("cart_slot_player_not_integer.xml")), EConvertError);
    EXPECT_EQ(StackTitles(Pad(0)), (std::vector<std::string>{"Broken"}));
    EXPECT_EQ(Triggers(Pad(0)), (std::vector<std::string>{"START 1"})); // read before the fault
}

// A pad on air ignores the whole slot: neither its stack nor its triggers change, and no error is
// raised. Fading counts as on air just like playing.
TEST_F(CartSlotTest, PlayingOrFadingPadKeepsItsContent) {
    for (bool fading : {false, true}) {
        SCOPED_TRACE(fading ? "fading" : "playing");
        MakeWall();
        Fill(Pad(0), {"A"});
        Play(Pad(0));
        if (fading) Pad(0).FadeOut();
        Pad(0).LoadFromXML(Fixture("cart_slot_legacy_content.xml"));
        EXPECT_EQ(StackTitles(Pad(0)), (std::vector<std::string>{"A"}));
        EXPECT_TRUE(Triggers(Pad(0)).empty());
        EXPECT_EQ(Pad(0).GetState(), fading ? psFading : psPlaying);
    }
}

// The first slot goes to Pad(0), the second to Pad(1) and so on, for as many pads as the wall has.
// Here the titles S1 to S3 land on indexes 0 to 2.
TEST_F(CartSlotTest, WallLoadsSlotsInIndexOrder) {
    wall->LoadFromXML(Fixture("cart_wall_four_slots.xml"));
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(StackTitles(Pad(i)), (std::vector<std::string>{"S" + std::to_string(i + 1)}));
        EXPECT_TRUE(Loaded(Pad(i), 0)) << i;
    }

    // Fewer slots: the other pads close, a playing one keeps its content.
    MakeWall();
    // One idle and one playing pad beyond the single slot, to show that only the idle one is
    // closed.
    Fill(Pad(1), {"Idle"});
    Fill(Pad(2), {"Playing"});
    Play(Pad(2));
    wall->LoadFromXML(Fixture("cart_wall_one_slot.xml"));
    EXPECT_EQ(StackTitles(Pad(0)), (std::vector<std::string>{"S1"}));
    EXPECT_TRUE(StackTitles(Pad(1)).empty());
    EXPECT_EQ(Pad(1).GetState(), psEmpty);
    EXPECT_EQ(StackTitles(Pad(2)), (std::vector<std::string>{"Playing"}));
    EXPECT_EQ(Pad(2).GetState(), psPlaying);
}

// An error in one slot leaves the loop over the slots. S1 was already loaded and stays, while
// Pad(2) has lost its old item without getting a new one, because the pads are closed before the
// slots are read.
TEST_F(CartSlotTest, FailingSlotEndsTheWallsLoad) {
    Fill(Pad(2), {"Old"});
    EXPECT_THROW(wall->LoadFromXML(Fixture("cart_wall_failing_slot.xml")), EConvertError);
    EXPECT_EQ(StackTitles(Pad(0)), (std::vector<std::string>{"S1"}));
    EXPECT_TRUE(Loaded(Pad(0), 0));
    EXPECT_TRUE(StackTitles(Pad(2)).empty()); // closed, and not read
}

} // namespace
} // namespace kestrova::test
