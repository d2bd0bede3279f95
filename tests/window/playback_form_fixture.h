#pragma once
// The playlist window's world: the playlist view's world (a real playout playlist with two
// players on the test device and the manual clock) shown in a real TPlaybackForm. Its timers are
// stopped: the tests run TimerTick on the manual clock and deliver the queues in the GUI thread
// after each step, as the event loop would.

#include "playback_view_fixture.h"

#include "core/contracts/graphical_cueing_module.h"
#include "support/fake_cueing_module.h"
#include "core/factory.h"
#include "core/feature_modules.h"
#include "core/module_list.h"
#include "core/standard_creators.h"
#include "gui/widgets/skinned_button.h"
#include "playout/event_list.h"
#include "window/playback_edit_bar.h"
#include "window/playback_form.h"

#include <QItemSelectionModel>

#include <memory>
#include <string>
#include <vector>

namespace kestrova::test {

// A feature module that answers for the graphical cueing module.
class TPlaybackFormCueingModule : public TFakeGraphicalCueingModule {
    KESTROVA_CLASS(TPlaybackFormCueingModule)
public:
    using TFakeGraphicalCueingModule::TFakeGraphicalCueingModule;
    std::string GetID() override { return "GraphicalCueing"; }
};

class PlaybackFormFixture : public PlaybackViewFixture {
protected:
    void TearDown() override {
        forms.clear();
        // The modules hold the instance until the instance lets go of its list.
        modules = nullptr;
        PlaybackViewFixture::TearDown();
    }
    void RegisterCreators(TFactory& target) override {
        PlaybackViewFixture::RegisterCreators(target);
        target.InstallCreators([](TStandardCreators& creators) { InstallEventListCreators(creators); });
    }

    // Modules are added before the playlist is made (it looks for the events module then).
    void AddModule(const TRef<IModule>& module) {
        if (!modules) {
            modules = MakeRef<TModuleList>();
            instance->SetModules(TRef<IModuleList>(modules.get()));
        }
        modules->Add(module);
    }
    void AddEventsModule() { AddModule(TRef<IModule>(New<TEventsModule>(Inst()).get())); }
    void AddCueingModule() { AddModule(TRef<IModule>(New<TPlaybackFormCueingModule>(Inst()).get())); }
    // Settings files are read once per configuration: a new one sees what was written since.
    void FreshConfig() { instance->SetConfig(TIniFileConfiguration::Create(folder.Path())); }

    TPlaybackForm& Form(int width = 900, int height = 420) {
        forms.emplace_back(TPlaybackForm::Create(nullptr, Inst(), control));
        TPlaybackForm& form = *forms.back();
        form.Timer().stop();
        form.View().RefreshTimer().stop();
        form.resize(width, height);
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        SettleForms();
        return form;
    }
    void SettleForms() {
        for (int round = 0; round < 3; ++round) {
            clock.WaitUntilSettled();
            QCoreApplication::processEvents();
            for (auto& form : forms)
                if (form)
                    form->DeliverPendingMessages();
        }
        QCoreApplication::processEvents();
    }
    void StepForms(int64_t ms) {
        Advance(ms, 100);
        SettleForms();
    }
    void Click(QWidget& widget, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(&widget, Qt::LeftButton, modifiers, widget.rect().center());
        SettleForms();
    }
    void Click(TPlaybackForm& form, TControlBarButton button,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Click(form.Button(button), modifiers);
    }
    static void SelectRows(TPlaybackForm& form, const std::vector<TListNode*>& nodes) {
        TPlaybackTreeView& view = form.View();
        // As a click does: the first row becomes current, so the view keeps the selection among
        // its siblings.
        view.selectionModel()->clearSelection();
        if (!nodes.empty())
            view.selectionModel()->setCurrentIndex(view.Model().IndexOf(nodes.front()),
                                                   QItemSelectionModel::NoUpdate);
        for (TListNode* node : nodes)
            view.selectionModel()->select(view.Model().IndexOf(node),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCoreApplication::processEvents();
    }

    TRef<TModuleList> modules;
    std::vector<std::unique_ptr<TPlaybackForm>> forms;
};

} // namespace kestrova::test
