#pragma once
// TSerialLine: one open serial device with a reader thread of its own that reports whatever
// arrives, over Boost.Asio (kept out of this header). Open, Close, Write and SetDTR may be called
// from any thread; the events run in the reader thread.

#include "core/serial/serial_settings.h"

#include <functional>
#include <memory>
#include <string>

namespace kestrova {

// Opens a device for reading and writing: a descriptor, or -1 with errno set.
using TDeviceOpener = std::function<int(const std::string& devicePath)>;
int OpenSerialDevice(const std::string& devicePath);

class TSerialLine {
public:
    struct TEvents {
        std::function<void(const std::string& data)> onData;
        // A read error (errno); the reader stops after it.
        std::function<void(int errorCode)> onError;
    };

    TSerialLine(std::string devicePath, TDeviceOpener opener, TEvents events);
    ~TSerialLine(); // closes
    TSerialLine(const TSerialLine&) = delete;
    TSerialLine& operator=(const TSerialLine&) = delete;

    // Applied at once when the line is open, else at the next Open.
    void SetSettings(const TSerialSettings& iSettings);
    TSerialSettings Settings();

    // Raises EInOutError when the device cannot be opened or set up; nothing when already open.
    void Open();
    // Stops the reader and closes the device; no event runs after it returns.
    void Close();
    bool IsOpen();
    // Both answer 0 or the errno of the failure.
    int Write(const std::string& iData);
    int SetDTR(bool iValue);
    // No event runs after it returns.
    void DetachEvents();

    const std::string& DevicePath() const { return m_devicePath; }

private:
    struct TImpl;
    const std::string m_devicePath;
    std::unique_ptr<TImpl> m_impl;
};

} // namespace kestrova
