// Configuration dialogs and pages on real widgets: which form edits an object, OK, Apply and
// Cancel, the embedded form, and pages placed by their paths in a host.

#include "config_fixture.h"

#include "gui/config/base_config_page_form.h"

#include <QDialogButtonBox>
#include <QTreeWidget>

namespace kestrova::test {
namespace {

// Forms that answer a fixed score for TSettingsObject and write down which one was opened.
std::vector<std::string> g_opened;

// Each pair of Score and Tag is a class of its own with its own static answers, so one template
// gives as many rival forms as a test needs.
template <int Score, char Tag> class TScoreForm : public TBaseConfigForm {
    KESTROVA_FORM(TScoreForm)
public:
    using TBaseConfigForm::TBaseConfigForm;
    // Joins the fixed word and the tag: TScoreForm<4, 'B'> answers "ScoreB".
    static std::string GetClassID() { return std::string("Score") + Tag; }
    // The name is read anew at each call, so renaming one and the same object to "nobody" makes
    // these forms refuse it. The reference is tested before Name() is called because Supports
    // gives an empty one for an object of another kind.
    static int32_t SupportsObject(const TRef<IInterface>& object) {
        auto settings = Supports<TSettingsObject>(object);
        return settings && settings->Name() != "nobody" ? Score : 0;
    }
    // Takes the place of the modal dialog: it notes the class and returns at once, so a test can
    // call ConfigureObject without an action queued to close a window. The false differs from the
    // true that ConfigureObject gives when no form is found.
    static bool Configure(const TConfigFormClass&, const TInstanceRef&, const TRef<IInterface>&,
                          void*) {
        g_opened.push_back(GetClassID());
        return false;
    }
};

// The object starts out named "first", so a test that expects nothing to be written compares with
// that name.
class ConfigForms : public ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        // The list is a global that the score forms share, so entries of an earlier test in the
        // same process would still be in it.
        g_opened.clear();
        object = New<TSettingsObject>(Inst());
        object->SetName("first");
    }
    void TearDown() override {
        // The object was made with the fixture's instance, so its reference is dropped before the
        // base class takes the fixture down.
        object = nullptr;
        ConfigFixture::TearDown();
    }
    void RegisterForm(TRef<IFactoryClass> formClass) {
        factory->RegisterClass(IConfigFormAdapter::IID, formClass, 0);
    }
    TRef<IInterface> Object() { return TRef<IInterface>(object.get()); }
    // Configure through the registered name form, driving its dialog with action.
    bool ConfigureWith(std::function<void(QWidget&)> action) {
        // A test that comes here twice registers the name form twice. Both entries make the same
        // dialog, so it does not matter which one is chosen.
        RegisterForm(GetConfigFormFactoryClass<TNameForm>());
        // Must be queued before ConfigureObject, which does not return while the dialog is open.
        // The action then runs inside the modal loop and has to close the dialog, or the call
        // below would not come back.
        OnModal(std::move(action));
        return ConfigureObject(Inst(), Object());
    }
    // The dialog must hold a child named "edName", which TNameForm makes in its constructor.
    static void Type(QWidget& dialog, const char* text) {
        dialog.findChild<QLineEdit*>("edName")->setText(text);
    }

    TRef<TSettingsObject> object;
};

// The scores are 1, 4 and 4: B and C tie above A, and B was registered before C, so "ScoreB" is
// expected.
TEST_F(ConfigForms, TheFirstOfTheHighestScoresEditsTheObject) {
    RegisterForm(GetConfigFormFactoryClass<TScoreForm<1, 'A'>>());
    RegisterForm(GetConfigFormFactoryClass<TScoreForm<4, 'B'>>());
    RegisterForm(GetConfigFormFactoryClass<TScoreForm<4, 'C'>>());
    TRef<IConfigFormAdapter> adapter = FindConfigFormAdapter(Inst(), Object());
    ASSERT_TRUE(adapter);
    EXPECT_EQ(adapter->GetClassID(), "ScoreB");
    EXPECT_FALSE(ConfigureObject(Inst(), Object())) << "the form's answer comes back";
    EXPECT_EQ(g_opened, (std::vector<std::string>{"ScoreB"}));

    // Each of the three forms now answers 0 for the object, which counts as not supporting it.
    object->SetName("nobody");
    EXPECT_FALSE(FindConfigFormAdapter(Inst(), Object()));
    EXPECT_TRUE(ConfigureObject(Inst(), Object())) << "no form: nothing to refuse";
    // A null object is answered like one that no form supports: true, with no form opened.
    EXPECT_TRUE(ConfigureObject(Inst(), nullptr));
    EXPECT_EQ(g_opened.size(), 1u) << "nothing else was opened";
}

TEST_F(ConfigForms, OkSavesAndAnswersTrue) {
    EXPECT_TRUE(ConfigureWith([](QWidget& dialog) {
        Type(dialog, "second");
        ButtonNamed(dialog, "btnOk")->click();
    }));
    EXPECT_EQ(object->Name(), "second");
}

// The two texts fail at different steps. "bad" is turned down by ValidateConfig, while "abort"
// passes it and throws in SaveConfig ahead of SetName, so the name is still "first" in both cases.
TEST_F(ConfigForms, RefusedOrAbortedOkKeepsTheDialogOpenAndWritesNothing) {
    for (const char* text : {"bad", "abort"}) {
        // Both flags start with the value that fails the test, so an action that never ran cannot
        // pass for a good result.
        bool stillOpen = false;
        bool messageShown = true;
        EXPECT_FALSE(ConfigureWith([&, text](QWidget& dialog) {
            Type(dialog, text);
            ButtonNamed(dialog, "btnOk")->click();
            // Gives a close or a message box that was put off to the event loop the chance to
            // happen before the flags are read.
            QApplication::processEvents();
            stillOpen = dialog.isVisible();
            // A message box would have become the active modal window in place of the dialog.
            messageShown = QApplication::activeModalWidget() != &dialog;
            ButtonNamed(dialog, "btnCancel")->click();
        })) << text;
        EXPECT_TRUE(stillOpen) << text;
        EXPECT_FALSE(messageShown) << text;
        EXPECT_EQ(object->Name(), "first") << text;
    }
}

// SaveConfig sets the name and then the note, so a single "CHANGE" shows that the form joined both
// into one announcement. The text typed after Apply must neither be stored nor announced.
TEST_F(ConfigForms, ApplyThenCancelKeepsTheAppliedValuesAnnouncedOnce) {
    // Observing starts here, after SetUp gave the object its first name, so that change is not
    // among those heard.
    Observe(object.get());
    EXPECT_FALSE(ConfigureWith([](QWidget& dialog) {
        Type(dialog, "applied");
        ButtonNamed(dialog, "btnApply")->click();
        Type(dialog, "dropped");
        ButtonNamed(dialog, "btnCancel")->click();
    }));
    EXPECT_EQ(object->Name(), "applied");
    EXPECT_EQ(object->Note(), "saved applied");
    EXPECT_EQ(Heard(), (std::vector<std::string>{"CHANGE"}));
}

TEST_F(ConfigForms, TheCloseBoxAnswersFalse) {
    EXPECT_FALSE(ConfigureWith([](QWidget& dialog) {
        Type(dialog, "closed");
        dialog.close();
    }));
    EXPECT_EQ(object->Name(), "first");
}

TEST_F(ConfigForms, AnEmbeddedFormHasNoButtons) {
    TConfigFormAdapter<TNameForm> adapter;
    // There is no owner widget, so the unique_ptr deletes the form.
    std::unique_ptr<TBaseConfigForm> form(adapter.CreateEmbedded(nullptr, Inst(), Object(), nullptr));
    // Qt calls a child invisible as long as its window is not shown, so without this the check of
    // pnlButtons would pass for any form.
    form->show();
    EXPECT_TRUE(form->GetEmbedded());
    EXPECT_FALSE(form->pnlButtons->isVisible());
    EXPECT_EQ(form->findChild<QLineEdit*>("edName")->text(), "first");
    form->findChild<QLineEdit*>("edName")->setText("embedded");
    // No button and no modal loop are there to start the save, so the code that embeds the form
    // calls it.
    form->ApplyConfig();
    EXPECT_EQ(object->Name(), "embedded");
}

// Pages that tell where they stand and whether they edit the running program.
class TPasswordsPage : public TBaseConfigPageForm {
    KESTROVA_FORM(TPasswordsPage)
public:
    using TBaseConfigPageForm::TBaseConfigPageForm;
    // The backslash parts the levels: this path puts "Passwords" below "Miscellaneous".
    static std::string GetPagePath() { return "Miscellaneous\\Passwords"; }
};
class TGeneralPage : public TBaseConfigPageForm {
    KESTROVA_FORM(TGeneralPage)
public:
    using TBaseConfigPageForm::TBaseConfigPageForm;
    static std::string GetPagePath() { return "General"; }
};

// A host as the configuration program builds it: a tree of the page paths.
void AddPagePath(QTreeWidget& tree, const std::string& path) {
    // Starting at the invisible root lets top-level items be searched and added in the same way as
    // deeper ones.
    QTreeWidgetItem* parent = tree.invisibleRootItem();
    for (const std::string& level : SplitPagePath(path)) {
        QTreeWidgetItem* found = nullptr;
        for (int i = 0; i < parent->childCount() && !found; ++i)
            if (parent->child(i)->text(0).toStdString() == level)
                found = parent->child(i);
        // A level that exists is reused and a missing one is added below the current parent;
        // either becomes the parent of the next level. "General" gives one item,
        // "Miscellaneous\Passwords" gives two, one inside the other.
        parent = found ? found : new QTreeWidgetItem(parent, {QString::fromStdString(level)});
    }
}

TEST_F(ConfigForms, PagesStandInTheHostTreeByTheirPaths) {
    // The row numbers checked below rely on GetClasses handing the pages out in this order.
    for (auto page : {GetConfigPageFactoryClass<TGeneralPage>(),
                      GetConfigPageFactoryClass<TPasswordsPage>()})
        factory->RegisterClass(IConfigPageAdapter::IID, page, 0);
    QTreeWidget tree;
    for (const auto& pageClass : factory->GetClasses(IConfigPageAdapter::IID))
        AddPagePath(tree, Supports<IConfigPageAdapter>(pageClass)->GetPagePath());
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "General");
    QTreeWidgetItem* misc = tree.topLevelItem(1);
    EXPECT_EQ(misc->text(0), "Miscellaneous");
    ASSERT_EQ(misc->childCount(), 1);
    EXPECT_EQ(misc->child(0)->text(0), "Passwords");

    TConfigPageFormAdapter<TPasswordsPage> adapter;
    // Both values are tried, since a page that ignored the argument would still be right for one
    // of them.
    for (bool live : {true, false}) {
        std::unique_ptr<TBaseConfigPageForm> page(adapter.CreatePage(nullptr, Inst(), live));
        EXPECT_EQ(page->Live(), live);
    }
}

} // namespace
} // namespace kestrova::test
