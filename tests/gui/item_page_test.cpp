// The item page base and the protocol of the properties dialog on real widgets: page order,
// pages that do not apply, item changes, the preview source control.

#include "config_fixture.h"

#include "gui/itempages/item_page_set.h"

#include <QTabWidget>

namespace kestrova::test {
namespace {

// One log for all page classes, so it also shows the order of calls between pages.
std::vector<std::string> g_log;

// A page of the given order that writes down what the dialog asks of it; Applies says whether
// its class supports items.
template <int Order, char Tag, bool Applies = true>
class TLogPage : public TBaseEditPlaylistItemPageForm {
    KESTROVA_FORM(TLogPage)
public:
    using TBaseEditPlaylistItemPageForm::TBaseEditPlaylistItemPageForm;
    static std::string GetClassID() { return std::string(1, Tag); }
    static std::string GetClassDescription() { return std::string("Page ") + Tag; }
    static int32_t GetPageOrder() { return Order; }
    // A null item is refused even by a page whose Applies is true.
    static bool SupportsItem(const TRef<IInterface>& item, const TRef<IInterface>&) {
        return Applies && item;
    }
    void LoadItem() override { Log("Load"); }
    void SaveItem() override { Log("Save"); }
    void ClearItem() override { Log("Clear"); }
    void SourceControlReleased() override { Log("Released"); }
    void ItemChanged(int32_t changes) override { Log("Changed " + std::to_string(changes)); }

private:
    // Puts the tag in front: LoadItem of page 'G' writes "G Load", and ItemChanged(4) of page 'N'
    // writes "N Changed 4".
    static void Log(const std::string& what) { g_log.push_back(std::string(1, Tag) + " " + what); }
};

class ItemPages : public ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        g_log.clear();
    }
    void TearDown() override {
        // The set was built on the tab widget, so it goes before the widget does.
        pages.reset();
        tabs.reset();
        ConfigFixture::TearDown();
    }
    template <class T> void Register() {
        factory->RegisterClass(IEditPlaylistItemPageClass::IID, GetItemPageFactoryClass<T>(), 0);
    }
    // Makes the pages from the classes registered so far, so the Register calls of a test come
    // first. The set belongs to the fixture, and the reference is good until TearDown.
    TItemPageSet& Pages() {
        tabs = std::make_unique<QTabWidget>();
        pages = std::make_unique<TItemPageSet>(tabs.get(), Inst());
        pages->CreatePages();
        tabs->show();
        return *pages;
    }
    static std::vector<std::string> IDs(const std::vector<TRef<IEditPlaylistItemPageClass>>& classes) {
        std::vector<std::string> ids;
        for (const auto& c : classes)
            ids.push_back(c->GetClassID());
        return ids;
    }

    std::unique_ptr<QTabWidget> tabs;
    std::unique_ptr<TItemPageSet> pages;
};

using TTexts = std::vector<std::string>;

// Order 0 puts B first and order 2 puts C last. A and D share order 1, and D stands ahead because
// it was registered later.
TEST_F(ItemPages, EqualOrdersStandInReverseFactoryOrder) {
    Register<TLogPage<1, 'A'>>();
    Register<TLogPage<0, 'B'>>();
    Register<TLogPage<2, 'C'>>();
    Register<TLogPage<1, 'D'>>();
    EXPECT_EQ(IDs(OrderedItemPageClasses(Inst())), (TTexts{"B", "D", "A", "C"}));
    TItemPageSet& set = Pages();
    ASSERT_EQ(set.Count(), 4u);
    EXPECT_EQ(tabs->tabText(0), "Page B");
    EXPECT_EQ(tabs->tabText(3), "Page C");
}

// G supports the item and is loaded; N refuses it and is cleared instead. N keeps its place in the
// set, so tab 1 exists but is hidden, and its page holds no item.
TEST_F(ItemPages, APageThatDoesNotApplyIsDetachedHiddenAndNotStored) {
    Register<TLogPage<0, 'G'>>();
    Register<TLogPage<1, 'N', false>>();
    TItemPageSet& set = Pages();
    TRef<IPlaylist> playlist = Playlist({"Song"});
    TRef<IPlaylistItem> source = playlist->GetItem(0);
    // The source and the working copy are two different items, so the check of Item() below can
    // tell which of them the page was given.
    TRef<IPlaylistItem> working = Playlist({"Copy"})->GetItem(0);
    set.Attach(TRef<IInterface>(source.get()), nullptr, working, nullptr);
    EXPECT_EQ(g_log, (TTexts{"G Load", "N Clear"}));
    EXPECT_TRUE(tabs->isTabVisible(0));
    EXPECT_FALSE(tabs->isTabVisible(1));
    EXPECT_EQ(set.Page(0)->Item(), working);
    EXPECT_FALSE(set.Page(1)->Item());
    // Drops the entries made by Attach, so that what follows comes from Store alone.
    g_log.clear();
    set.Store();
    EXPECT_EQ(g_log, (TTexts{"G Save"}));
}

// N does not apply to the item and has none attached, yet it is told of the change as well.
TEST_F(ItemPages, ChangesOfTheWorkingItemReachEveryPage) {
    Register<TLogPage<0, 'G'>>();
    Register<TLogPage<1, 'N', false>>();
    TItemPageSet& set = Pages();
    TRef<IPlaylistItem> working = Playlist({"Copy"})->GetItem(0);
    set.Attach(TRef<IInterface>(working.get()), nullptr, working, nullptr);
    g_log.clear();
    // The fixture's own queue hears the same message as the pages. The flags are taken from there,
    // so the test does not depend on a certain number.
    Observe(working.get());
    working->SetTitle("Renamed");
    // Two entries are awaited, one for each page.
    ASSERT_TRUE(ProcessEventsUntil([] { return g_log.size() == 2; }));
    // The recorder is fed by another queue than the pages, so its message is waited for
    // separately.
    ASSERT_TRUE(recorder.WaitFor(1));
    const TReceived heard = recorder.Received().front();
    ASSERT_EQ(heard.type, "PLAYLISTITEM_CHANGE");
    const std::string changes = std::to_string(heard.data.at(0).AsInt64());
    EXPECT_NE(changes, "0");
    EXPECT_EQ(g_log, (TTexts{"G Changed " + changes, "N Changed " + changes}));
}

TEST_F(ItemPages, ThePreviewSourceControlIsSharedAndReleased) {
    Register<TLogPage<0, 'G'>>();
    // A page outside a dialog has no way to get the preview player.
    TBaseEditPlaylistItemPageAdapter<TLogPage<0, 'G'>> adapter;
    // Made by the adapter alone, without a page set, so nobody has given it a handler for the
    // request.
    std::unique_ptr<TBaseInstanceForm> lone(adapter.CreateForm(nullptr, Inst()));
    try {
        static_cast<TBaseEditPlaylistItemPageForm&>(*lone).WantSourceControl();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "WantSourceControl not set");
    }
    TItemPageSet& set = Pages();
    TBaseEditPlaylistItemPageForm& page = *set.Page(0);
    // Any object will do as the control, since the test only compares references.
    TRef<IInterface> control(New<TSettingsObject>(Inst()).get());
    // The handler returns nothing; it puts the control into the set, and the page's
    // WantSourceControl then answers with what was put there.
    set.OnWantSourceControl = [&](TBaseEditPlaylistItemPageForm*) { set.SetSourceControl(control); };
    EXPECT_EQ(page.WantSourceControl(), control);
    EXPECT_EQ(page.SourceControl(), control);
    // Null takes the control back from the page and tells it so. Handing the control out wrote
    // nothing to the log, so "G Released" is the single entry.
    set.SetSourceControl(nullptr);
    EXPECT_FALSE(page.SourceControl());
    EXPECT_EQ(g_log, (TTexts{"G Released"}));
    // The handler refers to the local control, while the set lives on until TearDown, so it is
    // removed before the test ends.
    set.OnWantSourceControl = nullptr;
    control = nullptr;
}

} // namespace
} // namespace kestrova::test
