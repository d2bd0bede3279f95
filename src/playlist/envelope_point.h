#pragma once
// TEnvelopePoint: one point of a volume envelope. It locks with the envelope that made it.

#include "core/contracts/envelope.h"
#include "core/number_text.h"

#include <string>

namespace kestrova {

class TEnvelopePoint : public TPersistentListItem, public virtual IEnvelopePoint {
    KESTROVA_CLASS(TEnvelopePoint)
    KESTROVA_PROPERTIES()
public:
    using TPersistentListItem::TPersistentListItem;

    TTimeValue GetPosition() override { return LockedGetDouble(m_position); }
    void SetPosition(TTimeValue iValue) override { LockedSetDouble(m_position, iValue, cdAll); }
    float GetValue() override { return LockedGetSingle(m_value); }
    void SetValue(float iValue) override { LockedSetSingle(m_value, iValue, cdAll); }
    std::string GetTag() override { return LockedGetString(m_tag); }
    void SetTag(const std::string& iValue) override { LockedSetString(m_tag, iValue, cdAll); }

    // The envelope's element already says what its points are.
    bool StoreClassID() const override { return false; }

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;

private:
    TTimeValue m_position = 0;
    float m_value = 0;
    std::string m_tag;
};

} // namespace kestrova
