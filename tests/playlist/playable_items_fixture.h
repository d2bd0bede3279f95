/*
 * Lets real playlist items build their audio sources against fakes, so that a test can look at
 * what was asked for and what came back. SetUp registers the creators and item classes, installs
 * the hooks and makes the device. When an item builds its source, the device answers with a
 * labelled fake, and a hook may wrap that in a slave source that keeps its arguments. The hooks
 * are installed outside the fixture object, so a derived fixture that overrides SetUp or TearDown
 * has to call the one here too.
 */
#pragma once
// The world of the silence, stream, live-feed and container tests: the real item classes in the
// factory, a recording playback device, and source hooks that record what they wrap.

#include "core/contracts/class_categories.h"
#include "cueable_test_support.h"
#include "playlist/audio_source_hooks.h"
#include "playlist/container_playlist_item.h"
#include "playlist/infinite_silence_playlist_item.h"
#include "playlist/infinite_stream_playlist_item.h"
#include "playlist/live_feed_playlist_item.h"
#include "playlist/playlist_registration.h"
#include "playlist/region_container_playlist_item.h"
#include "playlist/silence_playlist_item.h"
#include "playlist/silence_stream.h"
#include "playlist/stream_playlist_item.h"
#include "support/fake_playback_device.h"

#include <chrono>
#include <thread>

namespace kestrova::test {

// What a slave-source hook was handed.
class TFakeSlaveSource final : public TFakeAudioSource {
public:
    TFakeSlaveSource(TInterfaceList sources, TTimeValue duration, TRef<IPlaylistItem> item)
        : TFakeAudioSource(duration, "slave"), Sources(std::move(sources)), Item(std::move(item)) {}
    // A single source arrives here as a list of one, so tests read the result of either slave hook
    // in the same way.
    TInterfaceList Sources;
    TRef<IPlaylistItem> Item;
};

class TPlayableItemsFixture : public TCueableFixture {
protected:
    void SetUp() override {
        TCueableFixture::SetUp();
        RegisterPlaylistCreators(*factory);
        for (const TInstanceObjectClass* itemClass :
             {&TSilencePlaylistItem::Class(), &TInfiniteSilencePlaylistItem::Class(),
              &TStreamPlaylistItem::Class(), &TInfiniteStreamPlaylistItem::Class(),
              &TContainerPlaylistItem::Class(), &TRegionContainerPlaylistItem::Class(),
              &TFiniteLiveFeedPlaylistItem::Class(), &TInfiniteLiveFeedPlaylistItem::Class()})
            factory->RegisterClass(IPlaylistItem::IID, GetFactoryClass(*itemClass), 0);
        // The hooks capture nothing, so they do not depend on the fixture object that installs
        // them.
        TAudioSourceHooks hooks;
        hooks.CreateSlaveForSource = [](const TInstanceRef&, const TRef<IAudioSource>& source,
                                        TTimeValue duration, const TRef<IPlaylistItem>& item) {
            return TRef<IAudioSource>(
                MakeRef<TFakeSlaveSource>(TInterfaceList{TRef<IInterface>(source.get())},
                                          duration, item)
                    .get());
        };
        hooks.CreateSlaveForSources = [](const TInstanceRef&, const TInterfaceList& sources,
                                         TTimeValue duration, const TRef<IPlaylistItem>& item) {
            return TRef<IAudioSource>(MakeRef<TFakeSlaveSource>(sources, duration, item).get());
        };
        // The label lets a test tell this source from one that a device built.
        hooks.CreateInfiniteSilence = [](const TInstanceRef&, const TRef<IPlaylistItem>& item) {
            return TRef<IAudioSource>(MakeRef<TFakeAudioSource>(0, "infinite silence").get());
        };
        InstallAudioSourceHooks(hooks);
        device = NewDevice("Main");
    }
    void TearDown() override {
        // An empty set replaces the recording hooks, so they do not reach into the next test. The
        // base TearDown comes last because instance is still used just before it.
        InstallAudioSourceHooks({});
        device = nullptr;
        instance->ReleaseParts();
        TCueableFixture::TearDown();
    }

    // A device whose virtual-file sources last as long as the silence stream they decode.
    static TRef<TFakePlaybackDevice> NewDevice(const std::string& id,
                                               TPlaybackDeviceCapabilities capabilities = {}) {
        auto result = MakeRef<TFakePlaybackDevice>(id, capabilities);
        // The id is captured by value, as the device calls this after NewDevice has returned. The
        // label joins device and operation, as in "Main:NetworkStream"; a call whose file is no
        // silence stream gets the duration 0.
        result->OnBuild = [id](const TDeviceCall& call) {
            auto silence = Supports<TSilenceStream>(call.File);
            return TRef<IAudioSource>(
                MakeRef<TFakeAudioSource>(silence ? silence->Duration() : 0, id + ":" + call.Operation)
                    .get());
        };
        return result;
    }
    TRef<IPlaybackDevice> Device() { return TRef<IPlaybackDevice>(device.get()); }

    TRef<TSilencePlaylistItem> NewSilence(TTimeValue duration, const std::string& title = {}) {
        auto item = New<TSilencePlaylistItem>(Inst());
        item->SetDuration(duration);
        // An empty title leaves the item's own default title in place.
        if (!title.empty())
            item->SetTitle(title);
        return item;
    }
    static void Add(const TRef<IPlaylist>& playlist, const TRef<IPlaylistItem>& item) {
        playlist->Add(TRef<IInterface>(item.get()));
    }
    // Waits (a few seconds at most) until the dispatcher delivered what makes done() true.
    template <class F> static bool WaitUntil(F done) {
        // 500 rounds of 10 ms make about 5 s, and the check after the loop still counts what
        // arrived during the last sleep. The predicate runs on the calling thread and may run many
        // times, so it should have no side effects.
        for (int i = 0; i < 500; ++i) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }

    // The result is empty for a source of another kind, so tests assert it before use.
    static TRef<TFakeAudioSource> Fake(const TRef<IInterface>& source) {
        return Supports<TFakeAudioSource>(source);
    }
    // The call raises an exception whose text is iText.
    template <class F> static void ExpectThrowWithMessage(F call, const std::string& iText) {
        // The whole text has to match, not a part of it. An exception that does not derive from
        // std::exception passes through to the test framework.
        try {
            call();
            ADD_FAILURE() << "no exception, expected: " << iText;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), iText);
        }
    }

    TRef<TFakePlaybackDevice> device;
};

} // namespace kestrova::test
