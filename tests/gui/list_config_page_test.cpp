// The list configuration page on real widgets: the Add choice for none, one and several classes,
// new objects configured before they are added, Remove asking first, Configure on the focused
// and selected row only.

#include "config_fixture.h"
#include "list_view_fixture.h"

#include "gui/config/base_list_config_page_form.h"
#include "gui/message_dialog.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace kestrova::test {
namespace {

// Things the page adds; each kind has its class category.
class TPlainThing : public TNamedObject {
    // It has no category of its own, so the Add menu shows it at the top level and not in a
    // submenu. The name "plain" lets a test see whether the form has been saved.
    KESTROVA_CLASS(TPlainThing)
public:
    explicit TPlainThing(const TInstanceRef& instance) : TNamedObject(instance, "plain") {}
    static std::string GetClassDescription() { return "Plain thing"; }
};
KESTROVA_CLASS_IMPL(TPlainThing)

class TRemoteThing : public TPlainThing {
    // Deriving from TPlainThing brings it under TThingForm. It shares its category with
    // TSecondRemoteThing, so that one submenu has to hold two classes.
    KESTROVA_CLASS(TRemoteThing)
public:
    using TPlainThing::TPlainThing;
    static std::string GetClassDescription() { return "Remote thing"; }
    static std::string GetClassCategory() { return "Remote"; }
};
KESTROVA_CLASS_IMPL(TRemoteThing)

class TSecondRemoteThing : public TPlainThing {
    KESTROVA_CLASS(TSecondRemoteThing)
public:
    using TPlainThing::TPlainThing;
    static std::string GetClassDescription() { return "Second remote thing"; }
    static std::string GetClassCategory() { return "Remote"; }
};
KESTROVA_CLASS_IMPL(TSecondRemoteThing)

class TLogThing : public TPlainThing {
    KESTROVA_CLASS(TLogThing)
public:
    using TPlainThing::TPlainThing;
    static std::string GetClassDescription() { return "Log thing"; }
    static std::string GetClassCategory() { return "Log"; }
};
KESTROVA_CLASS_IMPL(TLogThing)

// No configuration form supports it.
class TFormlessThing : public TNamedObject {
    // It derives from TNamedObject and not from TPlainThing, which is why TThingForm answers 0 for
    // it.
    KESTROVA_CLASS(TFormlessThing)
public:
    explicit TFormlessThing(const TInstanceRef& instance) : TNamedObject(instance, "formless") {}
};
KESTROVA_CLASS_IMPL(TFormlessThing)

// The form of every TPlainThing: it names the thing "configured".
class TThingForm : public TBaseConfigForm {
    KESTROVA_FORM(TThingForm)
public:
    using TBaseConfigForm::TBaseConfigForm;
    // Support goes by inheritance, so the remote and log things get this form too.
    static int32_t SupportsObject(const TRef<IInterface>& object) {
        return SupportsIntf<TPlainThing>(object) ? 1 : 0;
    }
    // The rename is the visible trace of a confirmed dialog: a list entry called "configured" has
    // been through this form.
    void SaveConfig() override { Supports<TPlainThing>(ConfigObject())->SetName("configured"); }
};

class TThingPage : public TBaseListConfigPageForm {
    KESTROVA_FORM(TThingPage)
public:
    // The view, its list and the classes are all set here, so they are in place when the fixture
    // calls FormCreate. The view is a child of the page, which deletes it.
    TThingPage(const TInstanceRef& instance, const TRef<IBaseList>& list, TFactoryClassList classes)
        : TBaseListConfigPageForm(nullptr, instance, false) {
        auto* view = new TNameListView(this, instance);
        view->SetList(list);
        TreeView = view;
        AddClasses = std::move(classes);
    }
    TBaseListTreeView& View() { return *TreeView; }
};

class ListConfigPage : public ConfigFixture {
protected:
    void SetUp() override {
        // The base fixture goes first, since Inst() and the factory are used right after it.
        ConfigFixture::SetUp();
        list = New<TNamedList>(Inst());
        factory->RegisterClass(IConfigFormAdapter::IID, GetConfigFormFactoryClass<TThingForm>(), 0);
    }
    void TearDown() override {
        // The page goes before the list its view shows, and both go before the base fixture is
        // torn down.
        page.reset();
        list = nullptr;
        ConfigFixture::TearDown();
    }
    // A further call replaces the page, so references from earlier calls are no longer valid. The
    // list is kept: objects added through one page are still there for the next.
    TThingPage& Page(TFactoryClassList classes) {
        page = std::make_unique<TThingPage>(Inst(), TRef<IBaseList>(list.get()), std::move(classes));
        page->FormCreate();
        page->resize(400, 300);
        page->show();
        return *page;
    }
    template <class T> static TRef<IFactoryClass> ClassOf() { return GetFactoryClass(T::Class()); }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int32_t i = 0; i < list->GetCount(); ++i)
            names.push_back(NameOf(list->GetListItem(i)));
        return names;
    }
    void Fill(const std::vector<std::string>& names) {
        for (const auto& name : names)
            list->Add(TRef<IInterface>(New<TNamedObject>(Inst(), name).get()));
    }
    // The view follows the list through the event loop, so tests wait here before they select
    // rows. Only the counts are compared; a rename or an exchange of items would go unnoticed.
    bool Synced() {
        return ProcessEventsUntil([this] {
            return page->View().Model().Root()->children.size() ==
                   static_cast<size_t>(list->GetCount());
        });
    }
    // The row becomes the current one in either case and is selected only on request. NoUpdate
    // moves the focus without touching the selection, which gives a focused but unselected row.
    void Select(int row, bool selected) {
        auto* selection = page->View().selectionModel();
        const QModelIndex index = page->View().Model().index(row, 0, {});
        selection->clearSelection();
        selection->setCurrentIndex(index, selected ? QItemSelectionModel::Select |
                                                         QItemSelectionModel::Rows
                                                   : QItemSelectionModel::NoUpdate);
    }

    TRef<TNamedList> list;
    std::unique_ptr<TThingPage> page;
};

using TMenuEntries = std::vector<std::string>;

// A leading "+" marks an entry that opens a submenu, so a category cannot be mistaken for a class
// of the same name.
TMenuEntries Entries(QMenu& menu) {
    TMenuEntries entries;
    for (QAction* action : menu.actions())
        entries.push_back((action->menu() ? "+" : "") + action->text().toStdString());
    return entries;
}

TEST_F(ListConfigPage, AddChoiceFollowsTheClasses) {
    {
        TThingPage& none = Page({});
        EXPECT_FALSE(none.acAdd->isEnabled());
        EXPECT_FALSE(none.tbAdd->isEnabled());
    }
    {
        TThingPage& one = Page({ClassOf<TPlainThing>()});
        EXPECT_TRUE(one.acAdd->isEnabled());
        EXPECT_EQ(one.tbAdd->menu(), nullptr) << "a plain button";
        // The answer is queued before the click, because the click does not return until the modal
        // dialog has closed.
        OnModal([](QWidget& dialog) { ButtonNamed(dialog, "btnOk")->click(); });
        QTest::mouseClick(one.tbAdd, Qt::LeftButton);
        EXPECT_EQ(Names(), (TMenuEntries{"configured"}));
    }
    {
        TThingPage& several = Page({ClassOf<TRemoteThing>(), ClassOf<TLogThing>(),
                                    ClassOf<TPlainThing>(), ClassOf<TSecondRemoteThing>()});
        ASSERT_EQ(several.tbAdd->menu(), several.mnuAdd);
        // Entries follow the order in which a category or a class without one first appears.
        // TSecondRemoteThing comes last in the list of classes but joins the "Remote" submenu that
        // TRemoteThing opened.
        EXPECT_EQ(Entries(*several.mnuAdd), (TMenuEntries{"+Remote", "+Log", "Plain thing"}));
        QMenu* remote = several.mnuAdd->actions()[0]->menu();
        EXPECT_EQ(Entries(*remote), (TMenuEntries{"Remote thing", "Second remote thing"}));
        EXPECT_EQ(Entries(*several.mnuAdd->actions()[1]->menu()), (TMenuEntries{"Log thing"}));
        OnModal([](QWidget& dialog) { ButtonNamed(dialog, "btnOk")->click(); });
        remote->actions()[1]->trigger();
        // The first of the two is the thing added through the page with a single class, as the
        // list outlives the pages.
        ASSERT_EQ(list->GetCount(), 2);
        EXPECT_TRUE(SupportsIntf<TSecondRemoteThing>(list->GetListItem(1)));
    }
}

TEST_F(ListConfigPage, ACancelledNewObjectIsNotAddedAndOneWithoutFormIsAddedAtOnce) {
    TThingPage& page = Page({ClassOf<TPlainThing>()});
    OnModal([](QWidget& dialog) { ButtonNamed(dialog, "btnCancel")->click(); });
    page.acAdd->trigger();
    EXPECT_TRUE(Names().empty());
    // No answer is queued here, because no dialog is expected for an object without a form.
    page.AddItem(TRef<IInterface>(New<TFormlessThing>(Inst()).get()));
    EXPECT_EQ(Names(), (TMenuEntries{"formless"}));
}

TEST_F(ListConfigPage, RemoveAsksFirst) {
    Fill({"a", "b", "c"});
    TThingPage& page = Page({});
    ASSERT_TRUE(Synced());
    Select(1, true);
    // Both ways of declining must leave the list as it was. The unary plus turns each lambda into
    // a plain function pointer; without it the two would have different types and could not share
    // one initializer list.
    for (auto answer : {+[](QWidget& d) { d.findChild<QPushButton*>("Button1")->click(); },
                        +[](QWidget& d) { d.close(); }}) {
        OnModal(answer);
        page.acRemove->trigger();
        EXPECT_EQ(Names(), (TMenuEntries{"a", "b", "c"}));
    }
    // Button0 confirms, and only the selected row 1, "b", goes.
    OnModal([](QWidget& d) { d.findChild<QPushButton*>("Button0")->click(); });
    page.acRemove->trigger();
    EXPECT_EQ(Names(), (TMenuEntries{"a", "c"}));
}

TEST_F(ListConfigPage, ConfigureNeedsAFocusedSelectedRow) {
    TThingPage& page = Page({});
    EXPECT_FALSE(page.acConfigure->isEnabled());
    EXPECT_FALSE(page.acRemove->isEnabled());
    list->Add(TRef<IInterface>(New<TPlainThing>(Inst()).get()));
    ASSERT_TRUE(Synced());
    // The focus alone enables the action, but triggering it must not open a dialog.
    Select(0, false); // focused, not selected
    EXPECT_TRUE(page.acConfigure->isEnabled());
    bool opened = false;
    // Presses OK on a dialog that is open by the time the event loop runs next.
    auto okWhenOpen = [&opened] {
        WhenIdle([&opened] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                opened = true;
                ButtonNamed(*dialog, "btnOk")->click();
            }
        });
    };
    okWhenOpen();
    page.acConfigure->trigger();
    // No modal loop has run, so the queued check is still pending. Running it here makes the next
    // expectation meaningful and keeps it from answering the second dialog below.
    QApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_EQ(Names(), (TMenuEntries{"plain"}));
    Select(0, true);
    okWhenOpen();
    page.acConfigure->trigger();
    EXPECT_TRUE(opened);
    EXPECT_EQ(Names(), (TMenuEntries{"configured"}));
}

} // namespace
} // namespace kestrova::test
