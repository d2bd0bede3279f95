// A newcomer's set-up, end to end: the mode "config" started by its own start sequence on an
// empty root, every step a click or key on a visible control, then a playout engine on that root
// plays out what was set up; the grabs of the welcome and audio devices pages.

#include "config_program_fixture.h"

#include "core/contracts/audio_device.h"
#include "core/contracts/audio_device_config.h"
#include "core/contracts/main_window_class.h"
#include "core/contracts/playback_control.h"
#include "playout/cart_wall_interface.h"
#include "playout/playback_engine.h"
#include "shell/config/audio_devices_config_page.h"
#include "shell/config/cartwall_general_config_page.h"
#include "support/pulse_test_server.h"

#include <QComboBox>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

namespace kestrova::test {
namespace {

// Drives the configuration window with synthetic clicks and key presses, then reads the result
// back through a second instance that plays out from the same root. The test swaps the creator of
// the main form for one that builds the window and queues the whole click sequence on a zero-delay
// timer, so the steps run inside the event loop that Run starts. The configuration instance is
// ended before the playout instance starts, so the two share only what lies in the root folder.
// The replaced creator is process-wide state and is put back in TearDown.
class ConfigNewcomerTest : public ConfigProgramFixture {
protected:
    // Puts the ordinary creator back first: the test's replacement refers to locals of the test
    // body, which are gone by now, and another test must not call it.
    void TearDown() override {
        SetMainFormCreator(mfConfig, CreateConfigForm);
        ConfigProgramFixture::TearDown();
    }

    // Clicks a node of the page tree by its path.
    void ClickNode(TConfigForm& f, const std::string& path) {
        // A null node stands for the level above the tree, so the first round searches the
        // top-level items and later rounds the children of the node found before.
        // "Playlists\Playlist 1" takes two rounds.
        QTreeWidgetItem* node = nullptr;
        for (const std::string& level : SplitPagePath(path)) {
            QTreeWidgetItem* found = nullptr;
            const int count = node ? node->childCount() : f.tvMenu->topLevelItemCount();
            for (int i = 0; i < count && !found; ++i) {
                QTreeWidgetItem* child = node ? node->child(i) : f.tvMenu->topLevelItem(i);
                if (child->text(0).toStdString() == level)
                    found = child;
            }
            ASSERT_NE(found, nullptr) << path;
            node = found;
        }
        // Scrolling also expands collapsed parents; without it the item could have no visible
        // rectangle to click on. The rectangle is in viewport coordinates, hence the click on the
        // viewport and not on the tree widget.
        f.tvMenu->scrollToItem(node);
        QTest::mouseClick(f.tvMenu->viewport(), Qt::LeftButton, {},
                          f.tvMenu->visualItemRect(node).center());
        Settle();
        ASSERT_EQ(f.tvMenu->currentItem(), node) << path;
    }
    // Sets a spin box by typing the number and Enter.
    static void Type(QSpinBox* box, int value) {
        ASSERT_TRUE(box->isVisible()) << box->objectName().toStdString();
        box->setFocus();
        // Selecting the old number lets the typed digits replace it instead of being inserted
        // beside it.
        box->selectAll();
        QTest::keyClicks(box, QString::number(value));
        QTest::keyClick(box, Qt::Key_Return);
        // Fails when the range of the box does not admit the number, so a later step never works
        // with a silently changed count.
        ASSERT_EQ(box->value(), value) << box->objectName().toStdString();
    }
    static void Grab(QWidget& widget, const char* name) {
        // Saving an image does not create missing folders, so the folder is made first.
        std::filesystem::create_directories(KESTROVA_SCREENSHOT_DIR);
        EXPECT_TRUE(widget.grab().save(QString(KESTROVA_SCREENSHOT_DIR "/") + name));
    }
};

TEST_F(ConfigNewcomerTest, SetsUpPlaylistsPlayersOutputsAndTheCartWall) {
    KESTROVA_REQUIRE_PULSE();
    StartInstance();
    // Shows after Run that the queued steps really started; otherwise a Run that returned at once
    // would skip every check in them unnoticed.
    bool ran = false;
    SetMainFormCreator(mfConfig, [&]() -> QWidget* {
        auto* created = static_cast<TConfigForm*>(CreateConfigForm());
        // The fixture's guarded pointer takes the window, so TearDown deletes it if it still
        // exists and does nothing if it is already gone.
        form = created;
        // The timer fires only after this creator has returned and events are processed. The
        // pointer is captured by value because the creator's local is gone by then, and as context
        // object the window cancels the timer if it is destroyed first.
        QTimer::singleShot(0, created, [&, created] {
            ran = true;
            TConfigForm& f = *created;
            // The upgrade question comes first; No leaves the welcome page.
            modals.Add(PressButton(1));
            ASSERT_TRUE(ProcessEventsUntil([&] { return modals.AllUsed(); }));
            ASSERT_EQ(modals.Texts().at(0),
                      "Do you want to import the configuration from an older program version?");
            ASSERT_EQ(f.pcConfig->currentIndex(), TConfigForm::kWelcomePage);
            Grab(f, "config_welcome.png");
            QTest::mouseClick(f.btnWelcomeAudioDevices, Qt::LeftButton);
            Settle();
            EXPECT_EQ(f.tvMenu->currentItem()->text(0).toStdString(), "Audio Devices");
            QTest::mouseClick(f.btnWelcomePlaylists, Qt::LeftButton);
            Settle();
            ASSERT_EQ(f.pcConfig->currentIndex(), TConfigForm::kPlaylistsPage);
            // The count comes before the click on "Playlist 1", because that node is looked up in
            // the tree straight afterwards.
            Type(f.udPlaylistCount, 2);
            ClickNode(f, "Playlists\\Playlist 1");
            // Changes the first playlist only; the second keeps its 2 players, which the engine is
            // checked for below.
            Type(f.udPlayerCount, 3);
            ClickNode(f, "Audio Devices");
            TAudioDevicesConfigPageForm* devices = nullptr;
            for (TBaseConfigPageForm* page : f.Pages())
                if (auto* found = dynamic_cast<TAudioDevicesConfigPageForm*>(page))
                    devices = found;
            ASSERT_NE(devices, nullptr);
            QTreeView& view = *devices->vtDevices;
            // An invalid index is the root of the model, so the first level is searched among the
            // top rows and each match becomes the parent for the next level.
            QModelIndex row;
            for (const char* level : {"Playlist 1", "Player 1", "Playback"})
                for (int i = 0; i < devices->Model->rowCount(row); ++i)
                    if (devices->Model->index(i, 0, row).data().toString() == level) {
                        row = devices->Model->index(i, 0, row);
                        // The loop's condition and lookup both use the row just replaced, so going
                        // on would search the children of the match for the same text.
                        break;
                    }
            // A level that was not found leaves the row at an earlier one, whose text then differs
            // here.
            ASSERT_EQ(row.data().toString().toStdString(), "Playback");
            view.scrollTo(row);
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(row).center());
            // The box is not looked up directly after the click because it is an editor inside the
            // view that may appear only once events have run.
            ASSERT_TRUE(ProcessEventsUntil([&] { return view.findChild<QComboBox*>("cbDevice"); }));
            QComboBox& box = *view.findChild<QComboBox*>("cbDevice");
            const int entry = box.findData(QString("BASS:1:0"));
            // A missing entry gives -1 and fails here, as does the first entry of the list.
            ASSERT_GT(entry, 0) << "the stereo test card's first pair is offered";
            box.setFocus();
            // Walks to the entry one arrow key at a time, as a user would. At most one of the two
            // loops does anything, depending on the side from which the entry is approached.
            while (box.currentIndex() < entry)
                QTest::keyClick(&box, Qt::Key_Down);
            while (box.currentIndex() > entry)
                QTest::keyClick(&box, Qt::Key_Up);
            Settle();
            Grab(f, "config_audio_devices.png");
            ClickNode(f, "Cartwall\\General");
            TCartwallGeneralConfigPageForm* cartwall = nullptr;
            for (TBaseConfigPageForm* page : f.Pages())
                if (auto* found = dynamic_cast<TCartwallGeneralConfigPageForm*>(page))
                    cartwall = found;
            ASSERT_NE(cartwall, nullptr);
            // 4 columns by 2 rows give the 8 cart players expected from the engine at the end.
            Type(cartwall->udPlayerCountX, 4);
            Type(cartwall->udPlayerCountY, 2);
            QTest::mouseClick(f.btnSave, Qt::LeftButton);
        });
        return created;
    });
    TRef<IMainWindowClass> mode =
        Supports<IMainWindowClass>(TKnownClasses::Create(TConfigMainWindowClass::kClassName));
    ASSERT_TRUE(mode) << "the mode \"config\" is not known by name";
    mode->Run(TInstanceRef(instance.get()));
    ASSERT_TRUE(ran);
    EXPECT_TRUE(modals.AllUsed());
    // Ended here and not in TearDown, so that this instance is finished with the root before the
    // playout instance opens it.
    EndHeadlessPlayoutInstance(instance);

    TRef<TKestrovaInstance> playout = StartHeadlessPlayoutInstance(Root());
    {
        auto engine = New<TPlaybackEngine>(TInstanceRef(playout.get()), false);
        engine->Initialize();
        ASSERT_EQ(engine->GetPlaybackControlCount(), 2);
        EXPECT_EQ(engine->GetPlaybackControl(0)->GetPlayerCount(), 3);
        EXPECT_EQ(engine->GetPlaybackControl(1)->GetPlayerCount(), 2);
        TRef<IAudioDeviceConfig> devices = playout->GetDeviceConfig();
        // These names count from zero: "Player0_0" is what the tree shows as "Playlist 1", "Player
        // 1".
        TRef<IPlaybackDevice> player = devices->GetPlaybackDevice("Player0_0");
        TRef<IPlaybackDevice> pfl = devices->GetPlaybackDevice("Player0_0_PFL");
        ASSERT_TRUE(player && pfl);
        EXPECT_EQ(player->GetID(), "BASS:1:0");
        EXPECT_EQ(pfl->GetID(), "BASS:1:0");
        // The PFL output has no value of its own, yet resolved to the player's device above, so
        // that device cannot come from a stored PFL assignment.
        EXPECT_EQ(devices->GetAssignment(adtPlayback)->GetValue("Player0_0_PFL"), "")
            << "the PFL output follows through its default";
        ASSERT_TRUE(engine->GetCartwallControl());
        EXPECT_EQ(engine->GetCartwallControl()->GetPlayerCount(), 8);
        // The engine is finalized and then, with the device references, released at the end of
        // this block, before the instance beneath it is ended.
        engine->Finalize();
    }
    EndHeadlessPlayoutInstance(playout);
}

} // namespace
} // namespace kestrova::test
