// The run modes' start sequences on a real instance: what each mode starts, in which order, what
// its main form sees, and what is left when the main form has closed.

#include "core/contracts/multi_instance_module.h"
#include "core/feature_modules.h"
#include "core/known_classes.h"
#include "core/module_lookup.h"
#include "gui/application_setup.h"
#include "shell/main_window_classes.h"
#include "shell/splash.h"
#include "shell_ui_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <stdexcept>

namespace kestrova::test {
namespace {

// A main form that closes itself once shown and notes when it is freed.
class TModeTestForm final : public QWidget {
public:
    // The journal is shared, so the destructor can still write to it however long the form lives.
    TModeTestForm(std::shared_ptr<TShellJournal> journal, bool closeWhenShown)
        : m_journal(std::move(journal)) {
        // A zero timer fires only once an event loop runs, so the form cannot close inside its own
        // constructor or inside the creator. With the form as context, the call is dropped if the
        // form is freed first.
        if (closeWhenShown)
            QTimer::singleShot(0, this, [this] { close(); });
    }
    // The entry's place in the journal shows when the form was freed relative to the start notes,
    // so a test can tell that this happened before Run returned.
    ~TModeTestForm() override { m_journal->Add("main form freed"); }

private:
    std::shared_ptr<TShellJournal> m_journal;
};

// Fills a mode's creator for one test and empties it again.
class TModeCreatorScope {
public:
    // There is one creator for each kind, and this replaces it. Two scopes of the same kind must
    // not overlap, because the end of the inner one would leave the outer one without its creator.
    TModeCreatorScope(TMainFormKind kind, TMainFormCreator creator) : m_kind(kind) {
        SetMainFormCreator(kind, std::move(creator));
    }
    // Leaves the kind empty and does not bring back an earlier creator. The tests that expect a
    // mode to have no creator depend on this, whichever tests ran before them.
    ~TModeCreatorScope() { SetMainFormCreator(m_kind, {}); }

private:
    TMainFormKind m_kind;
};

class ModeSequence : public ShellInstanceFixture {
protected:
    // The creator notes what the form sees when it is made.
    TMainFormCreator NotingCreator(std::function<void()> alsoNote = {}) {
        // The note is captured by value because the returned function outlives this call. Whatever
        // the note itself captures by reference must live until Run has returned.
        return [this, alsoNote]() -> QWidget* {
            // The splash is looked up when the creator is called, so the entry shows its text at
            // that moment and not at the end of the start sequence.
            TSplashForm* splash = CurrentSplash();
            journal->Add(std::string("main form created; splash ") +
                         (splash ? "\"" + splash->StatusText() + "\"" : "none") +
                         "; playout mode " + (instance->GetPlayoutMode() ? "on" : "off") +
                         "; display name " +
                         ApplicationTitle());
            // Runs before the form is made, while the mode is still inside its start sequence.
            // Tests use it to look at state that is expected to be gone after Run.
            if (alsoNote)
                alsoNote();
            // The form closes itself, so Run can end without a user. The creator keeps no pointer
            // to it, and the "main form freed" entry shows that it was freed.
            return new TModeTestForm(journal, true);
        };
    }
    void Run(IMainWindowClass& mode) { mode.Run(Inst()); }
};

// The parameter is the value of the splash option.
class PlayoutModeSequence : public ModeSequence, public ::testing::WithParamInterface<bool> {};

TEST_P(PlayoutModeSequence, StartsItsPartsInOrderAndFreesTheMainFormAfterItClosed) {
    const bool splash = GetParam();
    SetOption(goSplashScreen, splash);
    AddStartNotes();
    bool sawReference = false;
    TModeCreatorScope scope(mfAuto, NotingCreator([&] {
        // Both sides are pointers to the same interface, so the comparison tells whether it is the
        // same object. It has to be made in here, since the reference is expected to be empty once
        // Run is back.
        sawReference = GetGuiInstance().get() == static_cast<IKestrovaInstance*>(instance.get());
    }));
    TRef<TPlayoutMainWindowClass> mode(new TPlayoutMainWindowClass());
    Run(*mode);
    // Must match the text of NotingCreator piece by piece. With the splash on it reads: main form
    // created; splash "Initializing..."; playout mode on; display name Kestrova.
    const std::string created = std::string("main form created; splash ") +
                                (splash ? "\"Initializing...\"" : "none") +
                                "; playout mode on; display name Kestrova";
    // The whole list is compared, so a missing, additional or misplaced entry fails. The list is
    // read after Run, so the last entry also shows that the form was freed before Run returned.
    EXPECT_EQ(journal->Entries(),
              (std::vector<std::string>{"log interface started", "remote started",
                                        "database connected", created, "main form freed"}));
    EXPECT_TRUE(sawReference);
    EXPECT_FALSE(GetGuiInstance());
    EXPECT_EQ(CurrentSplash(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(SplashOnAndOff, PlayoutModeSequence, ::testing::Bool());

TEST_F(ModeSequence, AnErrorOfTheMainFormLeavesTheReferenceEmptyAndPassesOn) {
    SetOption(goSplashScreen, true);
    // Throws before any form exists, at a point where the splash option is on. The reference and
    // the splash must therefore be cleared on the way out of the exception too.
    TModeCreatorScope scope(mfAuto, []() -> QWidget* { throw std::runtime_error("no form"); });
    TRef<TPlayoutMainWindowClass> mode(new TPlayoutMainWindowClass());
    EXPECT_THROW(Run(*mode), std::runtime_error);
    EXPECT_FALSE(GetGuiInstance());
    EXPECT_EQ(CurrentSplash(), nullptr);
}

TEST_F(ModeSequence, WithoutACreatorTheModeRaisesInsteadOfShowingNothing) {
    // No scope is made here, so the playout kind must be empty on entry.
    TRef<TPlayoutMainWindowClass> mode(new TPlayoutMainWindowClass());
    EXPECT_THROW(Run(*mode), Exception);
    EXPECT_FALSE(GetGuiInstance());
}

TEST_F(ModeSequence, LayoutAndDesignerSetTheDesignerFlagBeforeTheirMainForm) {
    struct TCase {
        TRef<IMainWindowClass> mode;
        bool designer;
    };
    // The order matters: the second layout run comes after the designer run and fails if the flag
    // is still set from it.
    TCase cases[] = {{TRef<IMainWindowClass>(new TLayoutMainWindowClass()), false},
                     {TRef<IMainWindowClass>(new TDesignerMainWindowClass()), true},
                     {TRef<IMainWindowClass>(new TLayoutMainWindowClass()), false}};
    for (TCase& c : cases) {
        SCOPED_TRACE(c.mode->GetClassID());
        // Starts as the opposite of the expected value, so the case fails if the creator is never
        // called. For the designer it starts false and only the creator can make it true.
        bool seen = !c.designer;
        // Both modes take their form from the layout kind, so the flag is what tells the creator
        // which of them is running.
        TModeCreatorScope scope(mfLayout, [&]() -> QWidget* {
            seen = GetDesignerFlag();
            return new TModeTestForm(journal, true);
        });
        c.mode->Run(Inst());
        EXPECT_EQ(seen, c.designer);
    }
}

// One combination of mode and options. Only the tag mode's expected entries depend on an option,
// the one for remotes; the splash option must change nothing.
struct TOtherModeCase {
    TMainFormKind kind;
    bool splashOption;
    bool remotesOption;
};

class OtherModeSequence : public ModeSequence,
                          public ::testing::WithParamInterface<TOtherModeCase> {};

TEST_P(OtherModeSequence, NeverShowsTheSplashAndStartsOnlyItsOwnParts) {
    const TOtherModeCase c = GetParam();
    SetOption(goSplashScreen, c.splashOption);
    SetOption(goRemotesForTagging, c.remotesOption);
    // Turned off beforehand, so "playout mode off" in the entry means that the mode did not turn
    // it on.
    instance->SetPlayoutMode(false);
    AddStartNotes();
    TRef<IMainWindowClass> mode;
    bool sawReference = false;
    std::function<TInstanceRef()> reference;
    if (c.kind == mfConfig) {
        mode = TRef<IMainWindowClass>(new TConfigMainWindowClass());
        // Each of the two modes has its own function for its reference. It is kept here so that
        // the creator and the check after Run ask the same one.
        reference = GetConfigModeInstance;
    } else {
        mode = TRef<IMainWindowClass>(new TTagMainWindowClass());
        reference = GetTagModeInstance;
    }
    TModeCreatorScope scope(c.kind, NotingCreator([&] {
        sawReference = reference().get() == static_cast<IInstanceData*>(instance.get());
    }));
    Run(*mode);
    std::vector<std::string> expected;
    // The list grows in the order of the start. Tag with remotes gives remote, database, form
    // created, form freed; config gives only the last two, whatever the options are.
    if (c.kind == mfTag && c.remotesOption)
        expected.push_back("remote started");
    if (c.kind == mfTag)
        expected.push_back("database connected");
    expected.push_back(std::string("main form created; splash none; playout mode off; ") +
                       "display name " +
                       (c.kind == mfConfig ? "Kestrova Configuration" : "KestrovaTag"));
    expected.push_back("main form freed");
    EXPECT_EQ(journal->Entries(), expected);
    EXPECT_TRUE(sawReference);
    EXPECT_FALSE(reference());
}

// All eight combinations of the two modes and the two options.
INSTANTIATE_TEST_SUITE_P(
    Cases, OtherModeSequence,
    ::testing::Values(TOtherModeCase{mfConfig, false, false}, TOtherModeCase{mfConfig, true, false},
                      TOtherModeCase{mfConfig, false, true}, TOtherModeCase{mfConfig, true, true},
                      TOtherModeCase{mfTag, false, false}, TOtherModeCase{mfTag, true, false},
                      TOtherModeCase{mfTag, false, true}, TOtherModeCase{mfTag, true, true}));

TEST_F(ModeSequence, TheSplashGoesSoonAfterTheMainFormShowsWhileTheFormStaysOpen) {
    SetOption(goSplashScreen, true);
    bool splashShown = false, formOpenAfterSplash = false;
    // Stays -1 if the timer below never runs, which the check for at least 0 then reports.
    qint64 splashMs = -1;
    TModeCreatorScope scope(mfAuto, [&]() -> QWidget* {
        // This form does not close itself; the timer below closes it after measuring, and until
        // then Run goes on.
        auto* form = new TModeTestForm(journal, false);
        // The pointer is captured by value because the local variable is gone when the timer
        // fires. The other captures belong to the test body, which is still waiting in Run.
        QTimer::singleShot(0, form, [&, form] {
            splashShown = CurrentSplash() != nullptr && CurrentSplash()->isVisible();
            QElapsedTimer timer;
            timer.start();
            // Handles events from within a timer call, so the splash can go while the form is
            // still open. The visibility is read before close() for the same reason.
            ProcessEventsUntil([] { return CurrentSplash() == nullptr; });
            splashMs = timer.elapsed();
            formOpenAfterSplash = form->isVisible();
            form->close();
        });
        return form;
    });
    TRef<TPlayoutMainWindowClass> mode(new TPlayoutMainWindowClass());
    Run(*mode);
    EXPECT_TRUE(splashShown);
    EXPECT_TRUE(formOpenAfterSplash);
    EXPECT_GE(splashMs, 0);
    // The close timer's delay; a busy machine may deliver it later, never much earlier.
    EXPECT_LT(splashMs, 5000) << "the splash stayed while the main form was open";
    RecordProperty("SplashGoneAfterMs", static_cast<int>(splashMs));
}

TEST_F(ModeSequence, ASplashStillOpenWhenRunEndsIsFreedOnce) {
    SetOption(goSplashScreen, true);
    TModeCreatorScope scope(mfAuto, [&]() -> QWidget* {
        auto* form = new TModeTestForm(journal, true);
        // Closed twice: the second changes nothing.
        QTimer::singleShot(0, form, [] {
            // Looked up when the timer fires, since the splash may already be gone by then.
            if (TSplashForm* splash = CurrentSplash())
                splash->CloseSplash();
        });
        return form;
    });
    TRef<TPlayoutMainWindowClass> mode(new TPlayoutMainWindowClass());
    Run(*mode);
    EXPECT_EQ(CurrentSplash(), nullptr);
    // The top-level widgets include hidden ones, so a splash that was closed but not freed is
    // found here even though CurrentSplash() is already empty.
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_EQ(dynamic_cast<TSplashForm*>(widget), nullptr) << "a splash outlived Run";
}

TEST(ModeClasses, AnswerTheirModesAndAreNeverCreatedThroughTheFactory) {
    struct TCase {
        TRef<IMainWindowClass> mode;
        std::string id;
    };
    const TCase cases[] = {{TRef<IMainWindowClass>(new TPlayoutMainWindowClass()), "playout"},
                           {TRef<IMainWindowClass>(new TLayoutMainWindowClass()), "layout"},
                           {TRef<IMainWindowClass>(new TDesignerMainWindowClass()), "designer"},
                           {TRef<IMainWindowClass>(new TConfigMainWindowClass()), "config"},
                           {TRef<IMainWindowClass>(new TTagMainWindowClass()), "tag"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.mode->GetClassID(), c.id);
        // Caught by hand because the message is checked as well as the type. No instance is
        // passed, so the refusal must come before one is needed.
        try {
            c.mode->CreateInstance(nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Call Run() instead.");
        }
    }
}

TEST_F(ModeSequence, TheMultiInstanceModuleSupportsItsInterface) {
    auto module = New<TMultiInstanceModule>(Inst());
    EXPECT_TRUE(Supports<IMultiInstanceModule>(TRef<IInterface>(module.get())));
    EXPECT_EQ(IMultiInstanceModule::IID.ToString(), "{9482182D-EB43-4952-8B8E-77E218482D03}");
    // The counter-check: an object without the interface must be refused, otherwise the positive
    // answer above would mean little.
    EXPECT_FALSE(Supports<IMultiInstanceModule>(TRef<IInterface>(instance.get())));
    // The start sequence asks the instance's modules by the interface's ID.
    EXPECT_TRUE(FindModule(Inst(), IMultiInstanceModule::IID, false));
}

TEST(ModeClassesKnownByName, OnlyOnceTheirMainFormHasACreator) {
    EXPECT_FALSE(TKnownClasses::Create(TPlayoutMainWindowClass::kClassName));
    // One creator makes two classes known, because layout and designer share the layout kind.
    SetMainFormCreator(mfLayout, [] { return new QWidget(); });
    TRef<IFactoryClass> layout = TKnownClasses::Create(TLayoutMainWindowClass::kClassName);
    TRef<IFactoryClass> designer = TKnownClasses::Create(TDesignerMainWindowClass::kClassName);
    // Emptied before the assertions, which leave the test when they fail and would otherwise leave
    // the creator behind for later tests. The two class objects already made must go on answering
    // without it.
    SetMainFormCreator(mfLayout, {});
    ASSERT_TRUE(layout);
    ASSERT_TRUE(designer);
    EXPECT_EQ(layout->GetClassID(), "layout");
    EXPECT_EQ(designer->GetClassID(), "designer");
    EXPECT_FALSE(TKnownClasses::Create(TLayoutMainWindowClass::kClassName));
    EXPECT_FALSE(TKnownClasses::Create(TConfigMainWindowClass::kClassName));
}

} // namespace
} // namespace kestrova::test
