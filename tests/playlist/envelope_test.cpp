/*
 * Checks the volume envelope: the gain between its points, its two orders of points, merging,
 * storage as XML and value tree, and its change messages. An envelope keeps its points as a list
 * in the order they were added, and beside it sorted arrays of positions and values. GetItem reads
 * the list, while GetPosition, GetValue and GetSortedPoints read the sorted side, so the same
 * index can mean different points. Gains are given in dB, and the length of the item is passed in
 * with each question about a position.
 */
#include "core/locale_guard.h"
#include "core/persistent_storage.h"
#include "playlist/envelope.h"
#include "playlist/envelope_point.h"
#include "playlist_test_support.h"

#include <cmath>
#include <cstring>

namespace kestrova::test {

namespace {

class EnvelopeTest : public TPlaylistFixture {
protected:
    // Start and end are the gains at position 0 and at the end of the item; the defaults give a
    // flat 0 dB envelope.
    TRef<TEnvelope> NewEnvelope(float start = 0, float end = 0) {
        return New<TEnvelope>(Inst(), start, end);
    }
    // Reads the positions in list order, for comparison with the sorted order of GetPosition.
    static std::vector<TTimeValue> ListPositions(IEnvelope& envelope) {
        std::vector<TTimeValue> positions;
        for (int32_t i = 0; i < envelope.GetCount(); ++i)
            positions.push_back(envelope.GetItem(i)->GetPosition());
        return positions;
    }
};

struct TGainCase {
    float start, end;
    std::vector<std::pair<TTimeValue, float>> points;
    TTimeValue position;
    float expectedDB;
    // 0 where the result must be the stored dB value itself, 0.005 where the expected number is
    // rounded to two decimals.
    double tolerance;
};

} // namespace

TEST_F(EnvelopeTest, GainBetweenPointsIsLinearInAmplitudeWithADivisorOfAtLeastOneSecond) {
    // The length is 10 s in each case. From -6 dB (amplitude 0.501) to 0 dB (1), halfway is 0.751,
    // which is -2.49 dB and not -3. The points at 1 and 1.5 s are only 0.5 s apart, so the divisor
    // is 1: 0.1 + 0.9 * 0.25 = 0.325, or -9.76 dB. -999 dB counts as silence, so halfway from it
    // to 0 dB is 0.5, or -6.02 dB. A position past the end, 12, gives the end value.
    const TGainCase cases[] = {
        {0, 0, {}, 5, 0, 0},
        {-999, 0, {}, 5, -6.02f, 0.005},
        {0, 0, {{2, -6}, {4, 0}}, 2, -6, 0},
        {0, 0, {{2, -6}, {4, 0}}, 3, -2.49f, 0.005},
        {0, 0, {{2, -6}, {4, 0}}, 1, -2.49f, 0.005},
        {0, 0, {{1, -20}, {1.5, 0}}, 1.25, -9.76f, 0.005},
        {0, -999, {{2, -6}}, 12, -999, 0},
    };
    for (const auto& c : cases) {
        auto envelope = NewEnvelope(c.start, c.end);
        for (const auto& [position, value] : c.points)
            envelope->AddPoint(position, value, "");
        EXPECT_NEAR(envelope->GetValueAtPosition(c.position, 10), c.expectedDB, c.tolerance)
            << "start " << c.start << " end " << c.end << " at " << c.position << " with "
            << c.points.size() << " points";
    }
}

TEST_F(EnvelopeTest, SortedOrderIsStableWhileTheListKeepsItsOrder) {
    auto envelope = NewEnvelope();
    envelope->AddPoint(4, -1, "c");
    envelope->AddPoint(2, -2, "a");
    envelope->AddPoint(2, -3, "b");
    EXPECT_EQ(ListPositions(*envelope), (std::vector<TTimeValue>{4, 2, 2}));
    EXPECT_EQ(envelope->GetPosition(0), 2);
    EXPECT_EQ(envelope->GetPosition(1), 2);
    EXPECT_EQ(envelope->GetPosition(2), 4);
    // The two 2 s points in list order: -2 before -3.
    EXPECT_EQ(envelope->GetValue(0), -2);
    EXPECT_EQ(envelope->GetValue(1), -3);
    EXPECT_EQ(envelope->GetValue(2), -1);
    TTimeValueArray positions;
    TSingleArray values;
    envelope->GetSortedPoints(positions, values);
    EXPECT_EQ(positions, (TTimeValueArray{2, 2, 4}));
    EXPECT_EQ(values, (TSingleArray{-2, -3, -1}));
    // The valid indexes are 0 to 2; one past the end and a negative one both throw.
    EXPECT_THROW(envelope->GetPosition(3), ERangeError);
    EXPECT_THROW(envelope->GetValue(-1), ERangeError);
}

TEST_F(EnvelopeTest, RemoveByTagDeletesExactMatchesInOneChange) {
    auto envelope = NewEnvelope();
    // Tags are compared with regard to case, so "Duck" stays, and so does the point without a tag.
    envelope->AddPoint(1, 0, "duck");
    envelope->AddPoint(2, 0, "Duck");
    envelope->AddPoint(3, 0, "");
    envelope->AddPoint(4, 0, "duck");
    queue->Observe(envelope.get());
    envelope->RemoveByTag("duck");
    ASSERT_EQ(envelope->GetCount(), 2);
    EXPECT_EQ(envelope->GetItem(0)->GetTag(), "Duck");
    EXPECT_EQ(envelope->GetItem(1)->GetTag(), "");
    EXPECT_EQ(ListPositions(*envelope), (std::vector<TTimeValue>{2, 3}));
    EXPECT_EQ(envelope->GetPosition(1), 3); // the sorted arrays follow
    ASSERT_TRUE(recorder.WaitFor(1));
    // Messages may still be on their way after the first, so the count waits until things are
    // quiet; otherwise a second change could be missed.
    Settle();
    size_t changes = 0;
    for (const auto& received : recorder.Received())
        changes += received.type == "ENVELOPE_CHANGE";
    EXPECT_EQ(changes, 1u);
}

TEST_F(EnvelopeTest, MergeAddsTheOtherGainToEveryPointOfBoth) {
    auto own = NewEnvelope(-3, -4);
    own->AddPoint(2, -6, "own");
    own->AddPoint(6, -6, "");
    auto other = NewEnvelope();
    other->AddPoint(2, -10, "other");
    other->AddPoint(4, -10, "");
    TRef<IEnvelope> merged = own->Merge(TRef<IEnvelope>(other.get()), 10);
    // Points at the same position are not joined: both envelopes have one at 2 s, and the result
    // holds both, each at -6 - 10 = -16 dB. The points of this envelope come first, then those of
    // the other, each with its own tag.
    ASSERT_EQ(merged->GetCount(), 4);
    struct TExpected {
        TTimeValue position;
        float value;
        std::string tag;
    };
    // The other envelope rises from -10 dB at 4 s to 0 dB at 10 s, so at 6 s its amplitude is
    // 0.316 + 0.684 * 2 / 6 = 0.544, about -5.3 dB, and the merged point lies near -11.3 dB.
    const float otherAt6 = other->GetValueAtPosition(6, 10);
    const float ownAt4 = own->GetValueAtPosition(4, 10);
    const TExpected expected[] = {
        {2, -16, "own"}, {6, -6 + otherAt6, ""}, {2, -16, "other"}, {4, -10 + ownAt4, ""}};
    for (int32_t i = 0; i < 4; ++i) {
        TRef<IEnvelopePoint> point = merged->GetItem(i);
        EXPECT_EQ(point->GetPosition(), expected[i].position) << i;
        EXPECT_FLOAT_EQ(point->GetValue(), expected[i].value) << i;
        EXPECT_EQ(point->GetTag(), expected[i].tag) << i;
    }
    // Merged with a flat 0 dB envelope, the result keeps this envelope's start and end values.
    auto flat = NewEnvelope();
    TRef<IEnvelope> same = own->Merge(TRef<IEnvelope>(flat.get()), 10);
    // One position lies before the first point and one after the last, where the start and end
    // values take part in the gain.
    for (TTimeValue position : {0.5, 9.0})
        EXPECT_FLOAT_EQ(same->GetValueAtPosition(position, 10),
                        own->GetValueAtPosition(position, 10))
            << position;
}

TEST_F(EnvelopeTest, PointsAreStoredAsAttributesWithADotWhateverTheLocale) {
    TLocaleGuard german("de_DE.UTF-8");
    KESTROVA_REQUIRE_LOCALE(german);
    auto envelope = NewEnvelope();
    envelope->AddPoint(2, -6, "");
    envelope->AddPoint(2.5, -6.5f, "duck");
    envelope->AddPoint(3, 0.1f, "");
    // Positions have three decimals, values the shortest text, and an empty tag gets no attribute.
    EXPECT_EQ(envelope->GetXMLUTF8(ofNone, false),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><VolumeEnvelope>"
              "<EnvelopePoint Position=\"2.000\" Value=\"-6\"/>"
              "<EnvelopePoint Position=\"2.500\" Value=\"-6.5\" Tag=\"duck\"/>"
              "<EnvelopePoint Position=\"3.000\" Value=\"0.1\"/></VolumeEnvelope>");
}

TEST_F(EnvelopeTest, ShortestValueTextReadsBackToTheSameSingle) {
    for (float value : {-6.0f, 0.1f, -999.0f, 1.0f / 3.0f, -0.000123f, 12345.678f}) {
        std::string text = SingleToStr(value);
        EXPECT_EQ(text.find(','), std::string::npos) << text;
        // Equality is exact: the text must carry enough digits to give back the very same float,
        // even for 1/3.
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
    }
    // Nine digits are enough for any float but would give 0.100000001 here, so the writer has to
    // look for a shorter text.
    EXPECT_EQ(SingleToStr(0.1f), "0.1");
}

TEST_F(EnvelopeTest, ReadingAcceptsCommaKeepsUnreadableValuesAndAlwaysMakesPoints) {
    auto envelope = NewEnvelope();
    auto document =
        LoadXMLString("<VolumeEnvelope>"
                      "<EnvelopePoint Position=\"1.000\" Value=\"-6,5\"/>"
                      "<EnvelopePoint Position=\"2.000\" Value=\"loud\" Tag=\"t\"/>"
                      "<EnvelopePoint Class=\"TSomethingElse\" Position=\"3.000\" Value=\"-1\"/>"
                      "</VolumeEnvelope>");
    envelope->LoadFromXML(document->DocumentElement());
    ASSERT_EQ(envelope->GetCount(), 3);
    EXPECT_EQ(envelope->GetItem(0)->GetValue(), -6.5f);
    // "loud" cannot be read, so the new point keeps its initial 0, and the rest of the element is
    // still taken.
    EXPECT_EQ(envelope->GetItem(1)->GetValue(), 0.0f);
    EXPECT_EQ(envelope->GetItem(1)->GetTag(), "t");
    for (int32_t i = 0; i < 3; ++i) {
        // The Class attribute of the third element has no effect: the envelope makes its own kind
        // of point for each element.
        EXPECT_NE(Supports<TEnvelopePoint>(envelope->GetListItem(i)), nullptr);
        // Points lock with their envelope.
        EXPECT_EQ(Supports<TEnvelopePoint>(envelope->GetListItem(i))->Mutex(), envelope->Mutex());
    }
    // An unreadable value keeps what the point had.
    auto point = Supports<TEnvelopePoint>(envelope->GetListItem(0));
    auto pointDocument = LoadXMLString("<EnvelopePoint Position=\"1.000\" Value=\"?\"/>");
    point->LoadFromXML(pointDocument->DocumentElement());
    EXPECT_EQ(point->GetValue(), -6.5f);
}

TEST_F(EnvelopeTest, ValueTreeHoldsPositionTagAndValueWithoutClass) {
    auto envelope = NewEnvelope();
    envelope->AddPoint(2, -6, "duck");
    TRef<IPersistentStorage> tree = envelope->Save();
    EXPECT_EQ(tree->AsJSon(false, false), R"({"Items":[{"Position":2,"Tag":"duck","Value":-6}]})");
    auto copy = NewEnvelope();
    copy->Load(tree);
    ASSERT_EQ(copy->GetCount(), 1);
    EXPECT_EQ(copy->GetItem(0)->GetTag(), "duck");
    // Loading fills the sorted arrays as well as the list.
    EXPECT_EQ(copy->GetPosition(0), 2);
}

TEST_F(EnvelopeTest, AChangedPointChangesTheEnvelope) {
    auto envelope = NewEnvelope();
    TRef<IEnvelopePoint> point = envelope->AddPoint(2, -6, "");
    // Observed only after the point was added, so the change that is waited for comes from
    // SetPosition.
    queue->Observe(envelope.get());
    point->SetPosition(5);
    ASSERT_TRUE(recorder.WaitFor(1));
    bool envelopeChanged = false;
    // The envelope's message need not be the first to arrive, so the loop goes through them until
    // it is found or WaitFor gives up.
    for (size_t n = 1; !envelopeChanged && recorder.WaitFor(n); ++n)
        envelopeChanged = recorder.Received()[n - 1].type == "ENVELOPE_CHANGE";
    EXPECT_TRUE(envelopeChanged);
    EXPECT_EQ(envelope->GetPosition(0), 5);
}

} // namespace kestrova::test
