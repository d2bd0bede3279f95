// The pages of the region container and live feed items and the regions configuration page on
// real widgets, and where the modules register them once the GUI library made them known.

#include "config_fixture.h"
#include "persistent_view_fixture.h"

#include "core/audio_device_list.h"
#include "core/instance_settings.h"
#include "core/strings_adapter.h"
#include "gui/gui_registration.h"
#include "gui/itempages/live_feed_page.h"
#include "gui/itempages/region_container_page.h"
#include "gui/itempages/regions_config_page.h"
#include "gui/views/text_playlist_tree_view.h"
#include "playlist/live_feed_module.h"
#include "playlist/live_feed_playlist_item.h"
#include "playlist/region_container_playlist_item.h"
#include "playlist/regions_module.h"
#include "support/fake_record_device.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>

namespace kestrova::test {
namespace {

using TTexts = std::vector<std::string>;

// Region 0 is the common one, so North has content index 1 and South has index 2.
class RegionPages : public PersistentViewFixture {
protected:
    void SetUp() override {
        PersistentViewFixture::SetUp();
        TRef<IStrings> regions = TStringsAdapter::Create();
        for (const char* name : {"Common", "North", "South"})
            regions->Add(name);
        instance->SetRegions(regions);
        container = New<TRegionContainerPlaylistItem>(Inst());
    }
    // The page goes before the container it is attached to, and both go before the base fixture
    // takes down the instance they were created with.
    void TearDown() override {
        page.reset();
        container = nullptr;
        PersistentViewFixture::TearDown();
    }
    // Builds a page, shows it and attaches the container. Each call replaces the page before it,
    // so a reference returned earlier is invalid after the next call.
    TRegionContainerEditPlaylistItemPageForm& Page() {
        TBaseEditPlaylistItemPageAdapter<TRegionContainerEditPlaylistItemPageForm> adapter;
        page.reset(static_cast<TRegionContainerEditPlaylistItemPageForm*>(
            adapter.CreateForm(nullptr, Inst())));
        page->resize(500, 400);
        page->show();
        page->AttachItem(TRef<IPlaylistItem>(static_cast<IPlaylistItem*>(container.get())), nullptr);
        return *page;
    }

    // Region contents take cueable items only.
    TRef<IPlaylist> Silences(const TTexts& titles) {
        TRef<IPlaylist> playlist = factory->CreatePlaylist();
        for (const std::string& title : titles) {
            TRef<ISilencePlaylistItem> item = factory->CreateSilencePlaylistItem();
            item->SetTitle(title);
            playlist->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(item.get())));
        }
        return playlist;
    }

    TRef<TRegionContainerPlaylistItem> container;
    std::unique_ptr<TRegionContainerEditPlaylistItemPageForm> page;
};

TEST_F(RegionPages, ATabPerRegionShowsThatRegionsContent) {
    container->GetContent(1)->InsertList(0, AsList(Silences({"North news"})), false);
    auto& page = Page();
    // Three names give two tabs, because the common region has none. Tab n therefore stands for
    // region n + 1.
    ASSERT_EQ(page.tcRegionContainer->count(), 2);
    EXPECT_EQ(page.tcRegionContainer->tabText(1), "South");
    // Both sides are converted to IBaseList before the addresses are compared. Pointers to
    // different bases of one object can differ, so comparing the raw interface pointers could fail
    // for the same playlist.
    EXPECT_EQ(static_cast<void*>(page.View()->List().get()),
              static_cast<void*>(static_cast<IBaseList*>(container->GetContent(1).get())));
    // South has no content yet. The same check at the end turns true once the jingle has been
    // dropped.
    EXPECT_FALSE(container->HasContent(2));
    page.tcRegionContainer->setCurrentIndex(1);
    TRef<IPlaylist> south = container->GetContent(2);
    EXPECT_EQ(static_cast<void*>(page.View()->List().get()),
              static_cast<void*>(static_cast<IBaseList*>(south.get())));

    TTitleListView& source = ShowView(AsList(Silences({"Jingle"})));
    // The rows must match the list before one of them can be selected and dragged.
    ASSERT_TRUE(Synced(source));
    SelectRows(source, {0}, 0);
    auto data = DragData(source);
    // The target list is empty and offers no row to aim at, so the point is asked for with row -1.
    ASSERT_TRUE(Drop(*page.View(), *data, RowPoint(*page.View(), -1, TSpot::On)));
    EXPECT_EQ(Titles(*south), (TTexts{"Jingle"}));
    EXPECT_TRUE(container->HasContent(2));
}

TEST_F(RegionPages, TheViewHidesTimeAndTheAutoFillMethodIsSaved) {
    // The method is set before the page is attached, since the page reads it from the item then.
    // Silence is entry 1 of the box and None is entry 0.
    container->SetAutoFillMethod(afmSilence);
    auto& page = Page();
    QHeaderView* header = page.View()->header();
    EXPECT_TRUE(header->isSectionHidden(TTextPlaylistTreeView::colTime));
    EXPECT_EQ(header->sectionSize(TTextPlaylistTreeView::colNumber), 30);
    ASSERT_EQ(page.cbAutoFillMethod->count(), 2);
    EXPECT_EQ(page.cbAutoFillMethod->itemText(0), "None");
    EXPECT_EQ(page.cbAutoFillMethod->currentIndex(), 1);
    page.cbAutoFillMethod->setCurrentIndex(0);
    page.StoreItem();
    EXPECT_EQ(container->GetAutoFillMethod(), afmNone);
    page.DetachItem();
    // A detached page must let go of the list too, or its view would go on showing the container's
    // playlist.
    EXPECT_FALSE(page.View()->List());
}

TEST_F(RegionPages, RegionNamesAreStoredWithoutGaps) {
    TRegionsConfigPageForm form(nullptr, Inst(), false);
    form.FormCreate();
    // "Common" does not appear among the names to edit, so the first line belongs to region 1.
    EXPECT_EQ(form.memRegions->toPlainText(), "North\nSouth");
    EXPECT_EQ(TRegionsConfigPageForm::GetPagePath(), "Regionalization");
    // The text splits into North, an empty line, East and empty lines at the end. The gap in the
    // middle is filled with "Region 2" so that East stays region 3, while the empty end is
    // dropped.
    form.memRegions->setPlainText("North\n\nEast\n\n");
    form.SaveConfig();
    EXPECT_EQ(config->ReadString(ccMain, "Regions", "Item1", ""), "North");
    EXPECT_EQ(config->ReadString(ccMain, "Regions", "Item2", ""), "Region 2");
    EXPECT_EQ(config->ReadString(ccMain, "Regions", "Item3", ""), "East");
    // ReadString returns its default for a missing key, so "none" coming back means that Item4 was
    // not written.
    EXPECT_FALSE(config->SectionExists(ccMain, "Regions") &&
                 config->ReadString(ccMain, "Regions", "Item4", "none") != "none");
    EXPECT_EQ(ReadRegionNames(*config, ccMain, "Regions"), (TTexts{"North", "Region 2", "East"}));
    // B in fifth place is the last name that is not blank, so the two entries after it go. The
    // blank ones before it are named by their place counted from one: 1, 3 and 4. A single space
    // counts as blank.
    EXPECT_EQ(RegionNamesToStore({"", "A", " ", "", "B", "", " "}),
              (TTexts{"Region 1", "A", "Region 3", "Region 4", "B"}));
    // With no real name at all nothing is stored, rather than a row of made-up names.
    EXPECT_TRUE(RegionNamesToStore({"", ""}).empty());
}

class LiveFeedPage : public ConfigFixture {
protected:
    // The devices are handed to the instance before the page is created, because the page lists
    // them from the start, even before an item is attached.
    void SetUp() override {
        ConfigFixture::SetUp();
        devices = New<TRecordDeviceList>(Inst());
        for (const char* id : {"A", "B"})
            devices->Add(TRef<IInterface>(MakeRef<TFakeRecordDevice>(id).get()));
        instance->SetRecordDevices(TRef<IRecordDeviceList>(devices.get()));
        item = New<TFiniteLiveFeedPlaylistItem>(Inst());
        TBaseEditPlaylistItemPageAdapter<TLiveFeedEditPlaylistItemPageForm> adapter;
        page.reset(static_cast<TLiveFeedEditPlaylistItemPageForm*>(adapter.CreateForm(nullptr, Inst())));
    }
    // The page is released before the item it may be attached to, and the device list before the
    // base fixture ends.
    void TearDown() override {
        page.reset();
        item = nullptr;
        devices = nullptr;
        ConfigFixture::TearDown();
    }
    void Attach() {
        page->AttachItem(TRef<IPlaylistItem>(static_cast<IPlaylistItem*>(item.get())), nullptr);
    }
    TTexts Entries() {
        TTexts entries;
        for (int i = 0; i < page->cbRecordDevice->count(); ++i)
            entries.push_back(page->cbRecordDevice->itemText(i).toStdString());
        return entries;
    }

    TRef<TRecordDeviceList> devices;
    TRef<TFiniteLiveFeedPlaylistItem> item;
    std::unique_ptr<TLiveFeedEditPlaylistItemPageForm> page;
};

TEST_F(LiveFeedPage, DevicesAndDelayAreShownAndSaved) {
    // Entry 0 stands for no device, so a device of the list is found one place further down: A at
    // 1 and B at 2.
    EXPECT_EQ(Entries(), (TTexts{"No recording", "Input A", "Input B"}));
    item->SetRecordDevice("B");
    // The delay is shown with at most three decimals and without trailing zeros, so 1.0006 becomes
    // 1.001 and 2.0 becomes 2. Zero shows as an empty field. Attach runs in each round because the
    // page takes its values from the item there.
    for (auto [delay, text] : {std::pair{1.25, "1.25"}, {2.0, "2"}, {0.0, ""}, {1.0006, "1.001"}}) {
        item->SetDelay(delay);
        Attach();
        EXPECT_EQ(page->edDelay->text().toStdString(), text) << delay;
    }
    EXPECT_EQ(page->cbRecordDevice->currentIndex(), 2);
    // Text that is no number is stored as 0, and a comma is taken as a decimal point as well.
    for (auto [text, delay] : {std::pair{"abc", 0.0}, {"1,5", 1.5}, {"0.75", 0.75}}) {
        page->edDelay->setText(text);
        page->StoreItem();
        EXPECT_DOUBLE_EQ(item->GetDelay(), delay) << text;
    }
    page->cbRecordDevice->setCurrentIndex(1);
    page->StoreItem();
    EXPECT_EQ(item->GetRecordDevice(), "A");
    page->cbRecordDevice->setCurrentIndex(0);
    page->StoreItem();
    // Choosing "No recording" clears the ID and does not store the caption.
    EXPECT_EQ(item->GetRecordDevice(), "");
}

TEST_F(LiveFeedPage, ADeviceMissingHereKeepsItsID) {
    item->SetRecordDevice("Studio 2");
    Attach();
    // The unknown device gets an entry of its own at the end. Without it the box could not show
    // the stored ID, and storing the page would lose it.
    EXPECT_EQ(Entries(), (TTexts{"No recording", "Input A", "Input B", "Studio 2 (not available)"}));
    EXPECT_EQ(page->cbRecordDevice->currentIndex(), 3);
    page->StoreItem();
    // The bare ID comes back, without the "(not available)" of the caption.
    EXPECT_EQ(item->GetRecordDevice(), "Studio 2");
    // Another item: the extra entry goes.
    item->SetRecordDevice("A");
    Attach();
    EXPECT_EQ(Entries().size(), 3u);
    EXPECT_EQ(page->cbRecordDevice->currentIndex(), 1);
}

class PageRegistration : public ConfigFixture {};

TEST_F(PageRegistration, TheModulesRegisterTheGuiPagesAtTheirPlaces) {
    // Both libraries are registered before the modules start, since the modules can add only pages
    // that have been made known.
    RegisterPlaylistLibrary();
    RegisterGuiLibrary();
    // A factory of its own keeps the lists below down to what the two modules register.
    TFactory own(*instance);
    instance->SetFactory(&own);
    New<TRegionsModule>(Inst())->Initialize();
    New<TLiveFeedModule>(Inst())->Initialize();
    // The instance holds a plain pointer to the local factory, so the fixture's factory is put
    // back before the local one goes out of scope. This stands ahead of the first ASSERT, which
    // could leave the test early.
    instance->SetFactory(factory.get());
    // The names come in the order in which the factory lists the classes, and the comparisons
    // below depend on that order.
    auto names = [&](const TGUID& category) {
        TTexts result;
        for (const auto& c : own.GetClasses(category))
            result.push_back(c->GetClassDescription());
        return result;
    };
    EXPECT_EQ(names(IPlaylistItem::IID),
              (TTexts{"Region Container", "Live Feed", "Live Feed (infinite)"}));
    EXPECT_EQ(names(IConfigPageAdapter::IID), (TTexts{"TRegionsConfigPageForm"}));
    EXPECT_EQ(names(IEditPlaylistItemPageClass::IID), (TTexts{"Region Content", "Live Feed"}));
    TFactoryClassList pages = own.GetClasses(IEditPlaylistItemPageClass::IID);
    ASSERT_EQ(pages.size(), 2u);
    auto regionPage = Supports<IEditPlaylistItemPageClass>(pages[0]);
    ASSERT_TRUE(regionPage);
    EXPECT_EQ(regionPage->GetPageOrder(), 1);
    EXPECT_EQ(Supports<IEditPlaylistItemPageClass>(pages[1])->GetPageOrder(), 2);
    auto configPage = Supports<IConfigPageAdapter>(own.GetClasses(IConfigPageAdapter::IID)[0]);
    EXPECT_EQ(configPage->GetPagePath(), "Regionalization");
}

} // namespace
} // namespace kestrova::test
