#pragma once
// The cart panels' world: a real cart wall (3 x 2 pads unless the settings say otherwise) of
// silence items on the test device and the manual clock, with panels of its pads as real
// windows on the offscreen platform. After each clock step the panels' and stack editors'
// queues are emptied in the GUI thread, as the event loop would.

#include "core/vcl_message_queue.h"
#include "playout/cart_wall_fixture.h"
#include "window/cart_player_form.h"
#include "window/edit_cart_stack_form.h"

#include <QApplication>
#include <QTest>

#include <memory>
#include <vector>

namespace kestrova::test {

class CartPanelFixture : public CartWallFixture {
protected:
    void TearDown() override {
        cartPanels.clear();
        CartWallFixture::TearDown();
    }

    void WriteCartSkin(const std::string& text) { WriteBytes(folder.Path() + "/skin.ini", text); }

    // A wall of 3 x 2 pads, then the settings.
    TCartWallControl& MakeCartWorld(const std::string& settings = "") {
        instance->SetRootFolder(folder.Path() + "/");
        return MakeWall("[Cartwall]\nPlayerCountX=3\nPlayerCountY=2\n" + settings);
    }

    TCartPlayerForm& CartPanel(int32_t pad, int width = 250) {
        auto* form = RunFormCreate(
            new TCartPlayerForm(nullptr, Inst(), Pad(pad), wall->GetPlayerCount()));
        cartPanels.emplace_back(form);
        form->UpdateTimer().stop(); // the tests tick on the manual clock
        form->resize(width, CalcPlayerFormHeight(*form));
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
        SettleCartPanels();
        return *form;
    }

    void SettleCartPanels() {
        for (int round = 0; round < 3; ++round) {
            clock.WaitUntilSettled();
            QCoreApplication::processEvents();
            for (auto& panel : cartPanels) {
                if (auto* queue = dynamic_cast<TVCLMessageQueue*>(panel->MessageQueue()))
                    while (queue->DeliverOne() > 0) {
                    }
                if (TEditCartStackForm* editor = panel->StackEditor())
                    editor->View().DeliverPendingMessages();
            }
        }
        QCoreApplication::processEvents();
    }

    // A temporary playlist of silence items titled as given.
    TRef<IPlaylist> CartList(const std::vector<std::string>& titles) {
        TRef<IPlaylist> list = Inst()->GetFactory()->CreateTemporaryPlaylist();
        for (const auto& title : titles) list->Add(IBaseList::TItem(Cart(title).get()));
        return list;
    }

    std::vector<std::unique_ptr<TCartPlayerForm>> cartPanels;
};

} // namespace kestrova::test
