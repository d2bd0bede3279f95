/*
 * Drives the serial port classes over a pair of pseudo terminals joined by socat: the code under
 * test opens the near end by name and the tests read and write the far end directly. Bytes written
 * to far come back as "COMPORT_DATA" messages in observer queues, while texts sent through the
 * port wait until ProcessWakeUps runs the GUI thread's work by hand. Naming and port listing need
 * no real device, as they replace the opener and the UART query with functions of their own. Tests
 * that need socat begin with REQUIRE_PTY_PAIR, which fills near, farName and far before a port is
 * asked for.
 */
#include "core/gui_thread_pump.h"
#include "core/serial/com_port_adapter.h"
#include "core/serial/serial_port_manager.h"
#include "core/ini_file_configuration.h"
#include "peer_process.h"
#include "support/test_files.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace kestrova::test {
namespace {

namespace fs = std::filesystem;

// Polls every 5 ms for up to 1000 rounds, about five seconds, so a broken expectation ends in
// false instead of a hang. The condition runs once more after the loop, so it must bear being
// called again after it has returned true.
bool WaitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}

// Everything that reaches an observer queue as "COMPORT_DATA", joined.
std::string ReceivedText(TRecorder& recorder, const std::string& portName) {
    // One write may arrive split over several messages, so the pieces are joined in the order
    // received. data[0] holds the port name and data[1] the bytes.
    std::string text;
    for (const auto& r : recorder.Received())
        if (r.type == "COMPORT_DATA" && r.data[0].AsString() == portName) text += r.data[1].AsString();
    return text;
}

// Reads what arrives at fd within timeoutMs of quiet.
std::string ReadAvailable(int fd, int timeoutMs) {
    std::string text;
    pollfd p{fd, POLLIN, 0};
    // The timeout starts anew after each read, so the function returns once timeoutMs pass without
    // data, not timeoutMs after the call.
    while (::poll(&p, 1, timeoutMs) > 0) {
        char buffer[256];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        // After a hang-up poll keeps reporting the descriptor as ready; leaving on end of file or
        // an error stops this loop from spinning.
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}


// rfind with position 0 can match at the very start alone, so this is a prefix test: a message
// that has "COM Error" further in is not counted.
std::vector<std::string> ComErrors(TTestInstance& instance) {
    std::vector<std::string> errors;
    for (const auto& entry : instance.Logger().Entries())
        if (entry.category == lcError && entry.message.rfind("COM Error", 0) == 0) errors.push_back(entry.message);
    return errors;
}

// The order of the members matters: config is created from the folder's path, and members are
// destroyed in reverse, so socat ends before the instance goes and the folder goes last.
class SerialPorts : public ::testing::Test {
protected:
    void SetUp() override {
        instance->SetConfig(config);
        fs::create_directory(folder.File("sys"));
    }
    // Runs what is still queued for the GUI thread while the fixture's instance is alive, so that
    // one test leaves no work behind for the next.
    void TearDown() override { GetManualGuiThreadPump().ProcessWakeUps(); }

    // A serial manager that probes a fake, empty sysfs tree.
    TRef<TSerialPortManager> Manager(TDeviceOpener opener = OpenSerialDevice) {
        return New<TSerialPortManager>(TInstanceRef(instance.get()),
                                       TSerialSystem{.sysClassTty = folder.File("sys"), .devRoot = folder.File("dev"),
                                                     .opener = std::move(opener)});
    }

    // Starts a socat pty pair: near (our port, "/dev/pts/N") and far (the other end, opened here).
    bool StartPtyPair() {
        if (!ProgramExists("/usr/bin/socat")) return false;
        std::string a = folder.File("a"), b = folder.File("b");
        if (!socat.Start({"/usr/bin/socat", "-d", "-d", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b}))
            return false;
        // socat makes its links some time after it has started. exists follows a link, so both
        // terminals are there once this holds.
        if (!WaitUntil([&] { return fs::exists(a) && fs::exists(b); })) return false;
        // The port is known by its resolved name, such as "/dev/pts/N", and the tests look for
        // this same name in messages, log entries and descriptor counts.
        near = fs::canonical(a).string();
        farName = fs::canonical(b).string();
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process,
        // which a hang-up could then signal.
        far = ::open(farName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        return far >= 0;
    }

    // far is -1 when no pair was made or when a test has closed it itself, so a descriptor is not
    // closed twice.
    ~SerialPorts() override {
        if (far >= 0) ::close(far);
    }

    TTempFolder folder;
    TRef<IConfiguration> config = TIniFileConfiguration::Create(folder.Path());
    TRef<TTestInstance> instance = NewTestInstance();
    TPeerProcess socat;
    std::string near, farName;
    int far = -1;
};

// A macro rather than a function, so that whatever KESTROVA_PEER_MISSING expands to acts in the
// test body itself.
#define REQUIRE_PTY_PAIR()                                                                         \
    if (!StartPtyPair()) KESTROVA_PEER_MISSING("socat could not make a pty pair (Debian package socat)")

TEST_F(SerialPorts, OneObjectPerNameWhateverItsCase) {
    std::vector<std::string> opened;
    // Records the path and fails as a missing device would. The list also shows when the opener is
    // called: two GetPort calls and one Open leave a single entry.
    auto manager = Manager([&](const std::string& path) {
        opened.push_back(path);
        errno = ENOENT;
        return -1;
    });
    IComPort* port = manager->GetPort("COM3");
    EXPECT_EQ(manager->GetPort("com3"), port);
    EXPECT_EQ(port->GetPort(), 3);
    EXPECT_THROW(port->Open(), EInOutError);
    // COM numbers count from 1 and ttyS numbers from 0, so COM3 is /dev/ttyS2.
    EXPECT_EQ(opened, std::vector<std::string>{"/dev/ttyS2"});

    for (int attempt = 0; attempt < 2; ++attempt) { // raised each time: nothing was stored
        try {
            manager->GetPort("LPT1");
            ADD_FAILURE() << "LPT1 accepted";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Invalid port: LPT1");
        }
    }
    struct TCase {
        const char* name;
        int32_t number;
    };
    // The same rule backwards: ttyS4 is port 5. A device outside the ttyS row has no COM number
    // and reports 0.
    for (TCase c : {TCase{"/dev/ttyS4", 5}, TCase{"/dev/ttyUSB0", 0}, TCase{"COM12", 12}})
        EXPECT_EQ(manager->GetPort(c.name)->GetPort(), c.number) << c.name;
}

TEST_F(SerialPorts, IncomingBytesReachEveryObserverUnchanged) {
    REQUIRE_PTY_PAIR();
    auto manager = Manager();
    IComPort* port = manager->GetPort(near);
    // Declared before the queues, whose callbacks refer to them, and so destroyed after them.
    TRecorder first, second;
    TThreadMessageQueue firstQueue(TInstanceRef(instance.get()), nullptr, "TFirstUser");
    TThreadMessageQueue secondQueue(TInstanceRef(instance.get()), nullptr, "TSecondUser");
    firstQueue.SetOnMessage([&](const TMessageRef& m) { first.Record(m); });
    secondQueue.SetOnMessage([&](const TMessageRef& m) { second.Record(m); });
    // Observers are added before Open, so the first bytes read already have somewhere to go.
    port->AddObserver(firstQueue.Handle());
    port->AddObserver(secondQueue.Handle());
    port->Open();
    // The explicit length is needed because the text holds a zero byte: "hello " gives 6 bytes and
    // the escapes with the bracket 6 more. \xC3 would start a two-byte UTF-8 sequence, which "("
    // does not continue.
    const std::string bytes("hello \x00\x01\x80\xFF\xC3(", 12); // not UTF-8
    ASSERT_EQ(::write(far, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    EXPECT_TRUE(WaitUntil([&] { return ReceivedText(first, near).size() >= bytes.size(); }));
    EXPECT_TRUE(WaitUntil([&] { return ReceivedText(second, near).size() >= bytes.size(); }));
    EXPECT_EQ(ReceivedText(first, near), bytes);
    EXPECT_EQ(ReceivedText(second, near), bytes);
    // The queues are declared after the manager and are destroyed before it, so their handles are
    // taken off the port while both still exist.
    port->RemoveObserver(firstQueue.Handle());
    port->RemoveObserver(secondQueue.Handle());
}

TEST_F(SerialPorts, TextsFromWorkerThreadsGoOutInTheGuiThreadInCallOrder) {
    REQUIRE_PTY_PAIR();
    auto manager = Manager();
    IComPort* port = manager->GetPort(near);
    port->Open();
    // Joining the first thread before starting the second fixes the order of these two calls. The
    // writers below run side by side, so only the order within each of them is defined.
    std::thread([&] { port->SendStr("first;"); }).join();
    std::thread([&] { port->SendStr("second;"); }).join();
    constexpr int kEach = 50;
    std::vector<std::thread> writers;
    for (char who : {'a', 'b'})
        writers.emplace_back([&, who] {
            for (int i = 0; i < kEach; ++i) port->SendStr(std::string(1, who) + std::to_string(i) + ";");
        });
    for (auto& w : writers) w.join();
    EXPECT_EQ(ReadAvailable(far, 100), "") << "nothing is written before the GUI thread runs";

    GetManualGuiThreadPump().ProcessWakeUps();
    std::string text;
    WaitUntil([&] {
        text += ReadAvailable(far, 10);
        // "first;second;" has 13 characters. A writer sends 50 texts of at least 3 characters
        // ("a0;"), and the 40 from number 10 on have one more: 190 for each writer, 393 in total.
        return text.size() >= 13 + 2 * (kEach * 3 + 40);
    });
    ASSERT_EQ(text.rfind("first;second;", 0), 0u) << text;
    // Each writer's texts arrive whole and in its call order.
    std::map<char, int> next;
    size_t start = 13;
    while (start < text.size()) {
        size_t end = text.find(';', start);
        ASSERT_NE(end, std::string::npos) << text;
        std::string piece = text.substr(start, end - start);
        // next counts per writer from 0, so "a7" must be the eighth text beginning with a. A lost,
        // doubled or overtaken text breaks the count.
        EXPECT_EQ(piece.substr(1), std::to_string(next[piece[0]]++)) << piece;
        start = end + 1;
    }
    EXPECT_EQ(next['a'], kEach);
    EXPECT_EQ(next['b'], kEach);
}

TEST_F(SerialPorts, SettingsReachTheLine) {
    REQUIRE_PTY_PAIR();
    struct TCase {
        const char* key;
        const char* value;
        tcflag_t mask, expected;
    };
    // PARENB turns parity on and PARODD makes it odd. With CMSPAR the bit is fixed instead: mark
    // with PARODD, space without it.
    const tcflag_t parity = PARENB | PARODD | CMSPAR;
    const TCase cases[] = {
        {"Parity", "Even", parity, PARENB},
        {"Parity", "even", parity, 0}, // the first letter counts, case-sensitively
        {"Parity", "Odd", parity, PARENB | PARODD},
        {"Parity", "Mark", parity, PARENB | CMSPAR | PARODD},
        {"Parity", "Space", parity, PARENB | CMSPAR},
        {"ByteSize", "5", CSIZE, CS7},
        {"ByteSize", "9", CSIZE, CS8},
        {"StopBits", "2", CSTOPB, CSTOPB},
        {"StopBits", "1.5", CSTOPB, CSTOPB}, // termios has no 1.5 at 7-8 data bits
        {"StopBits", "3", CSTOPB, 0},
        {"BaudRate", "19200", CBAUD, B19200},
    };
    // A Linux pty clears PARENB and forces CS8 whatever it is given (measured): those two are
    // checked on the mode the port hands to the line, the rest also as the pty reads them back.
    const tcflag_t keptByPty = ~static_cast<tcflag_t>(PARENB | CSIZE);
    for (const auto& c : cases) {
        // Clears the key of the case before, so that one setting is tested at a time.
        config->EraseSection(ccSerial, near);
        config->WriteString(ccSerial, near, c.key, c.value);
        termios given{};
        ApplySerialSettings(ReadSerialSettings(config.get(), near), given);
        EXPECT_EQ(given.c_cflag & c.mask, c.expected) << c.key << "=" << c.value;

        auto manager = Manager(); // settings are read when the port object is made
        IComPort* port = manager->GetPort(near);
        port->Open();
        // The mode belongs to the terminal and not to a descriptor, so a second descriptor reads
        // what the port has set.
        int fd = ::open(near.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios mode{};
        ASSERT_EQ(::tcgetattr(fd, &mode), 0);
        ::close(fd);
        // Parity=Odd compares PARODD alone here. For ByteSize the masks leave 0 on both sides, so
        // those cases rest on the check of given above.
        EXPECT_EQ(mode.c_cflag & c.mask & keptByPty, c.expected & keptByPty) << "on the pty: " << c.key << "=" << c.value;
        port->Close();
    }
}

TEST_F(SerialPorts, LineErrorsAreLoggedOnceAndStopTheReader) {
    REQUIRE_PTY_PAIR();
    auto manager = Manager();
    IComPort* port = manager->GetPort(near);
    port->Open();
    port->SetDTR(true); // a pty answers TIOCMBIS with ENOTTY
    // ENOTTY is 25 on Linux, hexadecimal 19, and the message shows it with eight hexadecimal
    // digits.
    EXPECT_EQ(ComErrors(*instance), std::vector<std::string>{"COM Error " + near + ": 00000019"});

    ::close(far);
    far = -1;
    // Ending socat closes the master side of near, which wakes the waiting reader with an error.
    socat.Stop();
    EXPECT_TRUE(WaitUntil([&] { return ComErrors(*instance).size() == 2; }));
    // Leaves time for a reader that went on after the error to log a third entry.
    Settle(200);
    auto errors = ComErrors(*instance);
    ASSERT_EQ(errors.size(), 2u) << "a read error stops the reader, it does not loop";
    EXPECT_EQ(errors[1].rfind("COM Error " + near + ": ", 0), 0u) << errors[1];
}

TEST_F(SerialPorts, ACloseByOneUserClosesThePortForAll) {
    REQUIRE_PTY_PAIR();
    auto manager = Manager();
    IComPort* remote = manager->GetPort(near);
    IComPort* action = manager->GetPort(near);
    remote->Open();
    action->Open();
    // Both pointers are the same object, and a second Open adds no descriptor. Opens are not
    // counted, so one Close is enough to end them.
    EXPECT_EQ(DescriptorsOn(near), 1);
    action->Close();
    EXPECT_EQ(DescriptorsOn(near), 0);
    remote->Open();
    EXPECT_EQ(DescriptorsOn(near), 1);
}

TEST_F(SerialPorts, ACloseWhileDataWaitsForTheGuiThreadDoesNotBlockItsWrites) {
    // The GUI thread holds the port's lock while it delivers; data arriving meanwhile waits
    // for that lock in the reader. A Close from another thread waits for the reader, and must
    // not keep the GUI thread's write waiting in turn.
    REQUIRE_PTY_PAIR();
    auto manager = Manager();
    IComPort* port = manager->GetPort(near);
    // Gives the test access to the port's lock, which BeginUpdate takes and EndUpdate releases.
    auto* object = dynamic_cast<IUpdateObject*>(port);
    port->Open();
    object->BeginUpdate(); // as a delivery in the GUI thread would
    ASSERT_EQ(::write(far, "in", 2), 2);
    Settle(50); // the reader now waits for the lock
    std::thread closer([&] { port->Close(); });
    Settle(50); // the closer now waits for the reader
    port->SendStr("out");
    GetManualGuiThreadPump().ProcessWakeUps();
    // Releasing the lock frees the reader, then the closer that waits for it. A write that waited
    // for the closer would never let the test get this far.
    object->EndUpdate();
    closer.join();
    EXPECT_EQ(DescriptorsOn(near), 0);
}

TEST_F(SerialPorts, EndingTheManagerFreesThePortsWithNoCallbackAfterwards) {
    REQUIRE_PTY_PAIR();
    auto manager = Manager();
    IComPort* port = manager->GetPort(near);
    TRecorder recorder;
    TThreadMessageQueue queue(TInstanceRef(instance.get()), nullptr, "TUser");
    queue.SetOnMessage([&](const TMessageRef& m) { recorder.Record(m); });
    port->AddObserver(queue.Handle());
    port->Open();
    // Stays queued, as the GUI work is not run until the manager is gone.
    port->SendStr("pending");
    std::atomic<bool> stop{false};
    std::thread talker([&] {
        while (!stop) {
            (void)::write(far, "x", 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Three messages prove that the reader is delivering, so the manager ends in the middle of
    // traffic.
    ASSERT_TRUE(recorder.WaitFor(3));
    // Drops the test's reference. port must not be used from here on, and the queue is
    // deliberately still registered as an observer.
    manager.Reset();
    EXPECT_EQ(DescriptorsOn(near), 0);
    // Messages posted before the end may still be delivered during this pause. The count taken
    // after it must then hold while the talker goes on writing.
    Settle(100);
    size_t afterEnd = recorder.Count();
    Settle(100);
    stop = true;
    talker.join();
    GetManualGuiThreadPump().ProcessWakeUps(); // the queued send died with its port
    EXPECT_EQ(recorder.Count(), afterEnd);
    EXPECT_EQ(ReadAvailable(far, 20), "");
}

TEST_F(SerialPorts, ThePortListComesFromSysfs) {
    // ttyS0 has a known UART, ttyS1 none; ttyUSB1 is held by another program; ttyACM0 has no
    // device node; tty1 is a virtual terminal (no "device" entry).
    for (const char* name : {"ttyS0", "ttyS1", "ttyS2", "ttyUSB0", "ttyUSB1", "ttyACM0"})
        fs::create_directories(fs::path(folder.File("sys")) / name / "device");
    fs::create_directories(folder.File("sys/tty1"));
    fs::create_directories(folder.File("dev"));
    // ttyUSB1 and ttyACM0 get no file. The opener answers for ttyUSB1 itself, while opening
    // ttyACM0 really fails.
    for (const char* name : {"ttyS0", "ttyS1", "ttyS2", "ttyUSB0", "tty1"}) std::ofstream(fs::path(folder.File("dev")) / name);
    std::string devRoot = folder.File("dev");
    TSerialSystem system{.sysClassTty = folder.File("sys"), .devRoot = devRoot};
    system.opener = [devRoot](const std::string& path) {
        // A busy device exists although it cannot be opened, so it stays in the list, unlike one
        // whose node is missing.
        if (path == devRoot + "/ttyUSB1") {
            errno = EBUSY;
            return -1;
        }
        return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    };
    system.uartType = [devRoot](int fd) {
        std::error_code error;
        // The query receives a descriptor alone, so its path is looked up through /proc. That path
        // is resolved, so the comparison needs a folder path without symbolic links.
        auto path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
        return path == fs::path(devRoot) / "ttyS0" || path == fs::path(devRoot) / "ttyS2" ? 4 : 0;
    };
    auto manager = New<TSerialPortManager>(TInstanceRef(instance.get()), system);
    TRef<IStrings> list = manager->GetPortList();
    std::vector<std::string> names;
    for (int32_t i = 0; i < list->GetCount(); ++i) names.push_back(list->GetItem(i));
    // ttyS0 and ttyS2 appear under their COM names. ttyUSB0 is listed although its UART type is 0
    // too, so the type decides for ttyS devices and not for USB ones.
    EXPECT_EQ(names, (std::vector<std::string>{"COM1", "COM3", "/dev/ttyUSB0", "/dev/ttyUSB1"}));
    list->Clear();
    EXPECT_EQ(manager->GetPortList()->GetCount(), 4) << "callers get a copy";
}

} // namespace
} // namespace kestrova::test
