/*
 * Implements actions whose main input is one text, with a serial port kind and a command kind on
 * top of a common base. The base guards the text in its getter and setter and stores it under the
 * name that the virtual GetDataElementName returns, so a derived kind changes its storage key
 * without overriding load or save. Executing first turns the text into its final form, as bytes or
 * with variables expanded, and then asks the instance for the service that takes it; a missing
 * service raises an exception.
 */
#include "playout/string_actions.h"

#include "core/contracts/instance_data.h"
#include "core/contracts/remote_controller.h"
#include "core/contracts/serial_port_manager.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/interface_cast.h"
#include "core/number_text.h"
#include "core/persistent_storage.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseStringAction)
KESTROVA_CLASS_IMPL(TComPortAction)
KESTROVA_CLASS_IMPL(TExecuteCommandAction)

// TBaseStringAction

std::string TBaseStringAction::GetCaption() {
    return Format("%s (%s)", TBaseAction::GetCaption(), GetData());
}

std::string TBaseStringAction::GetData() {
    return LockedGetString(m_data);
}

std::string TBaseStringAction::GetDataCaption() {
    return _("Data");
}

void TBaseStringAction::SetData(const std::string& iValue) {
    LockedSetString(m_data, iValue, cdAll);
}

std::string TBaseStringAction::GetDataElementName() {
    return "Data";
}

void TBaseStringAction::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TBaseAction::DoAssign(iItem);
    // A source that is no IStringAction contributes only what the base class copies, and the
    // present text stays.
    if (auto source = Supports<IStringAction>(iItem))
        m_data = source->GetData();
}

void TBaseStringAction::DoLoadFromXML(const XmlNode& iXML) {
    TBaseAction::DoLoadFromXML(iXML);
    // Cleared first, so XML without the element gives an empty text and not the previous one. If
    // the element occurs more than once, the last one wins.
    m_data.clear();
    // Resolved through the virtual method: "Data" here, "Command" for TExecuteCommandAction.
    // Loading and saving must use the same name, or stored texts are no longer found.
    const std::string name = GetDataElementName();
    for (const XmlElement& child : iXML.ChildElements())
        if (child.NodeName() == name)
            m_data = child.Text();
}

XmlElement TBaseStringAction::DoSaveAsXML(const TRef<XmlDocument>& iDocument) {
    XmlElement element = TBaseAction::DoSaveAsXML(iDocument);
    XMLAddTextElement(element, GetDataElementName(), m_data);
    return element;
}

void TBaseStringAction::DoLoad(const TRef<IPersistentObject>& iSource) {
    TBaseAction::DoLoad(iSource);
    // A null source and a missing key both end in an empty text.
    m_data = iSource ? iSource->FindString(GetDataElementName(), "") : std::string();
}

TRef<IPersistentObject> TBaseStringAction::DoSave() {
    TRef<IPersistentObject> result = TBaseAction::DoSave();
    result->SetString(GetDataElementName(), m_data);
    return result;
}

// TComPortAction

const TPropertyTable& TComPortAction::Properties() {
    using T = TComPortAction;
    // Chained to the base table, so the inherited properties stay reachable and only the port is
    // added. Being static, the table is built once, on first use.
    static const TPropertyTable table(&TBaseStringAction::Properties(),
                                      {Property<T>("Port", &T::GetPort, &T::SetPort)});
    return table;
}

std::string TComPortAction::GetClassDescription() {
    return _("Send data to serial port");
}

std::string TComPortAction::GetClassCategory() {
    return _("Miscellaneous");
}

// Removes one "$" and decides by what is left. "$0D0A" leaves "0D0A", which is read as "$0D" and
// "$0A" and gives the bytes 13 and 10. "$$5" leaves "$5", which is returned unchanged, and "AT"
// has no "$" and is returned whole.
std::string TComPortAction::Payload(const std::string& iData) {
    if (!iData.starts_with('$'))
        return iData;
    const std::string rest = iData.substr(1);
    if (rest.starts_with('$'))
        return rest;
    std::string bytes;
    // A digit left over at the end belongs to no byte and is dropped.
    for (size_t i = 0; i + 1 < rest.size(); i += 2)
        bytes += static_cast<char>(StrToInt("$" + rest.substr(i, 2)));
    return bytes;
}

std::string TComPortAction::GetCaption() {
    // Starts from TBaseAction's caption, because the one of TBaseStringAction already carries the
    // text in parentheses and would show it twice.
    return Format("%s (%s, %s)", TBaseAction::GetCaption(), GetPort(), GetData());
}

std::string TComPortAction::GetPort() {
    return LockedGetString(m_port);
}

void TComPortAction::SetPort(const std::string& iValue) {
    LockedSetString(m_port, iValue, cdAll);
}

void TComPortAction::DoExecute(int32_t, int32_t) {
    const std::string data = GetData();
    // An empty text ends here, before the port manager is looked up, so such an action also runs
    // without error on an instance that has none.
    if (data.empty())
        return;
    // Converted before the port is touched, so a bad text sends nothing.
    const std::string payload = Payload(data);
    TRef<ISerialPortManager> ports = Instance()->GetSerialPortManager();
    if (!ports)
        throw Exception(_("No serial port manager attached to instance."));
    ports->GetPort(GetPort())->SendStr(payload);
}

void TComPortAction::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TBaseStringAction::DoAssign(iItem);
    if (auto source = Supports<IComPortAction>(iItem))
        m_port = source->GetPort();
}

void TComPortAction::DoLoadFromXML(const XmlNode& iXML) {
    TBaseStringAction::DoLoadFromXML(iXML);
    m_port.clear();
    for (const XmlElement& child : iXML.ChildElements())
        if (child.NodeName() == "Port")
            m_port = child.Text();
    // Runs after the loop, on the final text. A name such as "COM3" does not parse as a number and
    // is kept as it is.
    if (int32_t number = 0; TryStrToInt(m_port, number))
        m_port = Format("COM%d", number);
}

XmlElement TComPortAction::DoSaveAsXML(const TRef<XmlDocument>& iDocument) {
    XmlElement element = TBaseStringAction::DoSaveAsXML(iDocument);
    XMLAddTextElement(element, "Port", m_port);
    return element;
}

// TExecuteCommandAction

std::string TExecuteCommandAction::GetClassDescription() {
    return _("Execute command");
}

std::string TExecuteCommandAction::GetClassCategory() {
    return _("Miscellaneous");
}

std::string TExecuteCommandAction::GetDataCaption() {
    return _("Command:");
}

void TExecuteCommandAction::DoExecute(int32_t, int32_t iTimeOffset) {
    // Variables are expanded at each execution with the given time offset, and the result stays
    // local, so the stored text keeps its variables for the next run.
    const std::string command = ExpandVariables(GetData(), iTimeOffset);
    TRef<IRemoteController> controller = Instance()->GetRemoteController();
    if (!controller)
        throw Exception(_("No remote controller attached to instance."));
    controller->ExecuteCommand(command);
}

} // namespace kestrova
