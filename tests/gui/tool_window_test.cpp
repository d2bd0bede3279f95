// Tool windows on real widgets: remote commands through the remote controller, their settings
// in the configuration, the settings dialog, the drawn border and the list of configured
// windows.

#include "config_fixture.h"

#include "core/remote_controller.h"
#include "gui/qt_colors.h"
#include "gui/toolwindows/base_tool_window_config_form.h"
#include "gui/toolwindows/tool_window_wrapper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QTest>

namespace kestrova::test {
namespace {

// A window of the given options that writes down the commands addressed to it.
template <int Options, char Tag> class TTestWindow : public TBaseToolWindowForm {
    KESTROVA_FORM(TTestWindow)
public:
    using TBaseToolWindowForm::TBaseToolWindowForm;
    // The tag keeps the class IDs of the instantiations apart: 'R' gives "TestWindowR", the text
    // the list test stores under "Type" to get this class back.
    static std::string GetClassID() { return std::string("TestWindow") + Tag; }
    static std::string GetClassDescription() { return std::string("Test window ") + Tag; }
    static int32_t GetToolWindowOptions() { return Options; }
    // Counts every EXECUTE message, also one that leads to no command, so that Send can wait for
    // delivery in the cases that expect nothing. The call to the base class has to stay, since the
    // tests never call ExecuteCommand themselves.
    void HandleMessage(const TMessageRef& message) override {
        if (message->GetMessageType() == "EXECUTE")
            ++executeMessages;
        TBaseToolWindowForm::HandleMessage(message);
    }
    void ExecuteCommand(const std::string& command) override { commands.push_back(command); }

    int executeMessages = 0;
    std::vector<std::string> commands;
};
using TRemoteWindow = TTestWindow<kToolWindowRemoteID, 'R'>;
using TAutoHideWindow = TTestWindow<kToolWindowAutoHide, 'A'>;
using TPlainWindow = TTestWindow<0, 'P'>;

// Commands enter through the controller and reach the windows through the event queue. The windows
// belong to the fixture, not to a Qt parent, and live until TearDown.
class ToolWindows : public ConfigFixture {
protected:
    // The base class comes first because Inst() and instance are used right after it. The
    // controller is in place before a test creates its first window.
    void SetUp() override {
        ConfigFixture::SetUp();
        controller = New<TRemoteController>(Inst());
        instance->SetRemoteController(TRef<IRemoteController>(controller.get()));
    }
    // Reverse order of SetUp: the windows go while the controller and the instance still exist,
    // and the base class comes last.
    void TearDown() override {
        windows.clear();
        controller = nullptr;
        ConfigFixture::TearDown();
    }
    // The window has no parent, so the unique_ptr is its only owner. In a test that calls this in
    // a loop the earlier windows stay alive beside the new one, which is why results are read from
    // the returned window only.
    template <class T> T& Window() {
        T* window = CreateToolWindow<T>(nullptr, Inst());
        windows.emplace_back(window);
        return *window;
    }
    // Sends the command line and waits until the window's queue delivered it.
    template <class T> void Send(T& window, const std::string& line) {
        const int before = window.executeMessages;
        controller->ExecuteCommand(line);
        // Waits for the message count and not for a command, because "CLOCK10 START" is delivered
        // but must not add one. A failed ASSERT returns from Send only; the calling test goes on.
        ASSERT_TRUE(ProcessEventsUntil([&] { return window.executeMessages > before; })) << line;
    }
    // Tells a missing key from one stored with an empty text: the sentinel comes back as the
    // default only when the key is absent, and becomes nullopt. Looks at ScreenObject0 alone.
    std::optional<std::string> Stored(const std::string& key) {
        const std::string value = config->ReadString(ccScreenObjects, "ScreenObject0", key,
                                                     kMissingKeySentinel);
        if (value == kMissingKeySentinel)
            return std::nullopt;
        return value;
    }

    TRef<TRemoteController> controller;
    std::vector<std::unique_ptr<TBaseToolWindowForm>> windows;
};

TEST_F(ToolWindows, CommandsAddressedToTheRemoteID) {
    struct TCase {
        const char* line;
        std::vector<std::string> expected;
    };
    // The ID is compared without regard to case and surplus spaces are dropped, but the command
    // keeps its own case: "start" stays "start". CLOCK10 shows that the ID must match as a whole
    // word and not as a prefix, and a bare ID carries no command.
    const TCase cases[] = {
        {"clock1  start ", {"start"}},
        {"CLOCK1 STOP", {"STOP"}},
        {"CLOCK10 START", {}},
        {"CLOCK1", {}},
    };
    for (const TCase& c : cases) {
        auto& window = Window<TRemoteWindow>();
        window.RemoteID = "CLOCK1";
        Send(window, c.line);
        EXPECT_EQ(window.commands, c.expected) << c.line;
    }
}

TEST_F(ToolWindows, AnIDTypedInLowerCaseMatches) {
    auto& window = Window<TRemoteWindow>();
    // The table above varies the case of the command line; here it is the configured ID that is in
    // lower case.
    window.RemoteID = "clock1";
    Send(window, "CLOCK1 START");
    EXPECT_EQ(window.commands, (std::vector<std::string>{"START"}));
}

TEST_F(ToolWindows, AClassWithoutRemoteControlIgnoresCommands) {
    auto& window = Window<TAutoHideWindow>();
    window.RemoteID = "CLOCK1";
    // Send returns only after the EXECUTE message has arrived, so the empty list comes from the
    // class options and not from a command still under way.
    Send(window, "CLOCK1 START");
    EXPECT_TRUE(window.commands.empty());
}

TEST_F(ToolWindows, SettingsFollowTheClassOptions) {
    auto& autoHide = Window<TAutoHideWindow>();
    // A text that is not empty, so that the missing key below can only come from the class option.
    autoHide.RemoteID = "X";
    autoHide.SaveConfig(ccScreenObjects, "ScreenObject0");
    for (const char* key : {"Align", "BorderWidth", "BorderColor", "AutoHide"})
        EXPECT_TRUE(Stored(key)) << key;
    EXPECT_FALSE(Stored("RemoteID"));

    // Without this the AutoHide key of the first window would still be there and the check on the
    // plain window would fail.
    config->EraseSection(ccScreenObjects, "ScreenObject0");
    auto& plain = Window<TPlainWindow>();
    plain.SaveConfig(ccScreenObjects, "ScreenObject0");
    EXPECT_EQ(Stored("Align"), "Top");
    EXPECT_FALSE(Stored("AutoHide"));
    EXPECT_FALSE(Stored("RemoteID"));

    std::unique_ptr<TBaseToolWindowConfigForm> dialog(plain.CreateConfigForm(nullptr));
    // The dialog must be shown before the checks: in Qt a child of a hidden window is never
    // visible, so the group box would count as hidden for any class.
    dialog->show();
    EXPECT_FALSE(dialog->cbAutoHide->isEnabled());
    EXPECT_FALSE(dialog->gbRemoteControl->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Test window P");

    auto& remote = Window<TRemoteWindow>();
    std::unique_ptr<TBaseToolWindowConfigForm> remoteDialog(remote.CreateConfigForm(nullptr));
    remoteDialog->show();
    EXPECT_TRUE(remoteDialog->gbRemoteControl->isVisible());
}

TEST_F(ToolWindows, LoadedSettingsAndUnknownAlignment) {
    auto& window = Window<TRemoteWindow>();
    config->WriteString(ccScreenObjects, "ScreenObject0", "Align", "Bottom");
    config->WriteString(ccScreenObjects, "ScreenObject0", "RemoteID", "CLOCK1");
    config->WriteInteger(ccScreenObjects, "ScreenObject0", "BorderWidth", 5);
    window.LoadConfig(ccScreenObjects, "ScreenObject0");
    EXPECT_EQ(window.Align(), twaBottom);
    EXPECT_EQ(window.RemoteID, "CLOCK1");
    EXPECT_EQ(window.BorderWidth(), 5);
    // The window is at Bottom from the first load, which differs from the "Top" a new window
    // saves. Keeping the old value can thus be told from falling back to the default.
    config->WriteString(ccScreenObjects, "ScreenObject0", "Align", "Middle");
    window.LoadConfig(ccScreenObjects, "ScreenObject0");
    EXPECT_EQ(window.Align(), twaBottom) << "an unknown text keeps the alignment";
}

TEST_F(ToolWindows, TheDialogTakesTheBorderWidthOnEnter) {
    factory->RegisterClass(IConfigFormAdapter::IID,
                           GetConfigFormFactoryClass<TBaseToolWindowConfigForm>(), 0);
    TToolWindowAdapter<TPlainWindow> adapter;
    TRef<IToolWindowWrapper> wrapper = Supports<IToolWindowWrapper>(adapter.CreateInstance(Inst()));
    TBaseToolWindowForm* window = wrapper->GetToolWindow();
    window->SetBorderWidth(3);
    // Stays -1 if the callback never runs, which the check for 3 then reports.
    int afterX = -1;
    // Has to be set up before ConfigureObject, which does not return until the callback has closed
    // the dialog with btnOk.
    OnModal([&afterX](QWidget& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>("edBorderWidth");
        auto* upDown = dialog.findChild<QSpinBox*>("udBorderWidth");
        // "x" is no number, so Enter leaves the spin box at 3, the width the window had when the
        // dialog opened. The 7 typed next is taken and reaches the window with btnOk.
        edit->setText("x");
        QTest::keyClick(edit, Qt::Key_Return);
        afterX = upDown->value();
        edit->setText("7");
        QTest::keyClick(edit, Qt::Key_Return);
        ButtonNamed(dialog, "btnOk")->click();
    });
    EXPECT_TRUE(ConfigureObject(Inst(), TRef<IInterface>(wrapper.get())));
    EXPECT_EQ(afterX, 3);
    EXPECT_EQ(window->BorderWidth(), 7);
}

TEST_F(ToolWindows, TheBorderIsDrawnAroundTheMainPanel) {
    auto& window = Window<TPlainWindow>();
    window.SetBorderColor(QColorToColor(Qt::red));
    window.SetBorderWidth(7);
    window.resize(120, 60);
    window.show();
    // The panel gets its place only once events are processed, so the picture must wait until the
    // panel has moved in by the border width.
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.pnlMain->geometry().x() == 7; }));
    const QImage image = window.grab().toImage();
    const QColor red(Qt::red);
    // A width of 7 on 120 x 60 covers x 0 to 6 and 113 to 119, y 0 to 6 and 53 to 59. Apart from
    // the corner, the points lie on the innermost border pixel of each side.
    for (QPoint border : {QPoint(0, 0), QPoint(6, 30), QPoint(60, 6), QPoint(113, 30), QPoint(60, 53)})
        EXPECT_EQ(image.pixelColor(border), red) << border.x() << "," << border.y();
    // The first and the last point are opposite corners of the panel: 7 + 106 - 1 = 112 and 7 + 46
    // - 1 = 52.
    for (QPoint inside : {QPoint(7, 7), QPoint(60, 30), QPoint(112, 52)})
        EXPECT_NE(image.pixelColor(inside), red) << inside.x() << "," << inside.y();
    EXPECT_EQ(window.pnlMain->geometry(), QRect(7, 7, 106, 46));
}

TEST_F(ToolWindows, TheListLoadsAndSavesWindowsByClassID) {
    // Registered in the opposite order to the sections below, so the order of the list can only
    // come from the configuration.
    factory->RegisterClass(IToolWindowWrapper::IID, GetToolWindowFactoryClass<TRemoteWindow>(), 0);
    factory->RegisterClass(IToolWindowWrapper::IID, GetToolWindowFactoryClass<TAutoHideWindow>(), 0);
    config->WriteString(ccScreenObjects, "ScreenObject0", "Type", "TestWindowA");
    config->WriteString(ccScreenObjects, "ScreenObject1", "Type", "TestWindowR");
    config->WriteString(ccScreenObjects, "ScreenObject1", "RemoteID", "CLOCK1");
    {
        auto list = New<TToolWindowList>(Inst());
        list->LoadToolWindows();
        ASSERT_EQ(list->GetCount(), 2);
        auto window = [&](int i) {
            return Supports<IToolWindowWrapper>(list->GetListItem(i))->GetToolWindow();
        };
        EXPECT_TRUE(dynamic_cast<TAutoHideWindow*>(window(0)));
        auto* remote = dynamic_cast<TRemoteWindow*>(window(1));
        ASSERT_TRUE(remote);
        EXPECT_EQ(remote->RemoteID, "CLOCK1");
        EXPECT_EQ(list->GetConfigObject(1)->GetCaption(), "Test window R");
        // Empties the category first, so that the values read after the block must have been
        // written by SaveToolWindows.
        config->EraseCategory(ccScreenObjects);
        list->SaveToolWindows();
    }
    EXPECT_EQ(config->ReadString(ccScreenObjects, "ScreenObject0", "Type", ""), "TestWindowA");
    EXPECT_EQ(config->ReadString(ccScreenObjects, "ScreenObject1", "Type", ""), "TestWindowR");
    EXPECT_EQ(config->ReadString(ccScreenObjects, "ScreenObject1", "RemoteID", ""), "CLOCK1");

    TToolWindowAdapter<TPlainWindow> adapter;
    try {
        // The adapter refuses creation with parameters by an exception, even for an empty set.
        // ADD_FAILURE is reached only if none is thrown.
        adapter.CreateInstanceWithParameters(Inst(), {});
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Not implemented.");
    }
}

TEST_F(ToolWindows, TheHostAnswersHeightAndModuleRequests) {
    auto& window = Window<TPlainWindow>();
    window.resize(80, 33);
    EXPECT_EQ(window.GetPreferredHeight(), 33);
    window.RequestModule(IToolWindowWrapper::IID); // nobody listens: nothing happens
    std::vector<std::string> requests;
    // Set after the first request, so the single entry expected below also shows that the earlier
    // request was not kept for a later listener.
    window.OnRequestModule = [&](TBaseToolWindowForm* sender, const TGUID& iid) {
        requests.push_back((sender == &window ? "window " : "other ") + iid.ToString());
    };
    window.RequestModule(IToolWindowWrapper::IID);
    EXPECT_EQ(requests, (std::vector<std::string>{"window {044C6005-9F54-4E4A-9B4C-9D1E35CD09AB}"}));
    EXPECT_EQ(window.GetCaption(), "Test window P");
}

TEST(ToolWindowAlignment, TextsAreCaseSensitive) {
    EXPECT_EQ(AlignmentToText(0), "Left");
    EXPECT_EQ(AlignmentToText(1), "Right");
    EXPECT_EQ(AlignmentToText(2), "Center");
    // "center" is unknown, so the given default 0 comes back. The correctly written texts use the
    // same default and still give 2 and 1.
    EXPECT_EQ(TextToAlignment("center", 0), 0);
    EXPECT_EQ(TextToAlignment("Center", 0), 2);
    EXPECT_EQ(TextToAlignment("Right", 0), 1);
}

} // namespace
} // namespace kestrova::test
