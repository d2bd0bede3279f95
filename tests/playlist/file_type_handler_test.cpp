// The handler base (its texts, whitespace, gains, ReplayGain) and the choice of a file item's
// handler among the registered classes.

#include "playlist/file_types/base_file_type_handler.h"
#include "playlist/file_types/bass_file_type_handler.h"
#include "playlist/file_types/mp2_file_type_handler.h"
#include "support/file_item_fixture.h"

#include <cmath>
#include <optional>

namespace kestrova::test {
namespace {

// Exposes the helpers of the base to the tests.
class THelperHandler : public TBaseFileTypeHandler {
    KESTROVA_CLASS(THelperHandler)
public:
    using TBaseFileTypeHandler::TBaseFileTypeHandler;
    using TBaseFileTypeHandler::ApplyReplayGain;
    using TBaseFileTypeHandler::StripWhitespace;
};
KESTROVA_CLASS_IMPL(THelperHandler)

// Two handler classes that score the same for every item, and one that scores higher.
class TFirstEqualHandler : public TBaseFileTypeHandler {
    KESTROVA_CLASS(TFirstEqualHandler)
public:
    using TBaseFileTypeHandler::TBaseFileTypeHandler;
    // A fixed score, whatever the item. TSecondEqualHandler inherits it, so both classes score 5
    // and only the order of registration can decide.
    static int32_t SupportsItem(const TRef<IFilePlaylistItem>&) { return 5; }
};
KESTROVA_CLASS_IMPL(TFirstEqualHandler)
class TSecondEqualHandler : public TFirstEqualHandler {
    KESTROVA_CLASS(TSecondEqualHandler)
public:
    using TFirstEqualHandler::TFirstEqualHandler;
};
KESTROVA_CLASS_IMPL(TSecondEqualHandler)

TEST(ParseGain, ReadsTheNumberOfGainTexts) {
    // The unit is optional and a comma counts as a decimal separator, so "3,5 dB" reads as 3.5.
    // Text without a number is refused.
    struct TCase {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {"-7.5 dB", -7.5}, {"+18.30 dB", 18.3}, {"+3 dB", 3.0}, {"1.2", 1.2},
        {"3,5 dB", 3.5},   {"-0.25dB", -0.25},  {"abc", {}},    {"", {}},
        {"dB", {}},
    };
    for (const TCase& c : cases) {
        double value = 0;
        const bool parsed = ParseGain(c.text, value);
        EXPECT_EQ(parsed, c.expected.has_value()) << c.text;
        if (c.expected && parsed) {
            EXPECT_DOUBLE_EQ(value, *c.expected) << c.text;
        }
    }
}

class TFileTypeHandlerBaseTest : public TFileItemFixture {
protected:
    // Binds the handler to the item by hand, so the helpers are tested without the choice among
    // registered classes.
    TRef<THelperHandler> HelperFor(const TRef<TFilePlaylistItem>& item) {
        auto handler = New<THelperHandler>(Inst());
        handler->SetItem(TRef<IFilePlaylistItem>(item.get()));
        return handler;
    }
};

TEST_F(TFileTypeHandlerBaseTest, BaseSupportsNothingAndNamesEachOperation) {
    auto handler = New<TBaseFileTypeHandler>(Inst());
    EXPECT_TRUE(handler->GetCapabilities().Empty());
    // Takes any callable, because the operations differ in what they return. Each must raise a
    // text that starts with its own name.
    auto expectText = [](auto operation, const std::string& text) {
        try {
            operation();
            ADD_FAILURE() << "no exception for " << text;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    };
    expectText([&] { handler->ReadDuration(); }, "ReadDuration: Not supported");
    expectText([&] { handler->ReadTags(); }, "ReadTags: Not supported");
    expectText([&] { handler->WriteTags(); }, "WriteTags: Not supported");
    expectText([&] { handler->ReadNativeTags(); }, "ReadNativeTags: Not supported");
    expectText([&] { handler->GetTagData("TIT2"); }, "GetTagData: Not supported");
}

TEST_F(TFileTypeHandlerBaseTest, StripWhitespaceOnlyWithItsOption) {
    auto item = NewFileItem(File("a.flac"));
    auto handler = HelperFor(item);
    SetImportOptions({fioStripWhitespace});
    // Both leading spaces go, but one of the two trailing spaces stays.
    EXPECT_EQ(handler->StripWhitespace("  Best  "), "Best ");
    EXPECT_EQ(handler->StripWhitespace("\tBest"), "Best");
    EXPECT_EQ(handler->StripWhitespace("   "), "");
    SetImportOptions({});
    EXPECT_EQ(handler->StripWhitespace("  Best  "), "  Best  ");
    handler->SetItem(nullptr);
}

TEST_F(TFileTypeHandlerBaseTest, ReplayGainChoosesGainAndLimitsClipping) {
    // With clipping prevention the gain is capped at 20 * log10(1 / peak). For a peak of 1.2 that
    // is about -1.58 dB, so +3 dB is lowered to it, while -7.5 dB is already below and stays.
    struct TCase {
        std::vector<std::string> tags;
        std::initializer_list<TFileImportOption> options;
        float expected;
    } cases[] = {
        {{"REPLAYGAIN_TRACK_GAIN=-7.5 dB", "REPLAYGAIN_TRACK_PEAK=1.2"},
         {fioReplayGainPreventClipping}, -7.5f},
        {{"REPLAYGAIN_TRACK_GAIN=+3 dB", "REPLAYGAIN_TRACK_PEAK=1.2"},
         {fioReplayGainPreventClipping}, static_cast<float>(20 * std::log10(1 / 1.2))},
        {{"REPLAYGAIN_TRACK_GAIN=+3 dB", "REPLAYGAIN_TRACK_PEAK=1.2"}, {}, 3.0f},
        {{"replaygain_track_gain=-2 dB"}, {}, -2.0f},
        {{"REPLAYGAIN_TRACK_GAIN=-2 dB", "REPLAYGAIN_ALBUM_GAIN=-4 dB"}, {fioReplayGainAlbum}, -4.0f},
        {{"REPLAYGAIN_TRACK_GAIN=-2 dB"}, {fioReplayGainAlbum}, 1.5f}, // unchanged: no fallback
        {{"REPLAYGAIN_TRACK_GAIN=abc"}, {}, 1.5f},                     // unchanged: no number
    };
    for (const TCase& c : cases) {
        auto item = NewFileItem(File("a.flac"));
        // None of the tags gives 1.5, so finding it afterwards means that the gain was left alone.
        item->SetAmplification(1.5f);
        auto handler = HelperFor(item);
        SetImportOptions(c.options);
        handler->ApplyReplayGain(c.tags);
        EXPECT_NEAR(item->GetAmplification(), c.expected, 0.01) << c.tags.front();
        handler->SetItem(nullptr);
    }
}

TEST_F(TFileTypeHandlerBaseTest, HandlerOfHighestScoreServesTheItem) {
    auto mp3 = NewFileItem(File("a.mp3"));
    EXPECT_NE(Supports<TMP3FileTypeHandler>(mp3->GetFileTypeHandler()), nullptr);
    EXPECT_EQ(Supports<TMP2FileTypeHandler>(mp3->GetFileTypeHandler()), nullptr);
    // Cached until the name changes.
    EXPECT_EQ(mp3->GetFileTypeHandler().get(), mp3->GetFileTypeHandler().get());
    // A new name must drop the kept handler. The extension is in capitals to show that case does
    // not matter for the choice.
    mp3->SetFilename(File("b.MPG"));
    EXPECT_NE(Supports<TMP2FileTypeHandler>(mp3->GetFileTypeHandler()), nullptr);
    auto flac = NewFileItem(File("a.flac"));
    EXPECT_NE(Supports<TBassFileTypeHandler>(flac->GetFileTypeHandler()), nullptr);
}

TEST_F(TFileTypeHandlerBaseTest, FirstRegisteredWinsATieOfScores) {
    // A factory of its own keeps the fixture's classes out, so only the two tied ones compete.
    TFactory own(*instance);
    instance->SetFactory(&own);
    own.RegisterClass(IFileTypeHandler::IID, TBaseFileTypeHandler::FactoryClassOf<TFirstEqualHandler>(), 0);
    own.RegisterClass(IFileTypeHandler::IID, TBaseFileTypeHandler::FactoryClassOf<TSecondEqualHandler>(), 0);
    {
        auto item = NewFileItem(File("a.mp3"));
        TRef<IFileTypeHandler> handler = item->GetFileTypeHandler();
        // The second class derives from the first, so this check would pass for either; the next
        // one rules the second out.
        EXPECT_NE(Supports<TFirstEqualHandler>(handler), nullptr);
        EXPECT_EQ(Supports<TSecondEqualHandler>(handler), nullptr);
    }
    // The local factory is destroyed when the test returns, so the instance must be given the
    // fixture's factory again. The inner block has released the item and its handler by then.
    instance->SetFactory(factory.get());
}

TEST_F(TFileTypeHandlerBaseTest, WithoutAClassAPlainHandlerThatIsNotKept) {
    TFactory empty(*instance);
    instance->SetFactory(&empty);
    {
        auto item = NewFileItem(File("a.mp3"));
        // Held while the next handler is requested, so the new object cannot reuse this address
        // and the comparison below is reliable.
        TRef<IFileTypeHandler> first = item->GetFileTypeHandler();
        EXPECT_TRUE(first->GetCapabilities().Empty());
        EXPECT_NE(first.get(), item->GetFileTypeHandler().get());
        // The base handler raises for tag data, but the item answers with an empty text, so
        // callers need not handle a missing class.
        EXPECT_EQ(item->GetFileTagData("TIT2"), "");
    }
    instance->SetFactory(factory.get());
}

} // namespace
} // namespace kestrova::test
