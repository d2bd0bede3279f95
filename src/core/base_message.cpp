/*
 * Builds messages and renders them as one line of text. The constructors move type and data into
 * constant members, and GetInfo later passes each data value through ValueText, which picks a
 * notation by the value's exact type. Nothing is written after construction, so the readers need
 * no lock.
 */
#include "core/base_message.h"

#include "core/exceptions.h"
#include "core/number_text.h"
#include "core/translate.h"

#include <cmath>
#include <cstdio>

namespace kestrova {

// The time is stamped here, so it tells when the message was made, not when it is handled.
TBaseMessage::TBaseMessage(std::string messageType, TObjectID sender)
    : m_sender(sender), m_messageType(std::move(messageType)), m_created(Now()) {}

TBaseMessage::TBaseMessage(std::string messageType, TObjectID sender, TVariantArray data)
    : m_sender(sender), m_messageType(std::move(messageType)), m_data(std::move(data)),
      m_created(Now()) {}

TVariant TBaseMessage::GetData(int32_t index) const {
    // The negative test has to come before the cast to size_t, which would turn -1 into a huge
    // index.
    if (index < 0 || index >= static_cast<int32_t>(m_data.size()))
        throw EListError(_("List index out of bounds"));
    return m_data[static_cast<size_t>(index)];
}

namespace {

std::string GeneralFloat(double value) {
    char buf[40];
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3.
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return buf;
}

// Day and month are padded to two digits, and the time of day is dropped.
std::string DateText(TDateTime t) {
    TDateTimeParts p = DecodeDateTime(t);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", p.Day, p.Month, p.Year);
    return buf;
}

std::string ValueText(const TVariant& v) {
    char buf[40];
    return std::visit(
        [&](const auto& x) -> std::string {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, int16_t>) {
                // Going through uint16_t stops sign extension: -1 prints as FFFF, not FFFFFFFF.
                // The width is a minimum, so 10 gives 0A.
                std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(static_cast<uint16_t>(x)));
                return buf;
            } else if constexpr (std::is_same_v<X, int32_t> || std::is_same_v<X, uint32_t>) {
                // At least four digits: 255 gives 00FF, -1 gives FFFFFFFF.
                std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(x));
                return buf;
            } else if constexpr (std::is_same_v<X, float> || std::is_same_v<X, double>) {
                return GeneralFloat(static_cast<double>(x));
            } else if constexpr (std::is_same_v<X, TVarCurrency>) {
                return GeneralFloat(x.Value);
            } else if constexpr (std::is_same_v<X, TDateTime>) {
                return DateText(x);
            } else if constexpr (std::is_same_v<X, bool>) {
                return x ? "T" : "F";
            } else if constexpr (std::is_same_v<X, uint8_t>) {
                // Bytes are the one integer type shown in decimal.
                return std::to_string(x);
            } else if constexpr (std::is_same_v<X, int64_t>) {
                std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(x));
                return buf;
            } else if constexpr (std::is_same_v<X, std::string>) {
                std::string text = x;
                // Control characters would break the single line, so a line feed becomes "_".
                // Without the unsigned cast, bytes from 128 up could count as negative and be
                // replaced as well, which would spoil UTF-8 text.
                for (auto& c : text)
                    if (static_cast<unsigned char>(c) < 32) c = '_';
                return text;
            } else {
                return "?";
            }
        },
        v.Raw());
}

} // namespace

// Puts a blank before each value, so data of int32_t 1 and true ends the line with "0001 T".
std::string TBaseMessage::GetInfo() const {
    std::string info = m_messageType + " " + Int64ToHex16(m_sender);
    for (const auto& value : m_data) info += " " + ValueText(value);
    return info;
}

TMessageRef NewMessage(std::string messageType, TObjectID sender, TVariantArray data) {
    return TMessageRef(new TBaseMessage(std::move(messageType), sender, std::move(data)));
}

} // namespace kestrova
