#pragma once
// Texts cross into Qt here: the core's strings are UTF-8.

#include <QString>

#include <string>

namespace kestrova {

inline QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string FromQString(const QString& text) { return text.toUtf8().toStdString(); }

} // namespace kestrova
