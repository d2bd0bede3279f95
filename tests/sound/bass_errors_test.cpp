// Error texts, the call check and the per-thread last error.
#include "sound/bass_errors.h"
#include "sound/sound.h"

#include <gtest/gtest.h>

#include <thread>

namespace kestrova::test {
namespace {

using namespace sound;

// Pins how the sound layer reports failures: the text for a code, the exception built from it and
// the last code kept for a thread. The text test is a plain table lookup, while the other two make
// sound calls succeed or fail and then read what was left behind. The order of calls inside those
// two therefore matters, since a later sound call may replace the code that the next check reads.
TEST(BassErrorText, EveryCodeHasItsText) {
    // The last rows cover the edges. Codes without a text of their own, such as 10 or -1, give
    // just the number, and 0 is treated the same way. In the final row the value is 30064771074,
    // yet the text and the printed number are those of 2, so the upper 32 bits do not count.
    const std::pair<int64_t, const char*> table[] = {
        {1, "memory error (BASS error 1)"},
        {2, "can't open the file (BASS error 2)"},
        {3, "can't find a free sound driver (BASS error 3)"},
        {4, "the sample buffer was lost (BASS error 4)"},
        {5, "invalid handle (BASS error 5)"},
        {6, "unsupported sample format (BASS error 6)"},
        {7, "invalid position (BASS error 7)"},
        {8, "BASS_Init has not been successfully called (BASS error 8)"},
        {9, "BASS_Start has not been successfully called (BASS error 9)"},
        {14, "already initialized/paused/whatever (BASS error 14)"},
        {18, "can't get a free channel (BASS error 18)"},
        {19, "an illegal type was specified (BASS error 19)"},
        {20, "an illegal parameter was specified (BASS error 20)"},
        {21, "no 3D support (BASS error 21)"},
        {22, "no EAX support (BASS error 22)"},
        {23, "illegal device number (BASS error 23)"},
        {24, "not playing (BASS error 24)"},
        {25, "illegal sample rate (BASS error 25)"},
        {27, "the stream is not a file stream (BASS error 27)"},
        {29, "no hardware voices available (BASS error 29)"},
        {31, "the MOD music has no sequence data (BASS error 31)"},
        {32, "no internet connection could be opened (BASS error 32)"},
        {33, "couldn't create the file (BASS error 33)"},
        {34, "effects are not enabled (BASS error 34)"},
        {37, "requested data is not available (BASS error 37)"},
        {38, "the channel is a \"decoding channel\" (BASS error 38)"},
        {39, "a sufficient DirectX version is not installed (BASS error 39)"},
        {40, "connection timedout (BASS error 40)"},
        {41, "unsupported file format (BASS error 41)"},
        {42, "unavailable speaker (BASS error 42)"},
        {43, "invalid BASS version (used by add-ons) (BASS error 43)"},
        {44, "codec is not available/supported (BASS error 44)"},
        {45, "the channel/file has ended (BASS error 45)"},
        {2000, "ACM codec selection cancelled (BASS error 2000)"},
        {2100, "access denied (invalid password) (BASS error 2100)"},
        {4000, "Not a decoding channel (BASS error 4000)"},
        {4001, "BPM/Beat detection is in use (BASS error 4001)"},
        {0, "BASS error 0"},
        {10, "BASS error 10"},
        {46, "BASS error 46"},
        {-1, "BASS error -1"},
        {(int64_t{7} << 32) | 2, "can't open the file (BASS error 2)"},
    };
    for (const auto& [code, text] : table) EXPECT_EQ(BassErrorText(code), text) << code;
}

TEST(CheckBass, RaisesTheFunctionNameWithTheLastErrorText) {
    // The failed open leaves its code with this thread, and reading it with ErrorGetCode does not
    // clear it, so CheckBass below still finds it.
    EXPECT_EQ(StreamCreateFile("/nonexistent/folder/missing.wav", STREAM_DECODE), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_FILEOPEN);
    try {
        // CheckBass takes the outcome of a call already made. The name is used as passed, which is
        // why the message says BASS_StreamCreate although StreamCreateFile failed.
        CheckBass("BASS_StreamCreate", false);
        FAIL() << "no exception";
    } catch (const EBassAudio& e) {
        EXPECT_STREQ(e.what(), "BASS_StreamCreate: can't open the file (BASS error 2)");
    }
    // No sound call has succeeded since the failed open, so it is the true result that prevents
    // the exception, not a cleared code.
    EXPECT_NO_THROW(CheckBass("BASS_StreamCreate", true));
}

TEST(ErrorGetCode, IsKeptPerThreadAndResetBySuccess) {
    EXPECT_TRUE(SetConfig(CONFIG_NET_PREBUF, 75));
    EXPECT_EQ(ErrorGetCode(), 0);
    // The join comes before the next check, so the 0 read afterwards shows separate storage and
    // not a thread that had yet to fail.
    std::thread([] {
        EXPECT_EQ(ChannelIsActive(0xDEAD), ACTIVE_STOPPED);
        EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
    }).join();
    EXPECT_EQ(ErrorGetCode(), 0);
    EXPECT_FALSE(SetConfig(CONFIG_NET_PREBUF, 101));
    EXPECT_EQ(ErrorGetCode(), ERROR_ILLPARAM);
    // ERROR_ILLPARAM from the refused 101 is still set here, so the 0 that follows must come from
    // this success.
    EXPECT_TRUE(SetDevice(0));
    EXPECT_EQ(ErrorGetCode(), 0);
}

} // namespace
} // namespace kestrova::test
