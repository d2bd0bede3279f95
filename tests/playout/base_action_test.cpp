// The fields every action shares: defaults, change reports, copies, the "Action" element, the
// value tree, and the helpers that reach the engine and expand variables.
#include "action_fixture.h"
#include "core/client_list.h"
#include "core/contracts/client_list.h"
#include "core/date_time.h"
#include "core/exceptions.h"
#include "core/ref_counted.h"
#include "core/xml.h"
#include "playlist/playlist.h"
#include "support/stub_engine.h"
#include "support/stub_playback_control.h"

namespace kestrova::test {
namespace {

// XmlOf asks for the unindented form, so the tests can compare whole elements as plain strings.
class BaseActionTest : public ActionFixture {
protected:
    std::string XmlOf(const TRef<IAction>& action) { return action->GetXMLUTF8(ofNone); }
    // Reads text (one "Action" element) into the action.
    void Load(const TRef<IAction>& action, const std::string& text) {
        action->LoadFromXML(LoadXMLString(text)->DocumentElement());
    }
};

// A leading "T" and a trailing "Action" are cut off: "TPlayFileAction" gives "PlayFile", "TDummy"
// loses only its first letter, and "TAction" has nothing left. An empty ID is therefore a possible
// result.
TEST_F(BaseActionTest, ClassIDsFollowTheClassName) {
    EXPECT_EQ(TTestCountAction::Class().GetClassID(), "TestCount");
    EXPECT_EQ(TTestEmergencyAction::Class().GetClassID(), "TestEmergency");
    EXPECT_EQ(TTestMicInputAction::Class().GetClassID(), "EncoderMicInputEnable")
        << "a kind may fix its own ID";
    const std::pair<const char*, const char*> names[] = {
        {"TPlayFileAction", "PlayFile"}, {"TAction", ""}, {"TDummy", "Dummy"}, {"Action", ""}};
    for (const auto& [className, id] : names)
        EXPECT_EQ(TBaseAction::ClassIDFromClassName(className), id) << className;
    EXPECT_EQ(TTestCountAction::Class().GetClassTypeDescription(), "Action");
    // An action without a title shows the description of its class as its caption.
    EXPECT_EQ(NewAction()->GetCaption(), TTestCountAction::Class().GetClassDescription());
}

TEST_F(BaseActionTest, ANewActionHasTheDefaultsAndOnlyANewValueIsAChange) {
    TRef<TTestCountAction> action = NewAction();
    EXPECT_EQ(action->GetTitle(), "");
    EXPECT_EQ(action->GetTimeOffset(), 0);
    EXPECT_FALSE(action->GetUseVariables());
    EXPECT_EQ(action->GetPlaylist(), -1);

    // This round must come before the one with new values: it needs the defaults still in place,
    // and the total of 4 further down relies on the count still being 0 here.
    action->SetTitle("");
    action->SetTimeOffset(0);
    action->SetUseVariables(false);
    action->SetPlaylist(-1);
    EXPECT_EQ(action->Notifications(), 0) << "values it already has change nothing";

    action->SetTitle("Go");
    action->SetTimeOffset(30);
    action->SetUseVariables(true);
    action->SetPlaylist(2);
    EXPECT_EQ(action->Notifications(), 4);
    EXPECT_EQ(action->LastFlags(), cdAll);
    EXPECT_EQ(action->GetTitle(), "Go");
    EXPECT_EQ(action->GetTimeOffset(), 30);
    EXPECT_TRUE(action->GetUseVariables());
    EXPECT_EQ(action->GetPlaylist(), 2);
}

// Each field is set to something other than its default, so a field the copy forgets would show up
// as "", 0, false or -1.
TEST_F(BaseActionTest, CloneAsActionCopiesTheFourFieldsIntoANewObjectOfTheSameClass) {
    TRef<TTestEmergencyAction> action = NewAction<TTestEmergencyAction>("Go");
    action->SetTimeOffset(-5);
    action->SetUseVariables(true);
    action->SetPlaylist(3);
    TRef<IAction> copy = action->CloneAsAction();
    ASSERT_TRUE(copy);
    // The cast makes both sides IAction pointers, so the comparison is between the two objects
    // seen through the same interface.
    EXPECT_NE(copy.get(), static_cast<IAction*>(action.get()));
    EXPECT_NE(dynamic_cast<TTestEmergencyAction*>(copy.get()), nullptr);
    EXPECT_EQ(copy->GetTitle(), "Go");
    EXPECT_EQ(copy->GetTimeOffset(), -5);
    EXPECT_TRUE(copy->GetUseVariables());
    EXPECT_EQ(copy->GetPlaylist(), 3);
}

TEST_F(BaseActionTest, TheElementHoldsOnlyWhatDiffersFromTheDefaults) {
    struct TCase {
        std::string title;
        int32_t timeOffset;
        bool useVariables;
        int32_t playlist;
        std::string xml;
    };
    // Playlist 0 is written because the default is -1, not 0. UseVariables is stored as an empty
    // element whose presence means true, and a false value leaves no element at all.
    const TCase cases[] = {
        {"", 0, false, -1, "<Action Class=\"TestCount\"/>"},
        {"Go", 30, true, 0,
         "<Action Class=\"TestCount\"><Title>Go</Title><TimeOffset>30</TimeOffset>"
         "<UseVariables/><Playlist>0</Playlist></Action>"},
        {"", -7, false, -1, "<Action Class=\"TestCount\"><TimeOffset>-7</TimeOffset></Action>"},
        {"", 0, false, 12, "<Action Class=\"TestCount\"><Playlist>12</Playlist></Action>"},
    };
    for (const TCase& c : cases) {
        TRef<TTestCountAction> action = NewAction(c.title);
        action->SetTimeOffset(c.timeOffset);
        action->SetUseVariables(c.useVariables);
        action->SetPlaylist(c.playlist);
        std::string xml = XmlOf(action);
        // Cuts off the XML declaration, which ends with "?>", and compares the element alone.
        EXPECT_EQ(xml.substr(xml.find("?>") + 2), c.xml);

        // The target starts with a title and a playlist of its own. In the first case the element
        // has neither, so loading must put back "" and -1 instead of keeping "Old" and 5.
        TRef<TTestCountAction> loaded = NewAction("Old");
        loaded->SetPlaylist(5);
        Load(loaded, xml);
        EXPECT_EQ(loaded->GetTitle(), c.title) << xml;
        EXPECT_EQ(loaded->GetTimeOffset(), c.timeOffset) << xml;
        EXPECT_EQ(loaded->GetUseVariables(), c.useVariables) << xml;
        EXPECT_EQ(loaded->GetPlaylist(), c.playlist) << xml;
    }
}

// The older element PlaybackControl is accepted on reading, but saving writes the value as
// Playlist, so a file moves to the newer name when it is stored again. The unknown element Other
// is passed over without an error.
TEST_F(BaseActionTest, LoadingStartsFromTheDefaultsAndReadsTheOlderPlaylistName) {
    TRef<TTestCountAction> action = NewAction("Old");
    action->SetTimeOffset(9);
    action->SetUseVariables(true);
    Load(action, "<Action Class=\"TestCount\"><PlaybackControl>2</PlaybackControl>"
                 "<UseVariables>no</UseVariables><Other>x</Other></Action>");
    EXPECT_EQ(action->GetTitle(), "");
    EXPECT_EQ(action->GetTimeOffset(), 0);
    EXPECT_TRUE(action->GetUseVariables()) << "the element counts, not its content";
    EXPECT_EQ(action->GetPlaylist(), 2);
    std::string xml = XmlOf(action);
    EXPECT_NE(xml.find("<Playlist>2</Playlist>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("PlaybackControl"), std::string::npos) << xml;
}

TEST_F(BaseActionTest, AMalformedNumberFailsTheLoadWithTheConversionError) {
    // The older name is tried too, since its value goes through the same strict conversion.
    for (const char* child : {"TimeOffset", "Playlist", "PlaybackControl"}) {
        TRef<TTestCountAction> action = NewAction();
        std::string xml = std::string("<Action Class=\"TestCount\"><") + child + ">x</" + child +
                          "></Action>";
        try {
            Load(action, xml);
            // Reached only when the load raised nothing; without it a malformed number that was
            // accepted would let the test pass.
            ADD_FAILURE() << "loaded " << xml;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "'x' is not a valid integer value");
        }
    }
}

// The fallback values "?", -99 and false differ from what was stored, so a property missing from
// the tree cannot pass for a saved one. Playlist 0 again checks that zero counts as a real value.
TEST_F(BaseActionTest, TheValueTreeCarriesTheFourPropertiesAndLoadsBackEqual) {
    TRef<TTestCountAction> action = NewAction("Go");
    action->SetTimeOffset(30);
    action->SetUseVariables(true);
    action->SetPlaylist(0);
    TRef<IPersistentObject> tree = action->Save();
    EXPECT_EQ(tree->FindString("Title", "?"), "Go");
    EXPECT_EQ(tree->FindInteger("TimeOffset", -99), 30);
    EXPECT_TRUE(tree->FindBoolean("UseVariables", false));
    EXPECT_EQ(tree->FindInteger("Playlist", -99), 0);

    TRef<TTestCountAction> loaded = NewAction();
    loaded->Load(tree);
    EXPECT_EQ(XmlOf(loaded), XmlOf(action));
}

// --- Helpers ------------------------------------------------------------------------------------

// A playout playlist that only knows its index: no entry of it is ever in a player.
class TTestPlaybackControl final : public TStubPlaybackControl {
    KESTROVA_CLASS(TTestPlaybackControl)
public:
    using TStubPlaybackControl::TStubPlaybackControl;
    // The index is the playlist's only identity here; the engine test reads it back to tell which
    // playlist was reached.
    void SetIndex(int32_t iIndex) { m_index = iIndex; }
    int32_t Index() const { return m_index; }

private:
    int32_t m_index = 0;
};
KESTROVA_CLASS_IMPL(TTestPlaybackControl)

class TTestEngine final : public TStubEngine {
public:
    // Gives each playlist its position as index, so the index read from a playlist equals the
    // number it was asked for by.
    TTestEngine(const TInstanceRef& iInstance, int32_t playlists) {
        for (int32_t i = 0; i < playlists; ++i) {
            m_playlists.push_back(New<TTestPlaybackControl>(iInstance));
            m_playlists.back()->SetIndex(i);
        }
    }
    int32_t GetPlaybackControlCount() override { return static_cast<int32_t>(m_playlists.size()); }
    TRef<IPlaybackControl> GetPlaybackControl(int32_t iIndex) override {
        // A bad index makes at() throw a standard library exception, not the "Invalid playlist"
        // error. The tests that expect that error thus also require the action to check the range
        // before it asks the engine.
        return TRef<IPlaybackControl>(m_playlists.at(static_cast<size_t>(iIndex)).get());
    }

private:
    std::vector<TRef<TTestPlaybackControl>> m_playlists;
};

// Returns the message instead of checking it, so a mismatch prints the actual text. When nothing
// is raised the fixed text comes back, which equals none of the expected messages.
std::string FailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(nothing raised)";
}

// The action's own playlist wins unless it is -1; then the caller's number is used. The number
// chosen must lie within the engine's range, and the error names that number.
TEST_F(BaseActionTest, TheEngineAndItsPlaylistsAreReachedThroughTheInstance) {
    TRef<TTestCountAction> action = NewAction();
    EXPECT_EQ(FailureOf([&] { action->GetEngine(); }), "No engine attached to instance.");
    EXPECT_EQ(FailureOf([&] { action->GetPlaybackControl(0); }), "No engine attached to instance.");

    auto clients = MakeRef<TClientList>();
    instance->SetClients(TRef<IClientList>(clients.get()));
    auto engine = MakeRef<TTestEngine>(Ref(), 2);
    // Add here and Remove at the end convert through IEngine in the same way, so both hand over
    // the same interface pointer.
    clients->Add(TRef<IInterface>(static_cast<IEngine*>(engine.get())));
    EXPECT_TRUE(action->GetEngine() == TRef<IEngine>(engine.get()));

    struct TCase {
        int32_t playlist;  // the action's
        int32_t iPlaylist; // the caller's
        int32_t expected;  // the index reached, or -99 for the error
        std::string error;
    };
    // With {0, 7} the caller's 7 is never looked at, so it does no harm that the engine has only
    // playlists 0 and 1. With {3, 0} the action's 3 is an error, and the caller's valid 0 is not
    // used in its place.
    const TCase cases[] = {
        {-1, 1, 1, ""},  {0, 1, 0, ""}, {0, 7, 0, ""}, {1, -1, 1, ""},
        {3, 0, -99, "Invalid playlist 3"}, {-1, -1, -99, "Invalid playlist -1"},
        {-1, 2, -99, "Invalid playlist 2"},
    };
    for (const TCase& c : cases) {
        action->SetPlaylist(c.playlist);
        if (c.expected == -99) {
            EXPECT_EQ(FailureOf([&] { action->GetPlaybackControl(c.iPlaylist); }), c.error);
            continue;
        }
        TRef<IPlaybackControl> control = action->GetPlaybackControl(c.iPlaylist);
        auto* reached = dynamic_cast<TTestPlaybackControl*>(control.get());
        ASSERT_NE(reached, nullptr);
        EXPECT_EQ(reached->Index(), c.expected) << c.playlist << " " << c.iPlaylist;
    }
    // Detaches the engine and the client list again, so the instance does not enter the fixture's
    // teardown with them attached.
    clients->Remove(TRef<IInterface>(static_cast<IEngine*>(engine.get())));
    instance->SetClients(nullptr);
}

// Both offsets count in seconds and are added to the clock: 23:59:00 plus 30 plus 60 gives
// 00:00:30, which also carries into the next day, month and year. A negative offset goes back, so
// -60 gives 23:58:00.
TEST_F(BaseActionTest, VariablesExpandAtTheProgramClockPlusBothOffsets) {
    TDateTime now;
    ASSERT_TRUE(TryEncodeDateTime({2024, 12, 31, 23, 59, 0, 0}, now));
    // A fixed time just before the new year makes the result repeatable and lets one addition
    // change every part of the date.
    instance->SetFixedNow(now);
    TRef<TTestCountAction> action = NewAction();
    action->SetTimeOffset(30);
    // Case matters in these names: %M is the month and %m the minute.
    const std::string text = "%Y-%M-%D %h:%m:%s";
    EXPECT_EQ(action->ExpandVariables(text, 60), text) << "without UseVariables texts stay as they are";
    action->SetUseVariables(true);
    EXPECT_EQ(action->ExpandVariables(text, 60), "2025-01-01 00:00:30");
    action->SetTimeOffset(0);
    EXPECT_EQ(action->ExpandVariables(text, -60), "2024-12-31 23:58:00");
}

} // namespace
} // namespace kestrova::test
