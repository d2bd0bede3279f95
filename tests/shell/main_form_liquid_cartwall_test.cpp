// The main window's "TEMP": the free-layout cart wall window made on first use with the item of
// the cart wall's first pad as a tile, shown and hidden by every "TEMP", and nothing without the
// free-layout cart wall module.

#include "audio/audio_registration.h"
#include "core/contracts/liquid_cartwall.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/contracts/remote_controller.h"
#include "core/core_registration.h"
#include "core/module_lookup.h"
#include "main_form_fixture.h"
#include "playlist/playlist_registration.h"
#include "shell/shell_registration.h"
#include "window/liquid_cartwall_form.h"

namespace kestrova::test {
namespace {

class MainFormLiquidCartwallTest : public MainWindowFixture {
protected:
    void Temp() { instance->GetRemoteController()->ExecuteCommand("TEMP"); }

    // Puts an item titled title on the first cart pad and waits until it is loaded.
    TRef<IPlaylistItem> LoadFirstPad(TAutoMainForm& form, const std::string& title) {
        TRef<ISilencePlaylistItem> item = instance->GetFactory()->CreateSilencePlaylistItem();
        item->SetTitle(title);
        item->SetDuration(30);
        ICartPlayerControl& pad = form.Engine().GetCartwallControl()->GetPlayer(0);
        pad.GetStack()->Add(IBaseList::TItem(item.get()));
        EXPECT_TRUE(ProcessEventsUntil([&] { return pad.GetItem() != nullptr; }));
        return pad.GetItem();
    }
    static TRef<ILiquidCartwallPageList> LiquidPages(TAutoMainForm& form) {
        return Supports<ILiquidCartwallModule>(
                   FindModule(form.Instance(), ILiquidCartwallModule::IID, true))
            ->GetPages();
    }
    bool ViewShowing(TAutoMainForm& form, bool showing) {
        return ProcessEventsUntil(
            [&] { return form.LiquidCartwall() && form.LiquidCartwall()->isVisible() == showing; });
    }
};

TEST_F(MainFormLiquidCartwallTest, TheFirstTempMakesATileOfTheFirstPadsItemAndEachTempToggles) {
    Playlists(1, 1);
    Config("Kestrova", "[Cartwall]\nPlayerCountX=3\nPlayerCountY=1");
    RunMainWindow([this](TAutoMainForm& form) {
        TRef<IPlaylistItem> loaded = LoadFirstPad(form, "X");
        ASSERT_TRUE(loaded);
        EXPECT_FALSE(form.LiquidCartwall());
        Temp();
        ASSERT_TRUE(ViewShowing(form, true));
        TRef<ILiquidCartwallPageList> pages = LiquidPages(form);
        ASSERT_EQ(pages->GetCount(), 1);
        EXPECT_EQ(pages->GetPage(0)->GetName(), "Page 1");
        TRef<ILiquidCartwallItemList> tiles = pages->GetPage(0)->GetItems();
        ASSERT_EQ(tiles->GetCount(), 1);
        TRef<IPlaylistItem> held = tiles->GetItem(0)->GetPlaylistItem();
        EXPECT_EQ(held->GetTitle(), "X");
        EXPECT_NE(held.get(), loaded.get()) << "the tile holds a clone";
        EXPECT_TRUE(ProcessEventsUntil([&] { return form.LiquidCartwall()->ItemInfoCount() == 1; }));

        Temp();
        EXPECT_TRUE(ViewShowing(form, false));
        Temp();
        EXPECT_TRUE(ViewShowing(form, true));
        EXPECT_EQ(tiles->GetCount(), 1) << "only the first TEMP adds a tile";
    });
}

TEST_F(MainFormLiquidCartwallTest, WithAnEmptyFirstPadTheViewOpensWithoutATile) {
    Playlists(1, 1);
    RunMainWindow([this](TAutoMainForm& form) {
        Temp();
        ASSERT_TRUE(ViewShowing(form, true));
        TRef<ILiquidCartwallPageList> pages = LiquidPages(form);
        ASSERT_EQ(pages->GetCount(), 1);
        EXPECT_EQ(pages->GetPage(0)->GetItems()->GetCount(), 0);
        EXPECT_EQ(form.LiquidCartwall()->ItemInfoCount(), 0);
    });
}

TEST_F(MainFormLiquidCartwallTest, WithoutTheModuleTempDoesNothing) {
    Playlists(1, 1);
    // The program's libraries, but a catalogue of every module except the playout library's.
    TModuleCatalogue everything;
    RegisterProgramLibraries(everything);
    RegisterCoreModules(catalogue);
    RegisterPlaylistModules(catalogue);
    RegisterAudioModules(catalogue);
    RegisterShellModules(catalogue);
    ASSERT_FALSE(catalogue.Knows("TLiquidCartwallModule"));
    StartInstance(false);
    RunMainWindow([this](TAutoMainForm& form) {
        LoadFirstPad(form, "X");
        Temp();
        // A command the window carries out after TEMP: once its report is there, TEMP was seen.
        instance->GetRemoteController()->ExecuteCommand("BUGREPORT");
        EXPECT_TRUE(ProcessEventsUntil([&] { return LogHolds("Bug report saved as " + Root() + "bugreport.txt"); }));
        Settle();
        EXPECT_FALSE(form.LiquidCartwall());
        EXPECT_FALSE(FindModule(form.Instance(), ILiquidCartwallModule::IID, false));
    });
}

} // namespace
} // namespace kestrova::test
