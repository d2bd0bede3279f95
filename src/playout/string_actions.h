#pragma once
// Actions driven by one text: TBaseStringAction keeps the text and stores it under an element the
// kind names; TComPortAction sends it to a serial port, TExecuteCommandAction hands it to the
// program's command execution. The file kinds build on it in playout/file_actions.h.

#include "core/contracts/action.h"
#include "playout/base_action.h"

#include <string>

namespace kestrova {

class TBaseStringAction : public TBaseAction, public virtual IStringAction {
    KESTROVA_CLASS(TBaseStringAction)
public:
    using TBaseAction::TBaseAction;

    // "<kind> (<text>)"
    std::string GetCaption() override;
    std::string GetData() override;
    std::string GetDataCaption() override;
    void SetData(const std::string& iValue) override;

protected:
    // The XML element and value-tree key of the text.
    virtual std::string GetDataElementName();

    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    // The text's element is written also when the text is empty.
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;
    void DoLoad(const TRef<IPersistentObject>& iSource) override;
    TRef<IPersistentObject> DoSave() override;

private:
    std::string m_data;
};

// Sends its text to a serial port. A text beginning with "$" is hexadecimal, two digits a byte
// ("$0D0A"); "$$" at the start stands for a "$" that is sent as it is.
class TComPortAction : public TBaseStringAction, public virtual IComPortAction {
    KESTROVA_CLASS(TComPortAction)
    KESTROVA_PROPERTIES()
public:
    using TBaseStringAction::TBaseStringAction;

    static std::string GetClassID() { return "ComPortSend"; }
    static std::string GetClassDescription();
    static std::string GetClassCategory();

    // The bytes a text stands for; raises the integer conversion error for a pair that is not
    // hexadecimal.
    static std::string Payload(const std::string& iData);

    // "<kind> (<port>, <text>)"
    std::string GetCaption() override;
    std::string GetPort() override;
    void SetPort(const std::string& iValue) override;

protected:
    // Any thread: the port's own queue writes the bytes. The port is used as the serial port
    // manager holds it: opened and configured by whoever owns the line.
    void DoExecute(int32_t iPlaylist, int32_t iTimeOffset) override;

    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    // Older files store the port as its number: "3" is "COM3".
    void DoLoadFromXML(const XmlNode& iXML) override;
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;

private:
    std::string m_port;
};

// Hands its (variable-expanded) text to the remote controller, which posts each ";"-separated
// command as "EXECUTE". Nothing runs through a shell.
class TExecuteCommandAction : public TBaseStringAction, public virtual IExecuteCommandAction {
    KESTROVA_CLASS(TExecuteCommandAction)
public:
    using TBaseStringAction::TBaseStringAction;

    static std::string GetClassDescription();
    static std::string GetClassCategory();

    std::string GetDataCaption() override;

protected:
    std::string GetDataElementName() override { return "Command"; }
    void DoExecute(int32_t iPlaylist, int32_t iTimeOffset) override;
};

} // namespace kestrova
