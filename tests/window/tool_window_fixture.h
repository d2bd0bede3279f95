#pragma once
// The tool windows' world: the playback engine's world (manual clock, silence on the test
// device, test actions, a real remote controller, INI settings in the fixture's folder) whose
// factory knows the tool window kinds and their settings dialogs by the names the window library
// makes known. Windows are made from "screenobjects" sections as the main window makes them.

#include "playout/engine_fixture.h"
#include "playout/test_actions.h"

#include "core/known_classes.h"
#include "core/vcl_message_queue.h"
#include "gui/config/base_config_form.h"
#include "gui/toolwindows/tool_window_wrapper.h"
#include "gui/views/drag_data_provider.h"
#include "gui/gui_test_support.h"
#include "window/toolwindows/tool_window_registration.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>

#include <memory>
#include <sstream>

namespace kestrova::test {

inline const std::vector<std::string> kToolWindowKindNames = {
    "TTimeToolWindowForm",          "TLEDClockToolWindowForm",       "THourCountdownToolWindowForm",
    "TEventCountdownToolWindowForm", "TPlayerCountdownToolWindowForm", "TCommentViewerToolWindowForm",
    "TOnAirStatusToolWindowForm",   "TOnAirSwitchToolWindowForm",    "TButtonToolWindowForm",
    "TALButtonToolWindowForm",      "TStaticTextToolWindowForm",     "TImageToolWindowForm",
    "TPFLToolWindowForm"};
inline const std::vector<std::string> kToolWindowDialogNames = {
    "TBaseTimeToolWindowConfigForm",      "TBaseTextToolWindowConfigForm",
    "TCommentViewerToolWindowConfigForm", "TImageToolWindowConfigForm",
    "TLEDClockToolWindowConfigForm",      "TOnAirStatusToolWindowConfigForm",
    "TPlayerCountdownToolWindowConfigForm", "TStaticTextToolWindowConfigForm",
    "TButtonToolWindowConfigForm",        "TALButtonToolWindowConfigForm"};

// One of the program's views in miniature: it offers a playlist as drag data.
class TToolWindowDragSource : public IDragDataProvider {
public:
    explicit TToolWindowDragSource(TRef<IPlaylist> playlist) : m_playlist(std::move(playlist)) {}
    bool SupportsDragData(const TGUID& iid) override { return iid == IPlaylist::IID; }
    TRef<IInterface> GetDragData(const TGUID&) override {
        return TRef<IInterface>(static_cast<IInterface*>(m_playlist.get()));
    }
    int32_t GetDragDataLevel(const TRef<IInterface>&) override { return -1; }
    std::unique_ptr<QMimeData> MimeData() const {
        auto data = std::make_unique<QMimeData>();
        MarkDragData(*data);
        return data;
    }

private:
    TRef<IPlaylist> m_playlist;
};

class ToolWindowFixture : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        instance->SetConfig(TIniFileConfiguration::Create(folder.Path()));
        TActionJournal::Clear();
    }
    void TearDown() override {
        lists.clear();
        QCoreApplication::processEvents();
        TActionJournal::Clear();
        EngineFixture::TearDown();
    }
    void RegisterCreators(TFactory& target) override {
        EngineFixture::RegisterCreators(target);
        RegisterToolWindowKinds();
        for (const std::string& name : kToolWindowKindNames)
            target.RegisterClass(IToolWindowWrapper::IID, TKnownClasses::Create(name), 0);
        for (const std::string& name : kToolWindowDialogNames)
            target.RegisterClass(IConfigFormAdapter::IID, TKnownClasses::Create(name), 0);
    }

    // Makes the sections ScreenObject0, ... hold exactly the "key=value" lines given.
    void WriteScreenObjects(const std::vector<std::string>& sections) {
        IConfiguration& config = *instance->GetConfig();
        for (int i = 0; i < 32; ++i)
            config.EraseSection(ccScreenObjects, "ScreenObject" + std::to_string(i));
        for (size_t i = 0; i < sections.size(); ++i) {
            std::istringstream lines(sections[i]);
            for (std::string line; std::getline(lines, line);) {
                const size_t equals = line.find('=');
                if (equals != std::string::npos)
                    config.WriteString(ccScreenObjects, "ScreenObject" + std::to_string(i),
                                       line.substr(0, equals), line.substr(equals + 1));
            }
        }
    }
    // The list of the written sections, loaded as the main window loads it.
    TToolWindowList& LoadList() {
        lists.push_back(New<TToolWindowList>(Inst()));
        lists.back()->LoadToolWindows();
        return *lists.back();
    }
    TRef<IToolWindowWrapper> Wrapper(TToolWindowList& list, int32_t index) {
        return TRef<IToolWindowWrapper>(
            dynamic_cast<IToolWindowWrapper*>(list.GetListItem(index).get()));
    }
    // The window of one section "Type=..." plus settings.
    template <class T = TBaseToolWindowForm> T& WindowOf(const std::string& section) {
        WriteScreenObjects({section});
        TToolWindowList& list = LoadList();
        EXPECT_EQ(list.GetCount(), 1) << section;
        T* window = dynamic_cast<T*>(Wrapper(list, 0)->GetToolWindow());
        EXPECT_NE(window, nullptr) << section;
        return *window;
    }
    std::string Stored(const std::string& section, const std::string& key) {
        return instance->GetConfig()->ReadString(ccScreenObjects, section, key, "<missing>");
    }

    // The dispatcher settles, then the window delivers what its queue holds, as the event loop
    // would.
    void DeliverTo(TBaseToolWindowForm& window) {
        for (int round = 0; round < 3; ++round) {
            clock.WaitUntilSettled();
            if (auto* queue = dynamic_cast<TVCLMessageQueue*>(window.MessageQueue()))
                while (queue->DeliverOne() > 0) {
                }
        }
        QCoreApplication::processEvents();
    }
    // Sends the command line through the remote controller to the window.
    void SendCommand(TBaseToolWindowForm& window, const std::string& line) {
        remotes->ExecuteCommand(line);
        DeliverTo(window);
    }

    // Drags data over target and drops it as a real drag does; answers whether target took it.
    static bool DropOnWindow(QWidget& target, const QMimeData& data,
                             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPoint pos = target.rect().center();
        QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(&target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(&target, &drop);
        return drop.isAccepted();
    }

    std::vector<TRef<TToolWindowList>> lists;
};

} // namespace kestrova::test
