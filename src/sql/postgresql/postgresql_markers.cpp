/*
 * Rewrites "?" markers as the numbered parameters PostgreSQL expects. A single pass looks at the
 * character at i: a marker is replaced, a quoted or commented stretch is copied whole, and other
 * characters are copied one by one. An unclosed stretch runs to the end of the text without an
 * error, leaving the complaint to the server.
 */
#include "sql/postgresql/postgresql_connection.h"

#include <cctype>

namespace kestrova {

namespace {

// Bytes from 0x80 up belong to multi-byte letters, which names may contain.
bool PgMarkerIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// The length of the dollar-quote tag ("$", "$tag$") that starts at iPos; 0 when none does.
size_t PgDollarTagLength(std::string_view iSQL, size_t iPos) {
    if (iPos > 0 && (PgMarkerIdentChar(iSQL[iPos - 1]) || iSQL[iPos - 1] == '$'))
        return 0; // part of a name or a "$1" parameter
    size_t end = iPos + 1;
    if (end < iSQL.size() && std::isdigit(static_cast<unsigned char>(iSQL[end])))
        return 0;
    while (end < iSQL.size() && PgMarkerIdentChar(iSQL[end]))
        ++end;
    // "$$" gives 2 and "$fn$" gives 4; "$fn" without its second "$" gives 0.
    return end < iSQL.size() && iSQL[end] == '$' ? end - iPos + 1 : 0;
}

} // namespace

std::string PostgreSQLNumberMarkers(std::string_view iSQL, bool iStandardStrings, int32_t& oCount) {
    std::string out;
    out.reserve(iSQL.size() + 16);
    int32_t count = 0;
    size_t i = 0;
    const size_t n = iSQL.size();
    // Copies iSQL[from, to) unchanged and moves on.
    auto copyUpTo = [&](size_t to) {
        out.append(iSQL.substr(i, to - i));
        i = to;
    };
    while (i < n) {
        const char c = iSQL[i];
        if (c == '?') {
            // "a = ? AND b = '?'" becomes "a = $1 AND b = '?'" with a count of 1.
            out += '$' + std::to_string(++count);
            ++i;
        } else if (c == '\'') {
            // E'...' always takes backslash escapes; a plain literal only while standard
            // strings are off.
            const bool escapes =
                !iStandardStrings || (i > 0 && (iSQL[i - 1] == 'E' || iSQL[i - 1] == 'e') &&
                                      (i < 2 || !PgMarkerIdentChar(iSQL[i - 2])));
            size_t j = i + 1;
            while (j < n) {
                // An E that ends a longer word is no escape prefix: DATE'...' is a plain literal.
                // A backslash as the very last character is stepped over alone, which keeps j
                // within n.
                if (escapes && iSQL[j] == '\\' && j + 1 < n) {
                    j += 2;
                } else if (iSQL[j] == '\'') {
                    if (j + 1 < n && iSQL[j + 1] == '\'')
                        j += 2;
                    else
                        break;
                } else {
                    ++j;
                }
            }
            copyUpTo(j < n ? j + 1 : n);
        } else if (c == '"') {
            size_t j = i + 1;
            // A doubled quote stays inside the name, so both characters are skipped; backslashes
            // mean nothing here.
            while (j < n && !(iSQL[j] == '"' && (j + 1 >= n || iSQL[j + 1] != '"')))
                j += iSQL[j] == '"' ? 2 : 1;
            copyUpTo(j < n ? j + 1 : n);
        } else if (c == '-' && i + 1 < n && iSQL[i + 1] == '-') {
            size_t end = iSQL.find('\n', i);
            copyUpTo(end == std::string_view::npos ? n : end);
        } else if (c == '/' && i + 1 < n && iSQL[i + 1] == '*') {
            // Block comments nest on this server.
            size_t j = i + 2;
            int depth = 1;
            while (j < n && depth > 0) {
                if (iSQL[j] == '/' && j + 1 < n && iSQL[j + 1] == '*') {
                    ++depth;
                    j += 2;
                } else if (iSQL[j] == '*' && j + 1 < n && iSQL[j + 1] == '/') {
                    --depth;
                    j += 2;
                } else {
                    ++j;
                }
            }
            copyUpTo(j);
        } else if (c == '$' && PgDollarTagLength(iSQL, i) > 0) {
            const size_t tagLength = PgDollarTagLength(iSQL, i);
            const std::string_view tag = iSQL.substr(i, tagLength);
            // The search starts behind the opening tag, which would otherwise be found as its own
            // end. Other tags inside the body do not close it.
            size_t end = iSQL.find(tag, i + tagLength);
            copyUpTo(end == std::string_view::npos ? n : end + tagLength);
        } else {
            out += c;
            ++i;
        }
    }
    oCount = count;
    return out;
}

} // namespace kestrova
