/*
 * Checks the two numbers a playable item carries, its fade duration and its amplification, on
 * their ways in and out: XML, value tree and Assign. Most tests set both values on one item, pass
 * them through one of these ways and compare what a second item received. Preset values on the
 * receiving item tell a value that was replaced from one that was left alone.
 */
#include "core/locale_guard.h"
#include "cueable_test_support.h"

namespace kestrova::test {

namespace {

class PlayableItemTest : public TCueableFixture {
protected:
    TRef<TTestPlayableItem> NewPlayable() { return New<TTestPlayableItem>(Inst()); }
    // Wraps the given child elements in an item element and loads that. Conversion errors are not
    // caught here, so a test can expect them from this call.
    TRef<TTestPlayableItem> PlayableFromXML(const std::string& children) {
        auto item = NewPlayable();
        item->LoadFromXML(
            LoadXMLString("<PlaylistItem Class=\"TestPlayable\">" + children + "</PlaylistItem>")
                ->DocumentElement());
        return item;
    }
};

} // namespace

TEST_F(PlayableItemTest, ANewItemIsPlayableButNotCueable) {
    auto item = NewPlayable();
    EXPECT_TRUE(item->IsPlayable());
    EXPECT_FALSE(item->IsCueable());
    EXPECT_EQ(item->GetFadeDuration(), 0.0);
    EXPECT_EQ(item->GetAmplification(), 0.0f);
    try {
        // For an item that is not cueable, asking for a cue position is an error and not an answer
        // of 0.
        item->GetCuePosition(ptCueIn);
        ADD_FAILURE() << "a playable item answered a cue position";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Item is not cueable");
    }
    TRegions three;
    three.set(3);
    // The item adds no region of its own: the result holds just the region that was passed in.
    EXPECT_EQ(item->GetRegions(3), three);
}

TEST_F(PlayableItemTest, FadeDurationAndAmplificationAreStoredWithADotInEveryLocale) {
    // German number formats use a decimal comma, so text made with the current locale would read
    // 2,500. Reading back happens under the same locale, which covers parsing as well.
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        TLocaleGuard guard(locale);
        KESTROVA_REQUIRE_LOCALE(guard);
        auto item = NewPlayable();
        item->SetFadeDuration(2.5);
        item->SetAmplification(-3);
        const std::string element = Element(*item);
        EXPECT_TRUE(Has(element, "<FadeDuration>2.500</FadeDuration>")) << locale << element;
        EXPECT_TRUE(Has(element, "<Amplification>-3</Amplification>")) << locale << element;
        auto loaded = PlayableFromXML(Inner(element));
        EXPECT_EQ(loaded->GetFadeDuration(), 2.5) << locale;
        EXPECT_EQ(loaded->GetAmplification(), -3.0f) << locale;

        // The listed property is left out of the element while the other one is still written.
        const std::string filtered = Element(*item, {pidFadeDuration});
        EXPECT_FALSE(Has(filtered, "FadeDuration")) << filtered;
        EXPECT_TRUE(Has(filtered, "<Amplification>-3</Amplification>")) << filtered;
    }
}

TEST_F(PlayableItemTest, AmplificationTexts) {
    // Reading is more lenient than writing: a decimal comma is accepted as well as a dot, but text
    // that is no number raises an error.
    EXPECT_EQ(PlayableFromXML("<Amplification>1,5</Amplification>")->GetAmplification(), 1.5f);
    EXPECT_EQ(PlayableFromXML("<Amplification>-0.25</Amplification>")->GetAmplification(), -0.25f);
    EXPECT_THROW(PlayableFromXML("<Amplification>abc</Amplification>"), EConvertError);
}

TEST_F(PlayableItemTest, TheValueTreeHoldsBothNumbers) {
    auto item = NewPlayable();
    item->SetFadeDuration(2.5);
    item->SetAmplification(-3);
    TRef<IPersistentObject> tree = item->Save();
    EXPECT_EQ(tree->FindNumber("FadeDuration", 0), 2.5);
    EXPECT_EQ(tree->FindNumber("Amplification", 0), -3.0);
    auto loaded = NewPlayable();
    loaded->SetAmplification(4);
    loaded->Load(tree);
    EXPECT_EQ(loaded->GetFadeDuration(), 2.5);
    EXPECT_EQ(loaded->GetAmplification(), -3.0f);
    // A null entry resets the value to 0 instead of keeping the -3 from the load before.
    tree->SetNull("Amplification");
    loaded->Load(tree);
    EXPECT_EQ(loaded->GetAmplification(), 0.0f);
}

TEST_F(PlayableItemTest, AssignTakesBothValuesFromPlayableItemsOnly) {
    auto item = NewPlayable();
    item->SetFadeDuration(2.5);
    item->SetAmplification(-3);
    // The source here is not a playable item and has neither number to give, so both values have
    // to stay as they were and not fall back to 0.
    item->Assign(TRef<IPersistentListItem>(NewItem().get()));
    EXPECT_EQ(item->GetFadeDuration(), 2.5);
    EXPECT_EQ(item->GetAmplification(), -3.0f);

    auto copy = NewPlayable();
    copy->Assign(TRef<IPersistentListItem>(item.get()));
    EXPECT_EQ(copy->GetFadeDuration(), 2.5);
    EXPECT_EQ(copy->GetAmplification(), -3.0f);
}

} // namespace kestrova::test
