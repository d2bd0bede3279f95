#pragma once
// printf-style formatting of the system's texts: translated texts keep their %s and %d.

#include <fmt/printf.h>

#include <string>

namespace kestrova {

template <class... Args> std::string Format(const std::string& format, const Args&... args) {
    return fmt::sprintf(format, args...);
}

} // namespace kestrova
