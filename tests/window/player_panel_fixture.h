#pragma once
// The player panels' world: the playlist view's world (a real playout playlist whose two
// players play silence on the test device, the manual clock) with panels of its players as
// real windows on the offscreen platform. After each clock step the panels' and views' queues
// are emptied in the GUI thread, as the event loop would.

#include "core/base_message.h"
#include "core/contracts/graphical_cueing_module.h"
#include "support/fake_cueing_module.h"
#include "core/module.h"
#include "core/module_list.h"
#include "core/vcl_message_queue.h"
#include "playback_view_fixture.h"
#include "window/ordinary_player_form.h"

#include <QMouseEvent>

namespace kestrova::test {

// A feature module that draws waveforms: its presence is what makes the panels show them.
class TPanelCueingModule : public TFakeGraphicalCueingModule {
    KESTROVA_CLASS(TPanelCueingModule)
public:
    using TFakeGraphicalCueingModule::TFakeGraphicalCueingModule;
};

class PlayerPanelFixture : public PlaybackViewFixture {
protected:
    void TearDown() override {
        panels.clear();
        PlaybackViewFixture::TearDown();
    }

    // The playlist with count items of 30 s, settings as given.
    void MakePanelWorld(int count, const std::string& settings = "") {
        instance->SetRootFolder(folder.Path() + "/");
        MakeWithItems(count, settings);
    }
    void AddCueingModule() {
        auto modules = MakeRef<TModuleList>();
        modules->Add(TRef<IModule>(New<TPanelCueingModule>(Inst()).get()));
        instance->SetModules(TRef<IModuleList>(modules.get()));
    }

    TOrdinaryPlayerForm& Panel(int32_t player = 0, int width = 420) {
        auto* form = RunFormCreate(
            new TOrdinaryPlayerForm(nullptr, Inst(), control->GetPlayer(player), control));
        panels.emplace_back(form);
        form->UpdateTimer().stop(); // the tests tick on the manual clock
        form->resize(width, CalcPlayerFormHeight(*form));
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
        SettlePanels();
        return *form;
    }

    // The clock's program settles, then every panel and view delivers what it was sent.
    void SettlePanels() {
        for (int round = 0; round < 3; ++round) {
            Settle();
            for (auto& panel : panels)
                if (auto* queue = dynamic_cast<TVCLMessageQueue*>(panel->MessageQueue()))
                    while (queue->DeliverOne() > 0) {
                    }
        }
        QCoreApplication::processEvents();
    }
    void StepPanels(int64_t ms) {
        Advance(ms, 100);
        SettlePanels();
    }
    void Tick() {
        for (auto& panel : panels)
            panel->TimerTick();
    }

    // Loads item into the player synchronously.
    TOrdinaryPlayerControl& Load(int32_t player, int32_t index) {
        TOrdinaryPlayerControl& target = LoadInto(player, ItemAt(index));
        SettlePanels();
        return target;
    }
    TOrdinaryPlayerControl& Play(int32_t player, int32_t index) {
        TOrdinaryPlayerControl& target = Load(player, index);
        target.DoStart();
        SettlePanels();
        return target;
    }

    static void Press(QWidget* target, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                      QEvent::Type type = QEvent::MouseButtonPress) {
        QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton,
                          Qt::LeftButton, modifiers);
        QApplication::sendEvent(target, &event);
    }
    static void Click(QWidget* target, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Press(target, at, modifiers);
        Press(target, at, modifiers, QEvent::MouseButtonRelease);
    }

    // Drags data over the panel as a real drag does; answers whether the panel took it.
    static bool PanelDragOver(QWidget& panel, const QMimeData& data,
                              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPoint pos = panel.rect().center();
        QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                              modifiers);
        QApplication::sendEvent(&panel, &enter);
        QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(&panel, &move);
        return move.isAccepted();
    }
    static bool PanelDrop(QWidget& panel, const QMimeData& data,
                          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        if (!PanelDragOver(panel, data, modifiers))
            return false;
        QDropEvent drop(QPointF(panel.rect().center()), Qt::CopyAction | Qt::MoveAction, &data,
                        Qt::LeftButton, modifiers);
        QApplication::sendEvent(&panel, &drop);
        return drop.isAccepted();
    }

    std::vector<std::unique_ptr<TOrdinaryPlayerForm>> panels;
};

} // namespace kestrova::test
