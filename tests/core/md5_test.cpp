/*
 * Checks MD5 digests of strings, of data fed in pieces and of streams. Expected values come from a
 * fixed table for short texts and from the md5sum tool for a large random block. The stream tests
 * also require that the read position is put back, both after a full digest and when a read throws
 * halfway.
 */
#include "core/exceptions.h"
#include "core/md5.h"
#include "core/memory_stream.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace kestrova::test {
namespace {

struct TDigestCase {
    std::string text, hex;
};

class MD5SuiteTest : public ::testing::TestWithParam<TDigestCase> {};

TEST_P(MD5SuiteTest, AgreesWithTheRfcSuite) {
    EXPECT_EQ(MD5DigestToHex(MD5DigestOfString(GetParam().text)), GetParam().hex);
    // The same bytes fed in uneven pieces give the same digest.
    TMD5Context context;
    MD5Init(context);
    const std::string& text = GetParam().text;
    // Steps grow 1, 3, 7, 15, 31 and so on. The 80-character text is cut at 1, 4, 11, 26 and 57,
    // and the min shortens the last piece to 23, which crosses MD5's 64-byte block boundary. An
    // empty text makes no update call at all.
    for (size_t pos = 0, step = 1; pos < text.size(); pos += step, step = step * 2 + 1)
        MD5Update(context, text.data() + pos, std::min(step, text.size() - pos));
    TMD5Digest digest;
    MD5Final(digest, context);
    EXPECT_EQ(MD5DigestToHex(digest), GetParam().hex);
}

INSTANTIATE_TEST_SUITE_P(
    Rfc1321, MD5SuiteTest,
    ::testing::Values(
        TDigestCase{"", "D41D8CD98F00B204E9800998ECF8427E"}, TDigestCase{"a", "0CC175B9C0F1B6A831C399E269772661"},
        TDigestCase{"abc", "900150983CD24FB0D6963F7D28E17F72"},
        TDigestCase{"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        TDigestCase{"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        TDigestCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                    "D174AB98D277D9F5A5611C2C9F419D9F"},
        TDigestCase{"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                    "57EDF4A22BE3C955AC49DA2E2107B67A"}));

std::string RandomBytes(size_t count, unsigned seed) {
    // The fixed seed makes a failure repeatable; the cast keeps the low byte of each generated
    // number.
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

TEST(MD5StreamTest, AgreesWithMd5sumAndKeepsThePosition) {
    KESTROVA_REQUIRE_TOOL("md5sum");
    TTempFolder folder;
    // 1000003 is 15625 blocks of 64 bytes plus 3, so the last block is a partial one.
    std::string bytes = RandomBytes(1000003, 7);
    WriteBytes(folder.File("data.bin"), bytes);
    // md5sum prints 32 lower-case hex digits and then the file name, hence the cut here and the
    // upper-casing below.
    std::string expected = RunTool("md5sum " + ShellQuote(folder.File("data.bin"))).output.substr(0, 32);
    for (char& c : expected) c = static_cast<char>(toupper(c));

    auto stream = MakeRef<TMemoryStream>();
    stream->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    // The digest must cover the whole stream although the position stands in the middle, and must
    // come back to 5000 afterwards.
    stream->Seek(5000, TSeekOrigin::soBeginning);
    EXPECT_EQ(MD5DigestToHex(MD5DigestOfStream(*stream)), expected);
    EXPECT_EQ(stream->Seek(0, TSeekOrigin::soCurrent), 5000);
}

// A stream whose reads fail after a number of blocks.
class TFailingStream final : public TRefCounted, public IStream {
public:
    void Lock() override {}
    void Unlock() override {}
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        if (origin == TSeekOrigin::soBeginning) m_position = offset;
        else if (origin == TSeekOrigin::soCurrent) m_position += offset;
        else m_position = kSize + offset;
        return m_position;
    }
    int32_t Read(void* buffer, int32_t count) override {
        // The start position decides: a read starting below 50000 succeeds in full, one starting
        // at 50000 or beyond throws.
        if (m_position >= kSize / 2) throw EInOutError("device gone");
        std::memset(buffer, 1, static_cast<size_t>(count));
        m_position += count;
        return count;
    }
    int64_t GetSize() override { return kSize; }

private:
    static constexpr int64_t kSize = 100000;
    int64_t m_position = 0;
};

TEST(MD5StreamTest, AFailingReadStillRestoresThePosition) {
    auto stream = MakeRef<TFailingStream>();
    // 1234 is neither the start nor a place where reads fail, so finding it again shows that the
    // position was restored.
    stream->Seek(1234, TSeekOrigin::soBeginning);
    EXPECT_THROW(MD5DigestOfStream(*stream), EInOutError);
    EXPECT_EQ(stream->Seek(0, TSeekOrigin::soCurrent), 1234);
}

} // namespace
} // namespace kestrova::test
