// Recording from the private test sound server: the monitors of its null sinks are inputs,
// and paplay feeds the sinks with tones the tests write.

#include "core/simple_thread.h"
#include "graph_test_support.h"
#include "sound/record.h"
#include "support/pulse_test_server.h"
#include "support/tone_analysis.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>

namespace kestrova::sound {
namespace {

using test::TPulseTestServer;

// Collects every block a recording delivers, and the names of the threads it came on.
struct TCollector {
    // Guards bytes and threads, which the recording's thread appends to while the test's thread
    // may read them. sleepMs is read without it, so set that before the recording starts.
    std::mutex lock;
    std::vector<uint8_t> bytes;
    // A name is added only when it differs from the last one, so a steady thread leaves one entry
    // and a switch to another thread adds a second.
    std::vector<std::string> threads;
    int sleepMs = 0;

    // The user pointer is the collector given to RecordStart, so the collector has to outlive the
    // recording.
    static bool Proc(HRECORD, const void* buffer, uint32_t length, void* user) {
        auto* self = static_cast<TCollector*>(user);
        {
            std::lock_guard guard(self->lock);
            const auto* data = static_cast<const uint8_t*>(buffer);
            self->bytes.insert(self->bytes.end(), data, data + length);
            const std::string name = GetCurrentThreadName();
            if (self->threads.empty() || self->threads.back() != name) self->threads.push_back(name);
        }
        // Sleeps after the guard's scope has ended, so a slow procedure does not hold up a reader
        // of the collected data.
        if (self->sleepMs) std::this_thread::sleep_for(std::chrono::milliseconds(self->sleepMs));
        return true;
    }
    // Copies the collected bytes out under the lock as samples of T, which must match the format
    // recorded. The division drops an incomplete last sample: 10 bytes read as float give 2
    // samples, and 8 bytes are copied.
    template <class T> std::vector<T> Samples() {
        std::lock_guard guard(lock);
        std::vector<T> samples(bytes.size() / sizeof(T));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(T));
        return samples;
    }
};

const char* const kLoadStereo =
    "load-module module-null-sink sink_name=kestrova_stereo sink_properties=device.description=KestrovaStereo "
    "rate=44100 channels=2 format=float32le norewinds=1";

// Builds a command whose shell substitution looks up the module's index by its sink name. The
// blank or tab required after the name keeps a longer name with the same beginning from matching.
std::string UnloadSink(const std::string& sink) {
    return "unload-module $(pactl list short modules | awk '/sink_name=" + sink + "[ \\t]/{print $1}')";
}

class RecordTest : public ::testing::Test {
protected:
    // A fresh in-memory store for each test, so numbers given to inputs in one test do not carry
    // over to the next.
    void SetUp() override { SetRecordDeviceNameStore(m_store); }
    void TearDown() override { SetRecordDeviceNameStore(nullptr); }

    // The number of the input with that server name, -1 when none.
    int32_t NumberOf(const std::string& name) {
        TDeviceInfo info;
        // The walk ends at the first number that is refused, so an absent input with a stored
        // number has to be answered too, or the inputs numbered after it would not be found.
        for (uint32_t n = 0; RecordGetDeviceInfo(n, info); ++n)
            if (info.driver == name) return static_cast<int32_t>(n);
        return -1;
    }
    std::string ToneFile(float amplitude, double seconds) {
        const std::string path = m_folder.File("tone.wav");
        test::WriteFloatWav(path, 44100, 2, test::Tone(1000, amplitude, 44100, 2, int64_t(seconds * 44100)));
        return path;
    }
    // Records the stereo monitor while a 2 s tone of 0.5 plays into its sink.
    void RecordTone(TCollector& collector, uint32_t flags) {
        const int32_t device = NumberOf("kestrova_stereo.monitor");
        ASSERT_GE(device, 0);
        ASSERT_TRUE(RecordInit(device)) << ErrorGetCode();
        const HRECORD record = RecordStart(44100, 2, flags | (10u << 16), &TCollector::Proc, &collector);
        ASSERT_NE(record, 0u) << ErrorGetCode();
        EXPECT_EQ(TPulseTestServer::Instance().Play("kestrova_stereo", ToneFile(0.5f, 2.0)), 0);
        // Leaves time for the end of the tone to reach the procedure before the drop count is read
        // and the recording is freed.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(RecordGetDropped(record), 0u);
        // Freed here, while the caller's collector still exists.
        EXPECT_TRUE(RecordFree());
    }

    // Kept by the fixture as well as handed over, so a test can store numbers in it before inputs
    // are first listed.
    std::shared_ptr<TMemoryDeviceNameStore> m_store = std::make_shared<TMemoryDeviceNameStore>();
    test::TTempFolder m_folder;
};

TEST_F(RecordTest, MonitorsAreInputsNamedByTheirDescription) {
    KESTROVA_REQUIRE_PULSE();
    const int32_t stereo = NumberOf("kestrova_stereo.monitor");
    const int32_t six = NumberOf("kestrova_six.monitor");
    ASSERT_GE(stereo, 0);
    ASSERT_GE(six, 0);
    TDeviceInfo info;
    ASSERT_TRUE(RecordGetDeviceInfo(stereo, info));
    EXPECT_EQ(info.name, "Monitor of KestrovaStereo");
    EXPECT_EQ(info.flags & DEVICE_ENABLED, DEVICE_ENABLED);
    ASSERT_TRUE(RecordGetDeviceInfo(six, info));
    EXPECT_EQ(info.name, "Monitor of KestrovaSix");

    EXPECT_FALSE(RecordGetDeviceInfo(99, info));
    EXPECT_EQ(ErrorGetCode(), 23);
    EXPECT_FALSE(RecordInit(99));
    EXPECT_EQ(ErrorGetCode(), 23);
}

TEST_F(RecordTest, SecondInitOfAnInputAnswersAlready) {
    KESTROVA_REQUIRE_PULSE();
    const int32_t device = NumberOf("kestrova_stereo.monitor");
    ASSERT_TRUE(RecordInit(device));
    EXPECT_FALSE(RecordInit(device));
    EXPECT_EQ(ErrorGetCode(), ERROR_ALREADY);
    TDeviceInfo info;
    ASSERT_TRUE(RecordGetDeviceInfo(device, info));
    EXPECT_EQ(info.flags & DEVICE_INIT, DEVICE_INIT);
    EXPECT_TRUE(RecordSetDevice(device));
    EXPECT_TRUE(RecordFree());
    EXPECT_FALSE(RecordSetDevice(device));
    EXPECT_EQ(ErrorGetCode(), ERROR_INIT);
    // The null user pointer would be dereferenced by the procedure, so this start has to fail
    // before any block is delivered.
    EXPECT_EQ(RecordStart(44100, 2, 0, &TCollector::Proc, nullptr), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_INIT);
}

// The name becomes the end of the test's name, so it may hold only letters, digits and
// underscores. Flags of 0 stand for 16-bit samples.
struct TFormatCase {
    const char* name;
    uint32_t flags;
};

class RecordFormatTest : public RecordTest, public ::testing::WithParamInterface<TFormatCase> {};

TEST_P(RecordFormatTest, RecordsTheToneThatPlaysIntoTheSink) {
    KESTROVA_REQUIRE_PULSE();
    TCollector collector;
    RecordTone(collector, GetParam().flags);
    test::TToneMeasure left, right;
    if (GetParam().flags & SAMPLE_FLOAT) {
        const auto samples = collector.Samples<float>();
        left = test::MeasureTone(samples, 2, 44100, 0);
        right = test::MeasureTone(samples, 2, 44100, 1);
        EXPECT_NEAR(left.peak, 0.5, 0.001);
    } else {
        const auto samples = collector.Samples<int16_t>();
        left = test::MeasureTone(samples, 2, 44100, 0);
        right = test::MeasureTone(samples, 2, 44100, 1);
        // Half of full scale is 0.5 * 32768 = 16384, and 33 is about the same 0.001 of full scale
        // that the float case allows.
        EXPECT_NEAR(left.peak, 16384, 33);
    }
    EXPECT_DOUBLE_EQ(left.peak, right.peak);
    EXPECT_NEAR(left.frequency, 1000, 1);
    EXPECT_NEAR(left.seconds, 2.0, 0.02);
    // Taken only after Samples has returned, since that locks the same non-recursive mutex.
    std::lock_guard guard(collector.lock);
    ASSERT_FALSE(collector.threads.empty());
    for (const std::string& name : collector.threads)
        EXPECT_EQ(name, "RecordThread " + std::to_string(NumberOf("kestrova_stereo.monitor")));
}

INSTANTIATE_TEST_SUITE_P(Formats, RecordFormatTest,
                         ::testing::Values(TFormatCase{"Float", SAMPLE_FLOAT}, TFormatCase{"Int16", 0}),
                         [](const auto& formatCase) { return std::string(formatCase.param.name); });

TEST_F(RecordTest, SlowProcedureLosesNothingWithinTheRing) {
    KESTROVA_REQUIRE_PULSE();
    TCollector collector;
    // Each call now takes at least 200 ms, so sound arriving meanwhile has to be held. RecordTone
    // expects no drops, and the full 2 s length below shows that nothing went missing.
    collector.sleepMs = 200;
    RecordTone(collector, SAMPLE_FLOAT);
    const auto samples = collector.Samples<float>();
    const test::TToneMeasure tone = test::MeasureTone(samples, 2, 44100);
    EXPECT_NEAR(tone.seconds, 2.0, 0.02);
    EXPECT_NEAR(tone.frequency, 1000, 1);
}

TEST_F(RecordTest, NumbersStayWithTheirInputsWhenInputsComeAndGo) {
    KESTROVA_REQUIRE_PULSE();
    TPulseTestServer& server = TPulseTestServer::Instance();
    // Stored numbers of inputs absent now: the listed ones fill the gaps in the server's order.
    m_store->Store(0, "gone.first");
    // With 0 and 2 taken, the free numbers are 1, 3, 4 and so on: the stereo monitor gets 1 and
    // the six-channel one 3.
    m_store->Store(2, "gone.second");
    EXPECT_EQ(NumberOf("kestrova_stereo.monitor"), 1);
    EXPECT_EQ(NumberOf("kestrova_six.monitor"), 3);

    // Unloading the sink takes its monitor away. Number 1 must still answer with the stored name,
    // but without the enabled flag, and initialising it fails as for an unknown number.
    ASSERT_EQ(server.Pactl(UnloadSink("kestrova_stereo")), 0);
    TDeviceInfo info;
    ASSERT_TRUE(RecordGetDeviceInfo(1, info));
    EXPECT_EQ(info.driver, "kestrova_stereo.monitor");
    EXPECT_EQ(info.flags & DEVICE_ENABLED, 0u);
    EXPECT_FALSE(RecordInit(1));
    EXPECT_EQ(ErrorGetCode(), 23);

    // Loaded again, it is listed after the six-channel sink and keeps its number all the same.
    ASSERT_EQ(server.Pactl(kLoadStereo), 0);
    EXPECT_EQ(NumberOf("kestrova_stereo.monitor"), 1);
    EXPECT_EQ(NumberOf("kestrova_six.monitor"), 3);
    ASSERT_TRUE(RecordGetDeviceInfo(1, info));
    EXPECT_EQ(info.flags & DEVICE_ENABLED, DEVICE_ENABLED);

    // An input not seen before takes the lowest number still free, 4, as 0 and 2 stay reserved for
    // the absent inputs.
    ASSERT_EQ(server.Pactl("load-module module-null-sink sink_name=kestrova_new"), 0);
    EXPECT_EQ(NumberOf("kestrova_new.monitor"), 4);
    EXPECT_EQ(server.Pactl(UnloadSink("kestrova_new")), 0);
}

} // namespace
} // namespace kestrova::sound
