#include "core/serial/serial_line.h"

#include "core/exceptions.h"
#include "core/files/byte_stream.h"
#include "core/format.h"
#include "core/simple_thread.h"
#include "core/translate.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/serial_port.hpp>
#include <boost/asio/write.hpp>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace kestrova {

namespace asio = boost::asio;

int OpenSerialDevice(const std::string& devicePath) {
    return ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

struct TSerialLine::TImpl {
    TDeviceOpener opener;
    TSerialSettings settings;
    asio::io_context io;
    asio::serial_port port{io};
    std::vector<char> received;
    std::unique_ptr<TSimpleThread> reader;
    // Serialises Open and Close, and is held while Close waits for the reader. Never taken by
    // writes: the reader may be waiting for the adapter's lock, which a delivery in the GUI
    // thread holds while it writes.
    std::mutex openCloseLock;
    std::mutex lock; // the port, its settings, writes

    std::mutex eventsLock; // held while an event runs, so DetachEvents waits for it
    TEvents events;

    void ApplySettings() {
        int fd = port.native_handle();
        termios mode{};
        if (::tcgetattr(fd, &mode) != 0)
            throw EInOutError(SystemErrorText(errno));
        ApplySerialSettings(settings, mode);
        if (::tcsetattr(fd, TCSANOW, &mode) != 0)
            throw EInOutError(SystemErrorText(errno));
    }

    // Reader thread (the first call: the opening thread, before the reader starts).
    void StartRead() {
        port.async_read_some(asio::buffer(received), [this](const boost::system::error_code& error, size_t count) {
            if (error == asio::error::operation_aborted) return;
            if (error) {
                std::lock_guard guard(eventsLock);
                // End of file and the like come in asio's own categories: report them as I/O errors.
                int code = error.category() == boost::system::system_category() ? error.value() : EIO;
                if (events.onError) events.onError(code);
                return; // no error loop: the reader stops
            }
            {
                std::lock_guard guard(eventsLock);
                if (events.onData) events.onData(std::string(received.data(), count));
            }
            StartRead();
        });
    }
};

TSerialLine::TSerialLine(std::string devicePath, TDeviceOpener opener, TEvents events)
    : m_devicePath(std::move(devicePath)), m_impl(std::make_unique<TImpl>()) {
    m_impl->opener = opener ? std::move(opener) : TDeviceOpener(OpenSerialDevice);
    m_impl->events = std::move(events);
}

TSerialLine::~TSerialLine() { Close(); }

void TSerialLine::SetSettings(const TSerialSettings& iSettings) {
    std::lock_guard guard(m_impl->lock);
    m_impl->settings = iSettings;
    if (m_impl->port.is_open()) m_impl->ApplySettings();
}

TSerialSettings TSerialLine::Settings() {
    std::lock_guard guard(m_impl->lock);
    return m_impl->settings;
}

void TSerialLine::Open() {
    TImpl& impl = *m_impl;
    std::lock_guard openClose(impl.openCloseLock);
    std::lock_guard guard(impl.lock);
    if (impl.port.is_open()) return;
    int fd = impl.opener(m_devicePath);
    if (fd < 0) throw EInOutError(Format(_("Cannot open file \"%s\". %s"), m_devicePath, SystemErrorText(errno)));
    boost::system::error_code error;
    impl.port.assign(fd, error);
    if (error) {
        ::close(fd);
        throw EInOutError(Format(_("Cannot open file \"%s\". %s"), m_devicePath, error.message()));
    }
    try {
        impl.ApplySettings();
    } catch (const std::exception& e) {
        impl.port.close(error);
        throw EInOutError(Format(_("Cannot open file \"%s\". %s"), m_devicePath, e.what()));
    }
    impl.received.assign(static_cast<size_t>(std::max(impl.settings.rxBuffer, 1)), 0);
    impl.io.restart();
    impl.StartRead();
    impl.reader = std::make_unique<TSimpleThread>("ComPort " + m_devicePath,
                                                  [&impl](TSimpleThread&) { impl.io.run(); });
}

void TSerialLine::Close() {
    TImpl& impl = *m_impl;
    std::lock_guard openClose(impl.openCloseLock);
    {
        std::lock_guard guard(impl.lock);
        if (!impl.port.is_open()) return;
        impl.io.stop();
    }
    impl.reader.reset(); // waits for io.run() to return, without the port's lock
    std::lock_guard guard(impl.lock);
    boost::system::error_code error;
    impl.port.close(error);
    // Drops the cancelled read; its handler sees operation_aborted and does nothing.
    impl.io.restart();
    impl.io.poll();
}

bool TSerialLine::IsOpen() {
    std::lock_guard guard(m_impl->lock);
    return m_impl->port.is_open();
}

int TSerialLine::Write(const std::string& iData) {
    TImpl& impl = *m_impl;
    std::lock_guard guard(impl.lock);
    if (!impl.port.is_open()) return EBADF;
    size_t chunk = static_cast<size_t>(std::max(impl.settings.txBuffer, 1));
    for (size_t done = 0; done < iData.size(); done += chunk) {
        boost::system::error_code error;
        asio::write(impl.port, asio::buffer(iData.data() + done, std::min(chunk, iData.size() - done)), error);
        if (error) return error.value();
    }
    return 0;
}

int TSerialLine::SetDTR(bool iValue) {
    TImpl& impl = *m_impl;
    std::lock_guard guard(impl.lock);
    if (!impl.port.is_open()) return EBADF;
    int bits = TIOCM_DTR;
    if (::ioctl(impl.port.native_handle(), iValue ? TIOCMBIS : TIOCMBIC, &bits) != 0) return errno;
    return 0;
}

void TSerialLine::DetachEvents() {
    std::lock_guard guard(m_impl->eventsLock);
    m_impl->events = {};
}

} // namespace kestrova
