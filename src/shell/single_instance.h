#pragma once
// One playout copy per installation, over the D-Bus session bus: the main window of a
// playout-type mode owns the well-known name "org.kestrova.Kestrova_<installation number>" and
// serves "Raise" (object "/MainWindow", interface "org.kestrova.MainWindow"), which restores,
// raises and activates it. A second start finds the name owned, calls Raise and ends.
//
// The installation number is the CRC-32 of the program folder's canonical path, in decimal: two
// copies of the program in two folders are two installations. GUI thread only.

#include "core/contracts/instance_data.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace kestrova {

inline constexpr const char* kMainWindowObjectPath = "/MainWindow";
inline constexpr const char* kMainWindowInterface = "org.kestrova.MainWindow";

// The CRC-32 (zlib) of the folder's canonical path; a folder that cannot be resolved counts as
// written.
uint32_t InstallationNumber(const std::string& programFolder);
// "org.kestrova.Kestrova_<n>" of the installation of this program's folder.
std::string SingleInstanceServiceName();
std::string SingleInstanceServiceName(uint32_t installationNumber);

// Asks the running copy of this installation, if any, to raise its main window. Answers true when
// one owns the name (this copy must then start nothing). Without a session bus the check cannot
// run: it logs the warning "Single-instance check skipped: <reason>" and answers false.
bool RaiseRunningCopy(const TInstanceRef& instance);

// Held by the main window of a playout-type mode: owns the installation's name and serves Raise
// for the window while it lives. Without a session bus, or with the name taken, it serves nothing.
class TSingleInstanceGuard {
public:
    explicit TSingleInstanceGuard(QWidget* window);
    ~TSingleInstanceGuard();
    TSingleInstanceGuard(const TSingleInstanceGuard&) = delete;
    TSingleInstanceGuard& operator=(const TSingleInstanceGuard&) = delete;

    bool OwnsName() const { return m_ownsName; }
    // GUI thread, after each raise of the window.
    void SetOnRaised(std::function<void()> handler);

private:
    class TObject;
    std::unique_ptr<TObject> m_object;
    std::string m_serviceName;
    bool m_ownsName = false;
    bool m_registeredObject = false;
};

} // namespace kestrova
