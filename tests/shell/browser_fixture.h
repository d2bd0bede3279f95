#pragma once
// The browser panes' and hosts' world: the main window's world (an instance wired by the
// program's own registrations on a temporary root whose configuration the test writes first),
// panes made through their kinds' factory classes as the host makes them, a playback engine for
// the desktop, and a music folder made by the test with the real encoders.

#include "main_form_fixture.h"

#include "core/contracts/factory.h"
#include "gui/gui_exception.h"
#include "playout/playback_engine.h"
#include "window/browsers/base_browser.h"
#include "window/browsers/directory_browser.h"

#include <QApplication>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace kestrova::test {

class BrowserFixture : public MainWindowFixture {
protected:
    void TearDown() override {
        panes.clear();
        if (engine) {
            engine->Finalize();
            engine = nullptr;
        }
        MainWindowFixture::TearDown();
    }

    // The kind of that class ID among the browser category's classes.
    TRef<IBrowserClass> Kind(const std::string& classID) {
        for (const TRef<IFactoryClass>& kind : instance->GetFactory()->GetClasses(IBrowserForm::IID))
            if (kind->GetClassID() == classID)
                return TRef<IBrowserClass>(dynamic_cast<IBrowserClass*>(kind.get()));
        ADD_FAILURE() << "no browser kind " << classID;
        return nullptr;
    }
    TInstanceRef Inst() { return TInstanceRef(instance.get()); }

    // A pane kept by the fixture, shown as a window of 500 x 400.
    template <class T = TBaseBrowserForm> T& Keep(TBaseBrowserForm* pane) {
        EXPECT_NE(pane, nullptr);
        panes.emplace_back(pane);
        pane->resize(500, 400);
        pane->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane));
        auto* typed = dynamic_cast<T*>(pane);
        EXPECT_NE(typed, nullptr);
        return *typed;
    }
    TBaseBrowserForm& Make(const std::string& classID) { return Keep(Kind(classID)->CreateBrowser(Inst())); }
    TBaseDirectoryBrowserForm& MakeFolderPane(const std::string& classID, const std::string& folder) {
        auto* kind = dynamic_cast<IDirectoryBrowserClass*>(Kind(classID).get());
        EXPECT_NE(kind, nullptr);
        return Keep<TBaseDirectoryBrowserForm>(kind->CreateDirectoryBrowser(Inst(), folder));
    }

    // The engine of one playlist of one silent player, as the main window keeps it.
    TPlaybackEngine& Engine() {
        if (!engine) {
            engine = New<TPlaybackEngine>(Inst(), false);
            engine->Initialize();
        }
        return *engine;
    }

    // music/: a.mp3 (205 s), B.WAV, c.flac, long.wav (65 min), broken.mp3, notes.txt, sub/d.wav;
    // made once for the test program, which only reads it.
    static std::string MakeMusicFolder() {
        static TTempFolder shared;
        static bool made = false;
        const std::string music = shared.File("music");
        if (made)
            return music;
        made = true;
        std::filesystem::create_directories(music + "/sub");
        const std::string tone = shared.File("tone.wav");
        Tool("sox -n -r 8000 -c 1 " + ShellQuote(tone) + " synth 205 sine 440");
        Tool("lame --quiet -b 16 " + ShellQuote(tone) + " " + ShellQuote(music + "/a.mp3"));
        Tool("sox -n -r 8000 -c 1 " + ShellQuote(music + "/B.WAV") + " synth 2 sine 440");
        Tool("sox -n -r 8000 -c 1 " + ShellQuote(music + "/c.wav.tmp.wav") + " synth 3 sine 440");
        Tool("flac --silent -o " + ShellQuote(music + "/c.flac") + " " +
             ShellQuote(music + "/c.wav.tmp.wav"));
        std::filesystem::remove(music + "/c.wav.tmp.wav");
        Tool("sox -n -r 1000 -b 8 -c 1 " + ShellQuote(music + "/long.wav") + " synth 3900 sine 100");
        Tool("sox -n -r 8000 -c 1 " + ShellQuote(music + "/sub/d.wav") + " synth 1 sine 440");
        WriteBytes(music + "/broken.mp3", "these are not the bytes of any sound");
        WriteBytes(music + "/notes.txt", "not a sound");
        std::filesystem::remove(tone);
        return music;
    }

    static void Tool(const std::string& command) {
        ASSERT_EQ(RunTool(command + " 2>&1").exitCode, 0) << command;
    }

    // The tree's rows below its root, as they show now, by their first column's text.
    static std::vector<std::string> RowTexts(QTreeView& tree) {
        std::vector<std::string> rows;
        QAbstractItemModel* model = tree.model();
        for (int row = 0; row < model->rowCount(tree.rootIndex()); ++row)
            rows.push_back(model->index(row, 0, tree.rootIndex()).data().toString().toStdString());
        return rows;
    }

    std::vector<std::unique_ptr<TBaseBrowserForm>> panes;
    TRef<TPlaybackEngine> engine;
};

} // namespace kestrova::test
