#pragma once
// Starting programs and asking the system about this process and machine.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// Parameters split into arguments by the Windows command-line rules that stored parameter
// texts were written for: blanks and control characters separate, double quotes group,
// backslashes escape quotes.
std::vector<std::string> SplitCommandLine(std::string_view parameters);

// Starts the program with the split parameters, or hands a document that is not executable to
// xdg-open. Nothing runs through a shell. Returns when the program was started (false when it
// could not be); a waiter thread reaps the child. "Hidden" changes nothing for a Linux process.
bool ShellExecuteProgram(const std::string& program, std::string_view parameters);
bool ShellExecuteProgramHidden(const std::string& program, std::string_view parameters);

// Index 0 to 5 of realtime, high, above normal, normal, below normal, idle (nice -20, -10,
// -5, 0, 5, 19); 3 when the nice value is none of them.
int GetProcessPriority();
// False when the system refuses (raising needs CAP_SYS_NICE); the priority then stays.
bool SetProcessPriority(int index);

std::string GetComputerNameText();     // the first label of the host name; "" when unreadable
uint64_t GetAvailablePhysicalMemory(); // MemAvailable in bytes
std::string GetACPEncodingName();      // "UTF8": every text of the program is UTF-8

} // namespace kestrova
