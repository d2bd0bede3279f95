#pragma once
// The cart wall window's world: the cart panels' world (a real 3 x 2 cart wall on the test device
// and the manual clock) with the window over it as a real window on the offscreen platform, cart
// set files written by the real wall, and a catch-all queue of the dispatcher that records the
// window's "CARTWALL_SHOW" and "CARTWALL_HIDE".

#include "cart_panel_fixture.h"

#include "core/message_queue.h"
#include "window/cart_set_file.h"
#include "window/cart_wall_form.h"

#include <filesystem>
#include <mutex>

namespace kestrova::test {

class CartWallFormFixture : public CartPanelFixture {
protected:
    void SetUp() override {
        CartPanelFixture::SetUp();
        visibilityQueue = std::make_unique<TDefaultMessageQueue>(Inst(), nullptr);
        visibilityQueue->SetCatchAll(true);
        visibilityQueue->SetOnMessage([this](const TMessageRef& m) {
            const std::string type = m->GetMessageType();
            if (type == "CARTWALL_SHOW" || type == "CARTWALL_HIDE" || type == kFence) {
                std::lock_guard guard(m_visibilityLock);
                m_visibility.push_back(type);
            }
        });
    }
    void TearDown() override {
        if (form) {
            SettleWall();
            form.reset();
        }
        visibilityQueue.reset();
        CartPanelFixture::TearDown();
    }

    // gui.ini written before the world: options and favourites of the window.
    void WriteWallGui(const std::string& text) { WriteBytes(folder.Path() + "/gui.ini", text); }

    // The window over a 3 x 2 wall made from settings, shown with its adjusted size.
    TCartWallForm& MakeWallForm(const std::string& settings = "", bool ownWindow = true) {
        MakeCartWorld(settings);
        form.reset(TCartWallForm::Create(nullptr, Inst(), TRef<ICartWallControl>(wall.get()),
                                         ownWindow));
        for (int i = 0; i < form->PanelCount(); ++i) form->Panel(i).UpdateTimer().stop();
        form->AdjustWidth();
        form->AdjustHeight();
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        SettleWall();
        return *form;
    }

    // Delivers what the window's and its panels' queues hold, as the event loop would.
    void SettleWall() {
        for (int round = 0; round < 3; ++round) {
            clock.WaitUntilSettled();
            QCoreApplication::processEvents();
            if (auto* queue = dynamic_cast<TVCLMessageQueue*>(form->MessageQueue()))
                while (queue->DeliverOne() > 0) {
                }
            for (int i = 0; i < form->PanelCount(); ++i)
                if (auto* queue = dynamic_cast<TVCLMessageQueue*>(form->Panel(i).MessageQueue()))
                    while (queue->DeliverOne() > 0) {
                    }
        }
        QCoreApplication::processEvents();
    }

    // A remote command, carried out by the wall and the window.
    void Command(const std::string& text) {
        remotes->ExecuteCommand(text);
        SettleWall();
    }

    // A cart set whose first pad holds one item titled as given, the other pads empty; written
    // by the wall itself, which is cleared again.
    void WriteCartSetFile(const std::string& path, const std::string& title) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        Fill(Pad(0), {title});
        SaveCartSet(*wall, path);
        wall->CloseAll();
        EXPECT_TRUE(Eventually([&] { return Pad(0).GetState() == psEmpty; }));
    }
    // The title loaded on the first pad once it is expected (loading runs on the loader thread
    // after the pad closed, so a title seen at once may still be the one before).
    std::string FirstPadTitle(const std::string& expected) {
        std::string title;
        Eventually([&] {
            title = Pad(0).GetState() == psLoaded ? LoadedTitle(Pad(0)) : "";
            return title == expected;
        });
        return title;
    }

    // The visibility messages posted since the last call, in order.
    std::vector<std::string> VisibilityPosts() {
        Inst()->GetMessageDispatcher()->BroadcastMessage(NewMessage(kFence, 0));
        std::vector<std::string> posts;
        Eventually([&] {
            std::lock_guard guard(m_visibilityLock);
            return !m_visibility.empty() && m_visibility.back() == kFence;
        });
        std::lock_guard guard(m_visibilityLock);
        for (const auto& type : m_visibility)
            if (type != kFence) posts.push_back(type);
        m_visibility.clear();
        return posts;
    }

    static constexpr const char* kFence = "CARTWALL_TEST_FENCE";
    std::unique_ptr<TCartWallForm> form;
    std::unique_ptr<TDefaultMessageQueue> visibilityQueue;

private:
    std::mutex m_visibilityLock;
    std::vector<std::string> m_visibility;
};

} // namespace kestrova::test
