/*
 * Tests a source that plays nothing itself but passes its operations on to a list of slave
 * sources, while its own clock and duration decide when it ends. Recording sources write their
 * calls into one shared log, with a prefix for each, which shows the order across slaves. Where
 * real time behaviour matters, silence sources on the manual clock take their place.
 */
#include "audio/slave_audio_source.h"
#include "audio_test_support.h"
#include "recording_source.h"

namespace kestrova::test {

namespace {

class SlaveSourceTest : public TAudioFixture {
protected:
    TRef<IPlaylistItem> Item() { return TRef<IPlaylistItem>(item.get()); }
    template <class T = TRecordingSource> TRef<T> Recording(const std::string& prefix) {
        auto source = TRecordingSource::Create<T>(Inst(), Item(), calls);
        source->prefix = prefix;
        // Cueable is the only capability given; a test that needs another one adds it to the slave
        // itself.
        source->capabilities = {ascCueable};
        return source;
    }
    TRef<TSlaveAudioSource> SlaveOver(std::vector<TRef<IInterface>> sources, TTimeValue duration) {
        auto slave = TSlaveAudioSource::CreateForSources(Inst(), sources, duration, Item());
        Observe(slave);
        return slave;
    }
    int EndsPostedBy(const TRef<TSlaveAudioSource>& source) {
        int count = 0;
        for (const auto& m : Received())
            if (m.type == "AUDIOSOURCE_EOF" && m.sender == source->GetObjectID()) ++count;
        return count;
    }

    TCallLog calls = std::make_shared<std::vector<std::string>>();
};

} // namespace

TEST_F(SlaveSourceTest, OperationsReachEverySlaveInOrder) {
    auto first = Recording("1:"), second = Recording("2:");
    auto slave = SlaveOver({TRef<IInterface>(first.get()), TRef<IInterface>(second.get())}, 60);
    // The slave's clock thread makes its first pass as soon as it starts; once it sleeps on the
    // manual clock, no pass can come between the calls below (a pass after the seek past the
    // fade's end would rightly end the fade and stop the slaves).
    clock.WaitUntilSettled();
    slave->Start();
    slave->Pause();
    slave->Start();
    slave->Stop();
    slave->Start();
    slave->FadeOut(1.0);
    slave->SetVolume(-6);
    slave->SetPosition(1.5);
    slave->SetAmplification(-3);
    slave->SetTempo(5);
    slave->SetPitch(1);
    slave->SetOptions({asoWorkActionLists});
    // Each operation reaches the first slave and then the second before the next one begins. The
    // log ends with the seek: amplification, tempo and pitch leave no entry for these slaves,
    // which are only cueable.
    EXPECT_EQ(*calls, (std::vector<std::string>{
                          "1:DoStart", "2:DoStart", "1:DoPause", "2:DoPause", "1:DoStart",
                          "2:DoStart", "1:DoStop", "2:DoStop", "1:DoStart", "2:DoStart",
                          "1:DoFadeOut(1)", "2:DoFadeOut(1)", "1:ApplyVolume(-6)",
                          "2:ApplyVolume(-6)", "1:DoSetPosition(1.5)", "2:DoSetPosition(1.5)"}));
    // Setting options writes nothing to the log, so they are read back from each slave.
    EXPECT_EQ(first->GetOptions(), TAudioSourceOptions{asoWorkActionLists});
    EXPECT_EQ(second->GetOptions(), TAudioSourceOptions{asoWorkActionLists});
}

TEST_F(SlaveSourceTest, ASlaveEndingEarlyLeavesTheSlaveSourceToItsOwnDuration) {
    auto shortOne = TSilenceAudioSource::Create(Inst(), 2.0, Item());
    auto longOne = TSilenceAudioSource::Create(Inst(), 10.0, Item());
    // The duration of 5 s lies between those of the slaves, so one ends before the slave source
    // and the other has to be stopped by it.
    auto slave = SlaveOver({TRef<IInterface>(shortOne.get()), TRef<IInterface>(longOne.get())}, 5.0);
    slave->Start();
    EXPECT_TRUE(shortOne->GetIsPlaying());
    EXPECT_TRUE(longOne->GetIsPlaying());
    AdvanceInSteps(2500, 10);
    EXPECT_FALSE(shortOne->GetIsPlaying());
    EXPECT_TRUE(slave->GetIsPlaying());
    EXPECT_TRUE(longOne->GetIsPlaying());
    AdvanceInSteps(2500, 10);
    // Now at exactly 5.00 s, which is not yet past the duration. The pass at 5.01 s ends the
    // source and stops the long slave, which had 5 s left.
    EXPECT_TRUE(slave->GetIsPlaying());
    EXPECT_EQ(EndsPostedBy(slave), 0);
    clock.Advance(10);
    EXPECT_FALSE(slave->GetIsPlaying());
    EXPECT_FALSE(longOne->GetIsPlaying());
    EXPECT_EQ(EndsPostedBy(slave), 1);
    AdvanceInSteps(1000, 100);
    EXPECT_EQ(EndsPostedBy(slave), 1);
    EXPECT_DOUBLE_EQ(slave->GetPosition(), 5.0);
}

TEST_F(SlaveSourceTest, DevicesTitlesAndLevelsFromTheSlaves) {
    auto a = Recording<TLevelSource>("a:"), b = Recording<TLevelSource>("b:"),
         c = Recording<TLevelSource>("c:");
    b->canChangeDevice = false;
    a->levels = {0.5f, 0.25f};
    b->levels = {0.75f};
    b->answers = false;
    c->levels = {0.125f};
    auto slave = SlaveOver({TRef<IInterface>(a.get()), TRef<IInterface>(b.get()),
                            TRef<IInterface>(c.get())}, 60);
    EXPECT_FALSE(slave->CanChangeDevice(nullptr, nullptr));
    // The question stops at the first refusal: b says no, so c is never asked.
    EXPECT_EQ(*calls, (std::vector<std::string>{"a:CanChangeDevice", "b:CanChangeDevice"}));

    // The count adds up all slaves, 2 + 1 + 1 = 4, including b, which gives no levels. GetLevels
    // leaves b out and returns three values, so the array can be shorter than the count.
    EXPECT_EQ(slave->GetLevelChannelCount(), 4);
    TLevelArray levels;
    EXPECT_TRUE(slave->GetLevels(levels));
    EXPECT_EQ(levels, (TLevelArray{0.5f, 0.25f, 0.125f}));

    EXPECT_EQ(slave->GetCapabilities(), TAudioSourceCapabilities{ascCueable});
    // The title comes from the first slave: b offering one changes nothing, and only when a offers
    // one does the capability appear.
    b->capabilities.Include(ascDynamicTitle);
    b->dynamicTitle = "second";
    EXPECT_EQ(slave->GetCapabilities(), TAudioSourceCapabilities{ascCueable});
    a->capabilities.Include(ascDynamicTitle);
    a->dynamicTitle = "first";
    EXPECT_EQ(slave->GetCapabilities(), (TAudioSourceCapabilities{ascCueable, ascDynamicTitle}));
    EXPECT_EQ(slave->GetDynamicTitle(), "first");
}

TEST_F(SlaveSourceTest, AnElementThatIsNoSourceFailsTheConstruction) {
    auto source = Recording("1:");
    // A playlist item is no audio source, so the cast of the second element throws.
    EXPECT_THROW(SlaveOver({TRef<IInterface>(source.get()), TRef<IInterface>(NewItem().get())}, 10),
                 EIntfCastError);
    auto one = TSlaveAudioSource::CreateForSource(Inst(), TRef<IAudioSource>(source.get()), 10, Item());
    one->Start();
    // A single entry also shows that the failed construction made no logged call on the slave,
    // which can still be used.
    EXPECT_EQ(*calls, std::vector<std::string>{"1:DoStart"});
}

} // namespace kestrova::test
