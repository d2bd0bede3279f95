/*
 * Keeps one port adapter per port name and builds it at the first request for that name, so later
 * requests get the same pointer. The list of port names is separate from this map: the constructor
 * fills it once, and callers receive clones of it. At the end the ports are taken out of the map
 * first, then detached and freed.
 */
#include "core/serial/serial_port_manager.h"

#include "core/serial/com_port_adapter.h"
#include "core/strings_adapter.h"

#include <strings.h>

namespace kestrova {

KESTROVA_CLASS_IMPL(TSerialPortManager)

bool TSerialPortManager::TNameLess::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

TSerialPortManager::TSerialPortManager(const TInstanceRef& iInstance, TSerialSystem iSystem)
    : TUpdateObject(iInstance), m_system(std::move(iSystem)) {
    // The defaults must be in place before ListSerialPorts below, which is handed m_system.
    if (!m_system.opener) m_system.opener = OpenSerialDevice;
    if (!m_system.uartType) m_system.uartType = QueryUartType;
    m_portList = TStringsAdapter::Create();
    for (const auto& name : ListSerialPorts(m_system)) m_portList->Add(name);
}

TRef<IStrings> TSerialPortManager::GetPortList() {
    IMutex* m = LockRead();
    TRef<IStrings> copy = m_portList->Clone();
    m->EndRead();
    return copy;
}

IComPort* TSerialPortManager::GetPort(const std::string& iName) {
    TUpdateBracket bracket(this);
    auto found = m_ports.find(iName);
    if (found != m_ports.end()) return found->second;
    TComPortAdapter* port = New<TComPortAdapter>(Instance(), iName, m_system.opener).get();
    m_ports.emplace(iName, port);
    return port;
}

void TSerialPortManager::BeforeDestruction() {
    std::map<std::string, TComPortAdapter*, TNameLess> ports;
    {
        // The bracket covers only the swap; the ports are freed after it has closed.
        TUpdateBracket bracket(this);
        ports.swap(m_ports);
    }
    for (auto& [name, port] : ports) {
        port->DetachEvents();
        port->Free();
    }
    TUpdateObject::BeforeDestruction();
}

} // namespace kestrova
