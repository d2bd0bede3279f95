// The clipboard tests' program: a private X server (Xvfb) and Qt's xcb platform, because the
// offscreen platform keeps its clipboard to itself. Without Xvfb the tests skip (fail under CI).

#include "core/core_registration.h"
#include "gui/application_setup.h"
#include "gui/qt_gui_thread_pump.h"
#include "x11_display.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova::test {
std::string g_noDisplayReason;
} // namespace kestrova::test

namespace {

// Starts Xvfb on a free display it picks itself; answers its process ID (0 when it failed).
pid_t StartXvfb(std::string& display) {
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    pid_t pid = fork();
    if (pid == 0) {
        // The server ends with the tests, also when a sanitizer stops them.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
               "1280x1024x24", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        if (pid > 0)
            waitpid(pid, nullptr, 0);
        return 0;
    }
    display = ":" + number;
    return pid;
}

bool Listing(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    bool listing = Listing(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();
    std::string display;
    pid_t xvfb = StartXvfb(display);
    if (!xvfb) {
        kestrova::test::g_noDisplayReason = "Xvfb could not be started (package xvfb)";
        return RUN_ALL_TESTS();
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int status;
    {
        QApplication application(argc, argv);
        kestrova::AfterApplicationCreated();
        kestrova::RegisterCoreInterfaces();
        kestrova::TQtGuiThreadPumpInstaller pump;
        status = RUN_ALL_TESTS();
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return status;
}
