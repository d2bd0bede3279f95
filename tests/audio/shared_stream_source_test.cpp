// Shared-stream sources over a fake shared stream whose client push stream the test fills. The
// source is built on a worker thread, since its build waits on the manual clock that the test
// advances.
#include "audio/base_bass_shared_stream_source.h"
#include "bass_source_fixture.h"
#include "core/gain.h"
#include "fake_shared_stream.h"

#include <condition_variable>
#include <future>
#include <thread>

namespace kestrova::test {
namespace {


// A source whose channel is the fake's client, played on the current output.
class TClientTestSource final : public TBaseBassSharedStreamSource {
    KESTROVA_CLASS(TClientTestSource)
public:
    void AfterConstruction() override {
        TBaseBassSharedStreamSource::AfterConstruction();
        // The channel has to be set before SetupChannel, which takes no argument and works on what
        // the source already holds.
        SetChannel(SharedStream()->GetClientStream(0));
        SetupChannel();
    }
    sound::HSTREAM GetChannel() { return LockedGet(Channel()); }

    TClientTestSource(const TInstanceRef& iInstance, uint32_t iPrebuffer, int32_t iTimeout,
                      TTimeValue iDelay, const TRef<IBassSharedStream>& iSharedStream)
        : TBaseBassSharedStreamSource(iInstance, iPrebuffer, iTimeout, iDelay, iSharedStream, nullptr) {}
};
inline KESTROVA_CLASS_IMPL(TClientTestSource)

// 16-bit stereo samples of frames frames: a slow ramp on the left, its negative on the right.
std::vector<int16_t> Ramp(int64_t frames, int64_t first = 0) {
    std::vector<int16_t> samples;
    // A block with first set to the length of the one before continues its ramp, so both join
    // without a jump.
    for (int64_t f = first; f < first + frames; ++f) {
        // The left value rises by 7 a frame from -15000 and wraps: frame 4285 gives 29995 - 15000
        // = 14995, frame 4286 gives 30002 % 30000 - 15000 = -14998. It stays within 15000 either
        // way, so its negative also fits 16 bits.
        const auto value = static_cast<int16_t>((f * 7) % 30000 - 15000);
        samples.push_back(value);
        samples.push_back(static_cast<int16_t>(-value));
    }
    return samples;
}

// The units differ: prebuffer is in milliseconds, timeout and delay are in seconds. A zero means
// no prebuffer, no time-out or no delay, so an empty initializer gives the plainest source.
struct TSourceSettings {
    uint32_t prebuffer = 0;
    int32_t timeout = 0;
    TTimeValue delay = 0;
};

class SharedStreamSourceTest : public TBassSourceFixture {
protected:
    void SetUp() override {
        TBassSourceFixture::SetUp();
        shared = New<TFakeSharedStream>(Inst());
    }
    void TearDown() override {
        // The source goes before the shared stream it plays from, and both go while the fixture's
        // instance still exists.
        source = nullptr;
        shared = nullptr;
        // A test that ended before TakeSource leaves the thread joinable, and destroying a
        // joinable std::thread terminates the program.
        if (builder.joinable()) builder.join();
        TBassSourceFixture::TearDown();
    }

    // Starts building the source on a worker; returns once the build waits on the clock.
    void StartBuilding(const TSourceSettings& settings) {
        std::promise<TRef<TClientTestSource>> promise;
        built = promise.get_future();
        // The settings are copied because the caller's temporary may be gone before the worker
        // reads them. The lambda is mutable because set_value changes the promise it owns.
        builder = std::thread([this, settings, promise = std::move(promise)]() mutable {
            try {
                promise.set_value(New<TClientTestSource>(Inst(), settings.prebuffer, settings.timeout,
                                                         settings.delay, TRef<IBassSharedStream>(shared.get())));
            } catch (...) {
                // Hands a failed build to the test thread, where built.get() in TakeSource throws
                // it again. Left uncaught on the worker, it would terminate the program.
                promise.set_exception(std::current_exception());
            }
        });
        // Both waits must be over before a test advances the clock. Time that passes before the
        // worker sleeps on the clock would not count towards its wait, and the exact millisecond
        // checks would fail.
        ASSERT_TRUE(shared->WaitUntilObserved());
        clock.WaitUntilSettled();
    }
    // A wait of zero only polls, so a test can check that the build is still going on. It may be
    // asked only until TakeSource, because get() leaves the future without a state.
    bool Built() { return built.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    // Takes the built source once the worker has handed it over.
    void TakeSource() {
        // These ten seconds are real time, not the manual clock's: they only bound how long a
        // stuck build can hold up the test.
        ASSERT_EQ(built.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        source = built.get();
        builder.join();
        Observe(source);
    }
    void Build(const TSourceSettings& settings) {
        StartBuilding(settings);
        // Covers the fixed wait of 1000 ms and nothing more, so this helper suits settings without
        // a prebuffer. With one, the test has to feed the client between StartBuilding and
        // TakeSource.
        clock.Advance(1000);
        TakeSource();
    }
    float ChannelVolume() {
        // No channel has a volume of -1, so a failed read cannot pass for the silence that many
        // checks expect.
        float volume = -1;
        EXPECT_TRUE(sound::ChannelGetAttribute(source->GetChannel(), sound::ATTRIB_VOL, volume));
        return volume;
    }
    uint32_t Available() {
        // With DATA_AVAILABLE the call only tells how many bytes are queued and takes none of
        // them, so asking does not disturb the test.
        return static_cast<uint32_t>(sound::ChannelGetData(shared->Client(), nullptr, sound::DATA_AVAILABLE));
    }
    size_t LogCount(TLogCategory category, const std::string& text) {
        size_t n = 0;
        for (const auto& entry : instance->Logger().Entries())
            n += entry.category == category && entry.message == text ? 1 : 0;
        return n;
    }

    TRef<TFakeSharedStream> shared;
    TRef<TClientTestSource> source;
    std::thread builder;
    std::future<TRef<TClientTestSource>> built;
};

TEST_F(SharedStreamSourceTest, WithoutPrebufferItPlaysAfterTheSecondsWait) {
    StartBuilding({});
    // One millisecond short of the fixed wait, so this step and the next pin its length to exactly
    // 1000 ms.
    clock.Advance(999);
    EXPECT_FALSE(Built()) << "still in the fixed wait";
    clock.Advance(1);
    TakeSource();
    EXPECT_EQ(sound::ChannelIsActive(source->GetChannel()), sound::ACTIVE_STALLED) << "playing a dry client";
    EXPECT_EQ(LogCount(lcWarning, "Prebuffer timeout"), 0u);
}

TEST_F(SharedStreamSourceTest, OldQueuedDataIsDroppedAndPlayingWaitsForTheNewPrebuffer) {
    StartBuilding({500});
    shared->Put(Ramp(3 * kClientRate));
    clock.Advance(1000);
    EXPECT_FALSE(Built());
    EXPECT_EQ(Available(), 0u) << "the three seconds queued were emptied";
    shared->Put(Ramp(kClientRate / 4));
    clock.Advance(1);
    EXPECT_FALSE(Built()) << "a quarter second is not the prebuffer";
    shared->Put(Ramp(kClientRate / 4, kClientRate / 4));
    clock.Advance(1);
    TakeSource();
    // Only the two quarter seconds put after the emptying are left, which together are the 500 ms
    // asked for. Playing has not yet drawn on them, as nothing has been rendered.
    EXPECT_EQ(Available(), kClientRate / 2 * kFrameBytes);
    EXPECT_EQ(sound::ChannelIsActive(source->GetChannel()), sound::ACTIVE_PLAYING);
    EXPECT_EQ(LogCount(lcWarning, "Prebuffer timeout"), 0u);
}

TEST_F(SharedStreamSourceTest, APrebufferThatNeverFillsTimesOutAndPlaysAnyway) {
    StartBuilding({500});
    clock.Advance(1000);
    int steps = 0;
    // The cap of 3000 steps ends the loop if the warning never comes, and the check of steps then
    // fails instead of the test hanging.
    while (LogCount(lcWarning, "Prebuffer timeout") == 0 && steps < 3000) {
        clock.Advance(1);
        ++steps;
    }
    // The limit is 2 * 500 = 1000 ms and has to be exceeded: step 1000 only reaches it, step 1001
    // passes it.
    EXPECT_EQ(steps, 1001) << "more than twice the prebuffer in 1 ms steps";
    TakeSource();
    EXPECT_EQ(LogCount(lcWarning, "Prebuffer timeout"), 1u);
    EXPECT_NE(sound::ChannelIsActive(source->GetChannel()), sound::ACTIVE_STOPPED);
}

TEST_F(SharedStreamSourceTest, TheClientIsHeardOnlyWhileTheSourcePlays) {
    Build({});
    EXPECT_EQ(ChannelVolume(), 0.0f) << "before Start";
    source->SetVolume(-6.0f);
    source->Start();
    // The volume set before Start was kept and takes effect now: -6 dB is a factor of about 0.501.
    EXPECT_FLOAT_EQ(ChannelVolume(), static_cast<float>(DBToLinear(-6.0)));
    source->Pause();
    EXPECT_EQ(ChannelVolume(), 0.0f) << "after Pause";
    source->SetVolume(-3.0f);
    EXPECT_EQ(ChannelVolume(), 0.0f) << "a volume change while paused is only kept";
    source->Start();
    EXPECT_FLOAT_EQ(ChannelVolume(), static_cast<float>(DBToLinear(-3.0)));
    source->SetVolume(-9.0f);
    EXPECT_FLOAT_EQ(ChannelVolume(), static_cast<float>(DBToLinear(-9.0))) << "applied while playing";
    source->Stop();
    EXPECT_EQ(ChannelVolume(), 0.0f) << "after Stop";
    EXPECT_NE(sound::ChannelIsActive(source->GetChannel()), sound::ACTIVE_STOPPED)
        << "a shared-stream source never stops its channel";
}

TEST_F(SharedStreamSourceTest, CapabilitiesTitleAndPositions) {
    Build({});
    EXPECT_EQ(source->GetCapabilities(), TAudioSourceCapabilities{ascDynamicTitle});
    EXPECT_EQ(source->GetDynamicTitle(), "On air now");
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { source->GetPosition(); }, [&] { source->SetPosition(1.0); }, [&] { source->GetDuration(); }}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Source is not cueable");
        }
    }
    // Drop the source before replacing the shared stream under it. The new stream is made with
    // false and offers no title, so the capability set comes out empty.
    source = nullptr;
    shared = New<TFakeSharedStream>(Inst(), false);
    Build({});
    EXPECT_EQ(source->GetCapabilities(), TAudioSourceCapabilities{});
}

struct TLostCase {
    const char* name;
    int32_t timeout;
    // Milliseconds for which the connection has been gone, while timeout is in seconds: with 10, a
    // report of 10000 does not yet end the source and 10001 does.
    std::vector<int64_t> reports;
    // Running totals, since received messages pile up until ClearReceived: 0, 0, 0, 1, 1 means one
    // end at 10001 and no second one at 20000.
    std::vector<size_t> endsAfterEach; // "AUDIOSOURCE_EOF" seen after each report
};

TEST_F(SharedStreamSourceTest, ALostConnectionEndsTheSourceOnceItOutlastsTheTimeout) {
    const std::vector<TLostCase> cases = {
        {"no time-out", 0, {0, 60000}, {0, 0}},
        {"ten seconds", 10, {0, 5000, 10000, 10001, 20000}, {0, 0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shared = New<TFakeSharedStream>(Inst());
        Build({0, c.timeout});
        source->Start();
        for (size_t i = 0; i < c.reports.size(); ++i) {
            shared->ReportLost(c.reports[i]);
            size_t ends = 0;
            for (const auto& m : Received()) ends += m.type == "AUDIOSOURCE_EOF" ? 1 : 0;
            EXPECT_EQ(ends, c.endsAfterEach[i]) << "after " << c.reports[i] << " ms";
        }
        source = nullptr;
        // Without this the ends of one case would be counted in the next.
        ClearReceived();
    }
}

TEST_F(SharedStreamSourceTest, RunningDryAndResumingAreLoggedOnceEach) {
    Build({});
    source->Start();
    shared->Put(Ramp(kClientRate / 2));
    // Asks for more than the half second that was put, so the client runs dry on the way. The next
    // block lets it resume.
    Render(kRate);
    shared->Put(Ramp(kClientRate / 2));
    Render(kRate / 4);
    Received();
    // Stall and resume are logged with the same text, so one of each makes two entries.
    EXPECT_EQ(LogCount(lcWarning, "TClientTestSource stalled"), 2u) << "stalled once, resumed once";
}

TEST_F(SharedStreamSourceTest, ADelayShiftsTheOutputByExactlyItsLength) {
    Build({0, 0, 0.75});
    source->Start();
    const int64_t frames = 2 * kClientRate;
    const std::vector<int16_t> input = Ramp(frames);
    shared->Put(input);
    const std::vector<float> out = Render(frames);
    // The delay of 0.75 s in frames. The buffers are interleaved stereo, so a position in them is
    // twice the frame number plus the channel.
    const int64_t shift = 3 * kClientRate / 4;
    EXPECT_EQ(Peak(out, 0, static_cast<size_t>(shift * 2)), 0.0f) << "nothing before the delay";
    // The last 0.75 s of the input lies beyond the rendered two seconds, so only frames - shift
    // frames can be compared.
    for (int64_t f = 0; f < frames - shift; ++f)
        for (uint32_t c = 0; c < 2; ++c)
            ASSERT_NEAR(out[(f + shift) * 2 + c], input[f * 2 + c] / 32768.0f, 1e-6f) << "frame " << f;
}

} // namespace
} // namespace kestrova::test
