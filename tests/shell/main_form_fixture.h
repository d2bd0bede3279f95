#pragma once
// The main window's world in this process: an instance wired by the program's own registrations
// on a temporary root whose configuration the test writes first, started by the real "playout"
// start sequence, with a body that runs once the automatic main window shows. Modal windows that
// open meanwhile are answered from a list, in order, and their texts kept.

#include "core/contracts/log_entry.h"
#include "core/contracts/logger.h"
#include "core/interface_cast.h"
#include "core/known_classes.h"
#include "core/kestrova_instance.h"
#include "core/module_catalogue.h"
#include "gui_test_support.h"
#include "playout/headless_playout_instance.h"
#include "shell/auto_main_form.h"
#include "shell/main_window_classes.h"
#include "shell/program_libraries.h"
#include "support/test_files.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kestrova::test {

using TModalAnswer = std::function<void(QWidget& modal)>;

// Presses the message dialog's button of that index.
inline TModalAnswer PressButton(int index) {
    return [index](QWidget& modal) {
        if (auto* button = modal.findChild<QPushButton*>(QStringLiteral("Button%1").arg(index)))
            button->click();
        else
            ADD_FAILURE() << "the modal window has no button " << index;
    };
}

// Answers modal windows as they open, in order; each one's labels are kept as its text. A modal
// window beyond the list is rejected and counted as a failure.
class TModalAnswers {
public:
    TModalAnswers() {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    void Add(TModalAnswer answer) { m_answers.push_back(std::move(answer)); }
    const std::vector<std::string>& Texts() const { return m_texts; }
    bool AllUsed() const { return m_answers.empty(); }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last.data())
            return;
        m_last = modal;
        std::string text;
        for (QLabel* label : modal->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                text += (text.empty() ? "" : "\n") + label->text().toStdString();
        m_texts.push_back(text);
        // Answered from the event loop, not from inside the timer that found it.
        QTimer::singleShot(0, modal, [this, modal] {
            if (m_answers.empty()) {
                ADD_FAILURE() << "an unexpected modal window: " << m_texts.back();
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
                return;
            }
            TModalAnswer answer = std::move(m_answers.front());
            m_answers.pop_front();
            answer(*modal);
        });
    }

    QTimer m_timer;
    QPointer<QWidget> m_last;
    std::deque<TModalAnswer> m_answers;
    std::vector<std::string> m_texts;
};

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(Root() + "config"); }
    void TearDown() override {
        SetMainFormArguments({});
        SetMainFormCreator(mfAuto, CreateAutoMainForm);
        EndHeadlessPlayoutInstance(instance);
    }

    std::string Root() const { return folder.File("root/"); }
    // Appends lines to config/<category>.ini before the instance starts.
    void Config(const std::string& category, const std::string& lines) {
        m_config[category] += lines + "\n";
    }
    // Playlists of players that play on the silent device, unless the test names a device.
    void Playlists(int playlists, int players, const std::string& device = "NOAUDIO") {
        Config("Kestrova", "[General]\nPlaylistCount=" + std::to_string(playlists));
        std::string lines = "[Playback]";
        for (int i = 0; i < playlists; ++i) {
            Config("Kestrova", "[Playlist" + std::to_string(i) + "]\nPlayerCount=" + std::to_string(players));
            for (int j = 0; j < players; ++j)
                lines += "\nPlayer" + std::to_string(i) + "_" + std::to_string(j) + "=" + device;
        }
        lines += "\nCartwall0=" + device + "\nCartwall1=" + device + "\nCartwall2=" + device;
        Config("devices", lines);
    }

    // The instance as the program makes it, on the configuration written so far. Without
    // programModules the test has filled the catalogue itself (and registered the libraries).
    void StartInstance(bool programModules = true) {
        for (const auto& [category, text] : m_config)
            WriteBytes(Root() + "config/" + category + ".ini", text);
        if (programModules)
            RegisterProgramLibraries(catalogue);
        if (afterLibraries)
            afterLibraries();
        instance = TInstanceData::Create<TKestrovaInstance>(Root(), "playout", catalogue);
        instance->Initialize();
        TGlobalOptions options = instance->GetOptions();
        options.Exclude(goSplashScreen);
        instance->SetOptions(options);
    }

    // The "playout" start sequence; body runs once the main window shows (and its first show's
    // questions are answered). Unless the body closed the window, it then closes without questions.
    void RunMainWindow(const std::function<void(TAutoMainForm&)>& body) {
        if (!instance)
            StartInstance();
        SetMainFormCreator(mfAuto, [this, body]() -> QWidget* {
            auto* form = static_cast<TAutoMainForm*>(CreateAutoMainForm());
            QPointer<TAutoMainForm> guarded = form;
            QTimer::singleShot(0, form, [this, guarded, body] {
                if (!guarded)
                    return;
                // Let the first show's own work (queued messages, the error announcement) run.
                QApplication::processEvents();
                body(*guarded);
                if (guarded && guarded->isVisible())
                    guarded->CloseWithoutQuestions();
            });
            return form;
        });
        TRef<IMainWindowClass> mode =
            Supports<IMainWindowClass>(TKnownClasses::Create(TPlayoutMainWindowClass::kClassName));
        ASSERT_TRUE(mode) << "the mode \"playout\" is not known by name";
        mode->Run(TInstanceRef(instance.get()));
    }

    // Whether the system log holds an entry of exactly this text.
    bool LogHolds(const std::string& text) {
        TRef<ILogEntryList> entries = instance->GetLogger()->GetEntries();
        TReadBracket bracket(entries.get());
        for (int32_t i = 0; i < entries->GetCount(); ++i)
            if (entries->GetItem(i)->GetMessage() == text)
                return true;
        return false;
    }

    // Delivers what the GUI thread has waiting now.
    static void Settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    TTempFolder folder;
    TModuleCatalogue catalogue;
    TRef<TKestrovaInstance> instance;
    TModalAnswers modals;
    // Runs once the libraries made their classes known, before the instance registers them.
    std::function<void()> afterLibraries;

private:
    std::map<std::string, std::string> m_config;
};

} // namespace kestrova::test
