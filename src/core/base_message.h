#pragma once
// A message on the bus: immutable type name, sender ID, data values and creation time,
// so any number of threads may read it at once.

#include "core/interface.h"
#include "core/ref_counted.h"
#include "core/shared_types.h"
#include "core/variant.h"

#include <string>

namespace kestrova {

class IBaseMessage : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{48B8FA1A-685C-4A01-B672-4A3B5F94CC80}");
    virtual TObjectID GetSender() const = 0;
    virtual std::string GetMessageType() const = 0;
    virtual int32_t GetDataCount() const = 0;
    virtual TVariant GetData(int32_t index) const = 0;
    virtual std::string GetInfo() const = 0;
    virtual TDateTime GetCreated() const = 0;
};

class TBaseMessage final : public TRefCounted, public IBaseMessage {
public:
    TBaseMessage(std::string messageType, TObjectID sender);
    TBaseMessage(std::string messageType, TObjectID sender, TVariantArray data);

    TObjectID GetSender() const override { return m_sender; }
    std::string GetMessageType() const override { return m_messageType; }
    int32_t GetDataCount() const override { return static_cast<int32_t>(m_data.size()); }
    TVariant GetData(int32_t index) const override; // raises EListError out of range
    std::string GetInfo() const override;
    TDateTime GetCreated() const override { return m_created; }

private:
    const TObjectID m_sender;
    const std::string m_messageType;
    const TVariantArray m_data;
    const TDateTime m_created;
};

using TMessageRef = TRef<IBaseMessage>;

TMessageRef NewMessage(std::string messageType, TObjectID sender, TVariantArray data = {});

} // namespace kestrova
