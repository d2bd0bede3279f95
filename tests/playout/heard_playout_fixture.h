#pragma once
// An instance started as the program starts it (headless, the audio module bringing the cards of
// the tests' sound server up, on the real clock) with one playlist in automation, for the suites
// that hear playout on the server: card 1 is the stereo sink in the mode given, and both players
// of playlist 0 are assigned to "BASS:1:0".

#include "core/contracts/factory.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/message_queue.h"
#include "headless_playout_instance.h"
#include "playout/playback_control.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace kestrova::test {

class THeardPlayoutFixture : public ::testing::Test {
protected:
    void TearDown() override {
        if (control) {
            control->SetAutomation(false);
            if (queue) control->RemoveObserver(queue->Handle());
        }
        control = nullptr;
        queue.reset();
        EndHeadlessPlayoutInstance(instance);
    }

    // The root folder with its configuration, and the instance started on it with the modules
    // the headless program has. Card 1 is the stereo sink, whatever order the server lists its
    // sinks in.
    void StartInstance(const std::string& mode) {
        const std::string root = folder.File("root");
        std::filesystem::create_directories(root + "/config");
        WriteBytes(root + "/config/devices.ini", "[Playback]\nPlayer0_0=BASS:1:0\nPlayer0_1=BASS:1:0\n");
        WriteBytes(root + "/config/bass.ini", "[Device 1]\nName=kestrova_stereo\nMode=" + mode + "\n");
        instance = StartHeadlessPlayoutInstance(root);
    }

    // Playlist 0, observed until it runs empty.
    void MakeControl() {
        const TInstanceRef inst(instance.get());
        control = New<TPlaybackControl>(inst, 0);
        queue = std::make_unique<TDefaultMessageQueue>(inst, nullptr);
        queue->SetOnMessage([this](const TMessageRef& m) {
            if (m->GetMessageType() != "PLAYBACKCONTROL_PLAYLISTEMPTY") return;
            std::lock_guard guard(m_lock);
            m_empty = true;
            m_emptied.notify_all();
        });
        control->AddObserver(queue->Handle());
    }

    // A file item with its exact duration, titled; not yet in the playlist.
    TRef<IPlaylistItem> FileItem(const std::string& file, const std::string& title) {
        TRef<IPlaylistItem> item(
            instance->GetFactory()->CreateFilePlaylistItem(file, TFileImportTasks{fitDuration}).get());
        if (item) item->SetTitle(title);
        return item;
    }

    bool WaitUntilEmpty(std::chrono::seconds timeout) {
        std::unique_lock guard(m_lock);
        return m_emptied.wait_for(guard, timeout, [this] { return m_empty; });
    }

    TTempFolder folder;
    TRef<TKestrovaInstance> instance;
    TRef<TPlaybackControl> control;
    std::unique_ptr<TDefaultMessageQueue> queue;

private:
    std::mutex m_lock;
    std::condition_variable m_emptied;
    bool m_empty = false;
};

} // namespace kestrova::test
