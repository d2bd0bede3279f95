/*
 * Checks copying, appending, seeking and temporary files at the stream level. Most tests fill a
 * memory stream with a numbered byte pattern, so IsStaircase can tell from the content which
 * offset a block came from. The shared stream tests put views with their own positions over one
 * such stream. The last test follows a temporary file from its creation, through a stream that
 * takes it over, to its removal.
 */
#include "core/files/kestrova_stream_adapter.h"
#include "core/files/shared_stream.h"
#include "core/files/temp_file_stream.h"
#include "peer_process.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova::test {
namespace {

// A memory stream holding the staircase 0, 1, 2 ... (mod 251) of the given size.
TRef<TMemoryStreamAdapter> Staircase(int32_t size) {
    auto stream = MakeRef<TMemoryStreamAdapter>();
    std::string data(static_cast<size_t>(size), '\0');
    // 251 is prime and so out of step with block sizes that are powers of two: bytes displaced by
    // 256 differ by 5 and are noticed.
    for (int32_t n = 0; n < size; ++n) data[static_cast<size_t>(n)] = static_cast<char>(n % 251);
    stream->Write(data.data(), size);
    // Writing leaves the position at the end, so without this a reader would get nothing.
    stream->Seek(0, TSeekOrigin::soBeginning);
    return stream;
}

// A source that hands out at most kLimit bytes per read, as a pipe or socket would.
class TTrickleStream final : public TRefCounted, public IStream {
public:
    // Must stay below the copy block size, or a read would not come back short.
    static constexpr int32_t kLimit = 1000;
    explicit TTrickleStream(TRef<IStream> inner) : m_inner(std::move(inner)) {}
    void Lock() override {}
    void Unlock() override {}
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return m_inner->Seek(offset, origin); }
    int32_t Read(void* buffer, int32_t count) override { return m_inner->Read(buffer, std::min(count, kLimit)); }
    // Reports the full size although a read gives less, so a copy that trusted the size would
    // behave differently from one that goes by the bytes read.
    int64_t GetSize() override { return m_inner->GetSize(); }

private:
    TRef<IStream> m_inner;
};

TEST(StreamAdapter, AppendWritesAtTheEndWhereverThePositionIs) {
    auto stream = Staircase(10);
    // Written at position 3, the tail would replace 3, 4 and 5 and leave the size at 10.
    stream->Seek(3, TSeekOrigin::soBeginning);
    const char tail[] = {10, 11, 12};
    EXPECT_EQ(stream->Append(tail, 3), 3);
    EXPECT_EQ(stream->GetSize(), 13);
    std::string bytes = stream->Bytes();
    EXPECT_TRUE(IsStaircase(bytes.data(), 0, 13));
}

TEST(StreamAdapter, CopyFromCopiesEveryFullBlockAndTheLastShortOne) {
    // From position 5 this leaves two full blocks and a last one of 118 bytes.
    constexpr int32_t kSize = 2 * TKestrovaStreamAdapter::kCopyBlockSize + 123;
    auto source = Staircase(kSize);
    source->Seek(5, TSeekOrigin::soBeginning); // copying starts at the source's position
    auto target = MakeRef<TMemoryStreamAdapter>();
    target->CopyFrom(TRef<IStream>(source.get()));
    std::string bytes = target->Bytes();
    // Must hold before the comparison below, which reads kSize - 5 bytes from the buffer.
    ASSERT_EQ(static_cast<int32_t>(bytes.size()), kSize - 5);
    EXPECT_TRUE(IsStaircase(bytes.data(), 5, kSize - 5));
}

TEST(StreamAdapter, CopyFromStopsAfterTheFirstShortBlock) {
    auto source = MakeRef<TTrickleStream>(TRef<IStream>(Staircase(100000).get()));
    auto target = MakeRef<TMemoryStreamAdapter>();
    target->CopyFrom(TRef<IStream>(source.get()));
    // A read shorter than the block counts as the end of the source: of 100000 bytes the first
    // 1000 arrive. A source that gives less than asked before its end is therefore copied in part.
    EXPECT_EQ(target->GetSize(), TTrickleStream::kLimit);
}

class SharedStreamSeek : public ::testing::Test {
protected:
    TRef<TTestInstance> instance = NewTestInstance();
    // The pattern stream is 1000 bytes long, the upper limit for the targets in the cases below.
    TRef<TSharedStream> view = New<TSharedStream>(TInstanceRef(instance.get()), TRef<IStream>(Staircase(1000).get()));
};

TEST_F(SharedStreamSeek, TargetsAreClampedToTheStream) {
    struct TCase {
        int64_t start, offset;
        TSeekOrigin origin;
        int64_t expected;
    };
    const TCase cases[] = {
        {0, 10, TSeekOrigin::soBeginning, 10},
        {0, 5000, TSeekOrigin::soBeginning, 1000},        // past the end stops at the size
        {0, -7, TSeekOrigin::soBeginning, 0},             // a negative target stops at 0
        {100, 50, TSeekOrigin::soCurrent, 150},
        {100, -500, TSeekOrigin::soCurrent, 0},
        {100, INT64_MAX, TSeekOrigin::soCurrent, 1000},   // no overflow on the way
        {100, -10, TSeekOrigin::soEnd, 990},
        {100, 1, TSeekOrigin::soEnd, 1000},
        {100, 3, static_cast<TSeekOrigin>(7), 100},       // an unknown origin leaves the position
    };
    for (const auto& c : cases) {
        // The start values lie within the stream, so this first seek is not clamped and the case
        // begins where it says.
        view->Seek(c.start, TSeekOrigin::soBeginning);
        EXPECT_EQ(view->Seek(c.offset, c.origin), c.expected) << c.start << " + " << c.offset;
    }
}

TEST_F(SharedStreamSeek, ViewsOverOneStreamKeepPositionsOfTheirOwn) {
    // Takes the stream from the first view, so both read the same bytes.
    auto second = New<TSharedStream>(TInstanceRef(instance.get()), view->Stream());
    view->Seek(300, TSeekOrigin::soBeginning);
    char a[10], b[10];
    ASSERT_EQ(view->Read(a, 10), 10);
    ASSERT_EQ(second->Read(b, 10), 10);
    EXPECT_TRUE(IsStaircase(a, 300, 10));
    EXPECT_TRUE(IsStaircase(b, 0, 10));
    view->Seek(995, TSeekOrigin::soBeginning);
    // Five bytes are left at 995, so the read is short, and the next one gives 0 at the end
    // instead of raising.
    EXPECT_EQ(view->Read(a, 10), 5);
    EXPECT_EQ(view->Read(a, 10), 0);
}

TEST(TempFile, IsPrivateExclusiveAndDeletedWithItsStream) {
    TTempFolder folder;
    std::string name;
    {
        TTempFile file = CreateTempFile(folder.Path() + "/", ".tmp");
        name = file.name;
        EXPECT_EQ(name.rfind(folder.Path() + "/Kestrova-{", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 5), "}.tmp");
        struct stat info {};
        ASSERT_EQ(::lstat(name.c_str(), &info), 0);
        // Read and write for the owner, nothing for group and others.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        // Leaves the descriptor at offset 3. The stream made next still reads from the first byte.
        ASSERT_EQ(::write(file.fd, "abc", 3), 3);
        TTempFileStream stream(file);
        char buffer[4] = {};
        // Asks for 4 bytes where 3 exist. The fourth stays zero from the initialisation and ends
        // the string for the comparison below.
        EXPECT_EQ(stream.Read(buffer, 4), 3);
        EXPECT_STREQ(buffer, "abc");
        EXPECT_THROW(stream.Write("x", 1), EInOutError);
    }
    // The stream was destroyed at the end of the block, and the file went with it.
    EXPECT_FALSE(std::filesystem::exists(name));
}

} // namespace
} // namespace kestrova::test
