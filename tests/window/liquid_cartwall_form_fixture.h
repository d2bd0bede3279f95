#pragma once
// The free-layout cart wall window's world: the cart panels' world (a real 3 x 2 cart wall on the
// test devices and the manual clock, whose "Cartwall" output is "TEST:2" here) with a real file
// manager, the instance's module list holding the free-layout cart wall module, and the window
// over it as a real window on the offscreen platform, its tile panel of a size the test gives.

#include "cart_panel_fixture.h"

#include "core/files/file_manager.h"
#include "core/module_list.h"
#include "gui/views/drag_data_provider.h"
#include "playlist/file_playlist_item.h"
#include "playout/liquid_cartwall/liquid_cartwall_module.h"
#include "playout/liquid_cartwall/liquid_cartwall_player.h"
#include "window/liquid_cart_player_form.h"
#include "window/liquid_cartwall_form.h"

#include <QMimeData>
#include <QTabBar>

#include <memory>

namespace kestrova::test {

// A view of this program whose drag is a playlist.
class TLiquidTestDragProvider : public IDragDataProvider {
public:
    explicit TLiquidTestDragProvider(TRef<IPlaylist> list) : m_list(std::move(list)) {}
    bool SupportsDragData(const TGUID& iid) override { return iid == IPlaylist::IID; }
    TRef<IInterface> GetDragData(const TGUID&) override { return TRef<IInterface>(m_list.get()); }
    int32_t GetDragDataLevel(const TRef<IInterface>&) override { return -1; }

private:
    TRef<IPlaylist> m_list;
};

class LiquidCartwallFormFixture : public CartPanelFixture {
protected:
    void SetUp() override {
        CartPanelFixture::SetUp();
        RegisterLiquidCartwallInterfaces();
        MakeCartWorld();
        deviceConfig->SetSingleAssignment(adtPlayback, "Cartwall", "TEST:2");
        fileManager = New<TFileManager>(Inst());
        fileManager->SetEnabled(true);
        instance->SetFileManager(TRef<IFileManager>(fileManager.get()));
    }
    void TearDown() override {
        if (form) {
            SettleLiquid();
            form.reset();
        }
        if (module) {
            clock.WaitUntilSettled();
            module->Finalize();
            module = nullptr;
        }
        clock.WaitUntilSettled();
        fileManager = nullptr;
        CartPanelFixture::TearDown();
    }

    // The module, listed in the instance's modules and initialized as the instance does.
    TLiquidCartwallModule& StartLiquidModule() {
        instance->SetModules(TRef<IModuleList>(MakeRef<TModuleList>().get()));
        module = New<TLiquidCartwallModule>(Inst());
        instance->AddModule(TRef<IModule>(static_cast<IModule*>(module.get())));
        return *module;
    }
    TRef<ILiquidCartwallPageList> Pages() { return module->GetPages(); }

    // The window, shown, with a tile panel of width x height pixels.
    TLiquidCartwallForm& MakeLiquidForm(int width = 500, int height = 400) {
        if (!module)
            StartLiquidModule();
        clock.WaitUntilSettled();
        form.reset(TLiquidCartwallForm::Create(nullptr, Inst()));
        form->ItemsPanel()->setFixedSize(width, height);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        SettleLiquid();
        return *form;
    }

    // Delivers what the window's and its tiles' queues hold, as the event loop would.
    void SettleLiquid() {
        for (int round = 0; round < 4; ++round) {
            clock.WaitUntilSettled();
            QCoreApplication::processEvents();
            if (auto* queue = dynamic_cast<TVCLMessageQueue*>(form->MessageQueue()))
                while (queue->DeliverOne() > 0) {
                }
            for (int i = 0; i < form->ItemInfoCount(); ++i)
                if (auto* queue = dynamic_cast<TVCLMessageQueue*>(form->ItemInfo(i).Player()->MessageQueue()))
                    while (queue->DeliverOne() > 0) {
                    }
        }
        QCoreApplication::processEvents();
    }

    // A page with tiles of the given titles, each at its bounds in page units.
    TRef<ILiquidCartwallPage> LiquidPage(const std::string& name,
                                         const std::vector<std::pair<std::string, QRect>>& tiles) {
        TRef<ILiquidCartwallPage> page = Pages()->AddPage(name);
        for (const auto& [title, bounds] : tiles) {
            TRef<ILiquidCartwallItem> tile = page->GetItems()->AddItemFor(Cart(title));
            SetTileBounds(*tile, bounds);
        }
        return page;
    }
    static void SetTileBounds(ILiquidCartwallItem& tile, const QRect& bounds) {
        TUpdateBracket<ILiquidCartwallItem> bracket(&tile);
        tile.SetLeft(bounds.x());
        tile.SetTop(bounds.y());
        tile.SetWidth(bounds.width());
        tile.SetHeight(bounds.height());
    }
    static QRect TileBounds(ILiquidCartwallItem& tile) {
        return QRect(tile.GetLeft(), tile.GetTop(), tile.GetWidth(), tile.GetHeight());
    }
    std::vector<std::string> TabTexts() {
        std::vector<std::string> texts;
        for (int i = 0; i < form->Tabs()->count(); ++i) texts.push_back(form->Tabs()->tabText(i).toStdString());
        return texts;
    }
    std::vector<TLiquidCartPlayerForm*> TileWidgets() {
        std::vector<TLiquidCartPlayerForm*> widgets;
        for (int i = 0; i < form->ItemInfoCount(); ++i) widgets.push_back(form->ItemInfo(i).Player());
        return widgets;
    }
    // A file item of seconds, titled as given.
    TRef<IPlaylistItem> FileCart(const std::string& title, const std::string& fileName, TTimeValue seconds = 3) {
        auto item = New<TFilePlaylistItem>(Inst());
        item->SetFilename(fileName);
        item->SetTitle(title);
        item->SetDuration(seconds);
        return TRef<IPlaylistItem>(static_cast<IFilePlaylistItem*>(item.get()));
    }

    std::unique_ptr<TLiquidCartwallForm> form;
    TRef<TLiquidCartwallModule> module;
    TRef<TFileManager> fileManager;
};

} // namespace kestrova::test
