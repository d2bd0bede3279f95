/*
 * Finds and raises a copy of the program that is already running, using a D-Bus name derived from
 * the program folder. A starting copy calls RaiseRunningCopy, which looks for an owner of the name
 * and sends it Raise. The running copy holds a TSingleInstanceGuard, which puts its object on the
 * bus and then claims the name. Both sides build the name with the same function, so they meet
 * only if they resolve the folder to the same path.
 */
#include "shell/single_instance.h"

#include "core/contracts/logger.h"
#include "core/format.h"
#include "core/paths.h"
#include "core/translate.h"
#include "gui/qt_text.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QWidget>

#include <zlib.h>

#include <filesystem>

namespace kestrova {

namespace {

// Limits how long a second start blocks when the running copy does not answer.
constexpr int kRaiseCallTimeoutMs = 5000;

// Only the interface element, as Qt expects from a virtual object. The interface name must stay
// equal to kMainWindowInterface, which handleMessage compares.
const char* const kSingleInstanceIntrospection =
    "  <interface name=\"org.kestrova.MainWindow\">\n"
    "    <method name=\"Raise\"/>\n"
    "  </interface>\n";

void RaiseWindow(QWidget* window) {
    // Clears the minimised bit alone, so other states survive: a window both minimised and
    // maximised comes back maximised.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

// The object "/MainWindow". D-Bus may hand it calls in its own thread: the window is touched in
// the GUI thread only, through the window's event queue.
class TSingleInstanceGuard::TObject final : public QDBusVirtualObject {
public:
    explicit TObject(QWidget* window) : m_window(window) {}

    void SetOnRaised(std::function<void()> handler) { m_onRaised = std::move(handler); }

    QString introspect(const QString&) const override {
        return QString::fromLatin1(kSingleInstanceIntrospection);
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // The interface must be named: a call that leaves it out, which D-Bus allows, is not
        // handled here.
        if (message.type() != QDBusMessage::MethodCallMessage ||
            message.interface() != QLatin1String(kMainWindowInterface) ||
            message.member() != QLatin1String("Raise"))
            return false;
        QPointer<QWidget> window = m_window;
        if (window) {
            // A copy: the guard may be gone by the time the window's queue runs this.
            std::function<void()> onRaised = m_onRaised;
            QMetaObject::invokeMethod(
                window.data(),
                [window, onRaised] {
                    if (!window)
                        return;
                    RaiseWindow(window);
                    if (onRaised)
                        onRaised();
                },
                Qt::QueuedConnection);
        }
        // Sent without waiting for the queued raise, so a slow GUI thread does not hold up the
        // caller. The reply means the request was received, not that the window is already in
        // front.
        QDBusConnection(connection).send(message.createReply());
        return true;
    }

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_onRaised;
};

uint32_t InstallationNumber(const std::string& programFolder) {
    std::error_code error;
    // Resolves symbolic links, so a folder reached by two routes gives one number. The error_code
    // form reports failure without throwing, and the path is then used as given.
    std::string path = std::filesystem::weakly_canonical(programFolder, error).string();
    if (error || path.empty())
        path = programFolder;
    // One spelling per folder, whether or not it was given with its trailing "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // Gives zlib's starting value for the checksum that the next call continues.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(path.data()), static_cast<uInt>(path.size()));
    return static_cast<uint32_t>(crc);
}

std::string SingleInstanceServiceName(uint32_t installationNumber) {
    // The text before the number also keeps the last element from starting with a digit, which
    // D-Bus names do not allow. Number 123 gives "org.kestrova.Kestrova_123".
    return "org.kestrova.Kestrova_" + std::to_string(installationNumber);
}

std::string SingleInstanceServiceName() {
    return SingleInstanceServiceName(InstallationNumber(GetProgramFolder()));
}

bool RaiseRunningCopy(const TInstanceRef& instance) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Answers false for its callers, so a check that cannot be made lets the program start instead
    // of blocking it.
    auto skipped = [&](const QString& reason) {
        if (instance && instance->GetLogger())
            instance->GetLogger()->SystemLog(
                lcWarning, Format(_("Single-instance check skipped: %s"), FromQString(reason)));
        return false;
    };
    if (!bus.isConnected() || !bus.interface())
        return skipped(bus.lastError().message());
    const QString service = ToQString(SingleInstanceServiceName());
    QDBusReply<bool> owned = bus.interface()->isServiceRegistered(service);
    // An invalid reply means the question failed and is logged; a valid false means that no copy
    // owns the name, the normal case for a first start.
    if (!owned.isValid())
        return skipped(owned.error().message());
    if (!owned.value())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QLatin1String(kMainWindowObjectPath),
                                                       QLatin1String(kMainWindowInterface),
                                                       QStringLiteral("Raise"));
    QDBusMessage reply = bus.call(call, QDBus::Block, kRaiseCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage && instance && instance->GetLogger())
        instance->GetLogger()->SystemLog(
            lcWarning, Format(_("The running copy of Kestrova could not be raised: %s"),
                              FromQString(reply.errorMessage())));
    // The name has an owner: that copy runs, whether or not it answered.
    return true;
}

TSingleInstanceGuard::TSingleInstanceGuard(QWidget* window)
    : m_object(std::make_unique<TObject>(window)), m_serviceName(SingleInstanceServiceName()) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The object goes on the bus before the name is claimed. In the other order a second start
    // could find the name owned and call Raise while nothing is there to answer.
    m_registeredObject = bus.registerVirtualObject(QLatin1String(kMainWindowObjectPath),
                                                   m_object.get());
    if (!m_registeredObject)
        return;
    // False when another connection already owns the name; the destructor then leaves that name
    // alone.
    m_ownsName = bus.registerService(ToQString(m_serviceName));
}

TSingleInstanceGuard::~TSingleInstanceGuard() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The reverse of the constructor: the name goes first, so no new start finds an owner without
    // an object. Both steps run before m_object is freed, so the bus keeps no pointer to a deleted
    // object.
    if (m_ownsName)
        bus.unregisterService(ToQString(m_serviceName));
    if (m_registeredObject)
        bus.unregisterObject(QLatin1String(kMainWindowObjectPath));
}

void TSingleInstanceGuard::SetOnRaised(std::function<void()> handler) {
    // Applies to calls handled from now on; a raise already queued keeps the handler it copied.
    m_object->SetOnRaised(std::move(handler));
}

} // namespace kestrova
