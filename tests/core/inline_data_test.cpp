/*
 * Checks the binary data object that holds its content in memory, and the Base64 functions used
 * for its text form. The fixture lets a message queue observe the object and pass each message to
 * a recorder, so the tests can see the change notices as well as the content, size and hash.
 */
#include "core/base64.h"
#include "core/inline_data.h"
#include "support/test_files.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <random>

namespace kestrova::test {
namespace {

class InlineDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        instance = NewTestInstance();
        queue = std::make_unique<TDefaultMessageQueue>(TInstanceRef(instance.get()), nullptr);
        // Set before Observe, so that no message can arrive without a handler.
        queue->SetOnMessage([this](const TMessageRef& m) { recorder.Record(m); });
        data = New<TInlineData>(TInstanceRef(instance.get()));
        queue->Observe(data.get());
    }
    void TearDown() override {
        // The queue is taken down by hand because its handler uses recorder, which is declared
        // later and would otherwise be destroyed first.
        queue->StopObserving(data.get());
        data.Reset();
        queue.reset();
    }

    TRef<TTestInstance> instance;
    std::unique_ptr<TDefaultMessageQueue> queue;
    TRecorder recorder;
    TRef<TInlineData> data;
};

TEST_F(InlineDataTest, HashFollowsEveryChange) {
    EXPECT_EQ(data->GetHash(), "");
    EXPECT_FALSE(data->HasData());
    data->Clear();
    // A new object has no hash at all, while Clear computes one: this is the MD5 of zero bytes.
    EXPECT_EQ(data->GetHash(), "D41D8CD98F00B204E9800998ECF8427E");
    ASSERT_TRUE(recorder.WaitFor(1));
    auto received = recorder.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type, "CHANGE");
    // The notice carries the largest 32-bit value, 2^32 - 1.
    EXPECT_EQ(received[0].data.at(0).AsLongWord(), 4294967295u);

    data->SetBase64String("aGVsbG8=");
    EXPECT_EQ(data->GetSize(), 5);
    EXPECT_TRUE(data->HasData());
    // The MD5 of "hello", the five decoded bytes.
    EXPECT_EQ(data->GetHash(), "5D41402ABC4B2A76B9719D911017C592");
    EXPECT_THROW(data->SetBase64String("aGV*bG8="), EConvertError);
    EXPECT_EQ(data->GetSize(), 5); // a bad text changes nothing
    // Line breaks and blanks within the text are skipped, even before the padding.
    data->SetBase64String("aGVs\r\nbG8 =");
    EXPECT_EQ(data->GetHash(), "5D41402ABC4B2A76B9719D911017C592");
}

TEST_F(InlineDataTest, Base64AgreesWithCoreutils) {
    KESTROVA_REQUIRE_TOOL("base64");
    TTempFolder folder;
    // The fixed seed gives the same bytes on every run.
    std::mt19937 random(3);
    std::string bytes(200, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    WriteBytes(folder.File("blob.bin"), bytes);
    data->LoadFromFile(folder.File("blob.bin"));
    // Option -w 0 turns off line wrapping, since GetBase64String returns a single line.
    std::string expected = RunTool("base64 -w 0 " + ShellQuote(folder.File("blob.bin"))).output;
    EXPECT_EQ(data->GetBase64String(), expected);
    EXPECT_EQ(DecodeBase64(expected), bytes);
}

TEST_F(InlineDataTest, WriteToStreamAppendsAtTheTargetsPosition) {
    data->SetBase64String(EncodeBase64("DATA"));
    auto target = MakeRef<TMemoryStream>();
    target->Write("0123456789", 10);
    // Writing starts at position 4 and replaces 4567, which leaves the position at 4 + 4 = 8.
    target->Seek(4, TSeekOrigin::soBeginning);
    data->WriteToStream(target);
    EXPECT_EQ(target->Bytes(), "0123DATA89");
    EXPECT_EQ(target->Seek(0, TSeekOrigin::soCurrent), 8);

    auto copy = New<TInlineData>(TInstanceRef(instance.get()));
    copy->Assign(data);
    EXPECT_EQ(copy->GetHash(), data->GetHash());
    // The position is still 8, yet the whole content is loaded from the beginning.
    copy->LoadFromStream(target);
    EXPECT_EQ(copy->GetBase64String(), EncodeBase64("0123DATA89"));
}

TEST(Base64Test, ValuesAndErrors) {
    EXPECT_EQ(EncodeBase64(""), "");
    EXPECT_EQ(EncodeBase64("f"), "Zg==");
    EXPECT_EQ(EncodeBase64("fo"), "Zm8=");
    EXPECT_EQ(EncodeBase64("foo"), "Zm9v");
    EXPECT_EQ(DecodeBase64Value("base64:"), "");
    // The prefix is matched with its case; any other text comes back unchanged.
    EXPECT_EQ(DecodeBase64Value("Base64:aGk="), "Base64:aGk=");
    EXPECT_EQ(DecodeBase64Value("base64:c2VjcmV0"), "secret");
    std::string value = EncodeBase64Value(std::string(100, 'x'));
    EXPECT_EQ(value.substr(0, 7), "base64:");
    // 100 bytes become 136 characters, broken after 76 per line. The prefix is not counted, so the
    // first break is at 7 + 76 = 83.
    EXPECT_EQ(value.find("\r\n"), 7u + 76u);
    EXPECT_EQ(DecodeBase64Value(value), std::string(100, 'x'));
    // Padding may only stand at the end.
    EXPECT_THROW(DecodeBase64("Zg=x"), EConvertError);
    // One character carries 6 bits, too few for a byte.
    EXPECT_THROW(DecodeBase64("Z"), EConvertError);
}

} // namespace
} // namespace kestrova::test
