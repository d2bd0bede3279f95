#pragma once
// TSerialPortManager: hands out one shared port object per port name, so that serial remotes,
// console remotes and the send-data action can all use one line. It owns the port objects and
// frees them when it ends.

#include "core/contracts/serial_port_manager.h"
#include "core/serial/port_list.h"
#include "core/update_object.h"

#include <map>
#include <string>

namespace kestrova {

class TComPortAdapter;

class TSerialPortManager final : public TUpdateObject, public ISerialPortManager {
    KESTROVA_CLASS(TSerialPortManager)
public:
    // The port list is filled here, once.
    explicit TSerialPortManager(const TInstanceRef& iInstance, TSerialSystem iSystem = {});

    TRef<IStrings> GetPortList() override;
    // Any thread; inside the update bracket, so two threads asking for a new port get one object.
    IComPort* GetPort(const std::string& iName) override;

    // GUI thread: frees every port object (their queues deliver in the GUI thread).
    void BeforeDestruction() override;

private:
    // Port names compare without regard to case.
    struct TNameLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    TSerialSystem m_system;
    TRef<IStrings> m_portList;
    std::map<std::string, TComPortAdapter*, TNameLess> m_ports;
};

} // namespace kestrova
