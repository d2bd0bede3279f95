#pragma once
// Real peers for tests (socat, python servers) started on 127.0.0.1 and stopped by their
// process ID, and staircase files.

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>
#include <vector>

namespace kestrova::test {

// Under CI (CI=true) a missing peer fails the test; on a developer machine it skips.
#define KESTROVA_PEER_MISSING(message)                                                             \
    do {                                                                                           \
        if (::kestrova::test::UnderCI()) FAIL() << (message);                               \
        GTEST_SKIP() << (message);                                                                 \
    } while (0)

bool ProgramExists(const std::string& path);
// The folder of the peer scripts (tests/peers).
std::string PeerScriptFolder();
// Whether /usr/bin/python3 can import module.
bool PythonHasModule(const std::string& module);

class TPeerProcess {
public:
    TPeerProcess() = default;
    ~TPeerProcess() { Stop(); }
    TPeerProcess(const TPeerProcess&) = delete;
    TPeerProcess& operator=(const TPeerProcess&) = delete;

    // Starts argv[0] (a full path) with its standard output readable through ReadLine and its
    // standard error discarded.
    bool Start(const std::vector<std::string>& argv);
    // The next line of output, or empty after timeoutMs.
    std::string ReadLine(int timeoutMs = 10000);
    // SIGTERM, then waits for it.
    void Stop();
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_buffer;
};

// A file whose byte n holds n mod 251 (a "staircase": every offset error shows).
void WriteStaircaseFile(const std::string& fileName, int64_t size);
bool IsStaircase(const char* data, int64_t offset, int64_t count);

} // namespace kestrova::test
