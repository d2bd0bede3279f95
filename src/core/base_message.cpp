#include "core/base_message.h"

#include "core/exceptions.h"
#include "core/translate.h"

#include <cmath>
#include <cstdio>

namespace kestrova {

TBaseMessage::TBaseMessage(std::string messageType, TObjectID sender)
    : m_sender(sender), m_messageType(std::move(messageType)), m_created(Now()) {}

TBaseMessage::TBaseMessage(std::string messageType, TObjectID sender, TVariantArray data)
    : m_sender(sender), m_messageType(std::move(messageType)), m_data(std::move(data)),
      m_created(Now()) {}

TVariant TBaseMessage::GetData(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(m_data.size()))
        throw EListError(_("List index out of bounds"));
    return m_data[static_cast<size_t>(index)];
}

std::string Int64ToHex16(int64_t value) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(value));
    return buf;
}

namespace {

std::string GeneralFloat(double value) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return buf;
}

std::string DateText(TDateTime t) {
    // Days since 1899-12-30 to a civil date (the date part only).
    long days = static_cast<long>(std::floor(t.Value)) - 25569; // days since 1970-01-01
    long z = days + 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long y = yoe + era * 400;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    long d = doy - (153 * mp + 2) / 5 + 1;
    long m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02ld/%02ld/%04ld", d, m, y);
    return buf;
}

std::string ValueText(const TVariant& v) {
    char buf[40];
    return std::visit(
        [&](const auto& x) -> std::string {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, int16_t>) {
                std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(static_cast<uint16_t>(x)));
                return buf;
            } else if constexpr (std::is_same_v<X, int32_t> || std::is_same_v<X, uint32_t>) {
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
                return std::to_string(x);
            } else if constexpr (std::is_same_v<X, int64_t>) {
                std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(x));
                return buf;
            } else if constexpr (std::is_same_v<X, std::string>) {
                std::string text = x;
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

std::string TBaseMessage::GetInfo() const {
    std::string info = m_messageType + " " + Int64ToHex16(m_sender);
    for (const auto& value : m_data) info += " " + ValueText(value);
    return info;
}

TMessageRef NewMessage(std::string messageType, TObjectID sender, TVariantArray data) {
    return TMessageRef(new TBaseMessage(std::move(messageType), sender, std::move(data)));
}

} // namespace kestrova
