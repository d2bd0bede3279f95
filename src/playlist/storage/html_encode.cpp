/*
 * Turns UTF-8 text into text that can stand inside an HTML page. HTMLEncode walks the input one
 * character at a time and asks EntityOf for a replacement, found by binary search in a constant
 * table. What has no table row, or does not decode, is appended byte for byte. No state is kept
 * between calls.
 */
#include "playlist/storage/html_encode.h"

#include "core/utf8.h"

#include <algorithm>
#include <array>

namespace kestrova {

namespace {

// One table row. The search in EntityOf needs the rows in rising CodePoint order. The array size
// has to match the number of rows too: a larger one would add zeroed rows at the end and break
// that order.
struct TEntity {
    char32_t CodePoint;
    const char* Text;
};

// Sorted by code point. Of 0xC0 to 0xFF, 0xD0, 0xD7, 0xD8, 0xDE, 0xF0, 0xF8 and 0xFE are copied.
constexpr std::array<TEntity, 75> kEntities = {{
    {0x22, "&quot;"},    {0x26, "&amp;"},     {0x3C, "&lt;"},      {0x3E, "&gt;"},
    {0x5E, "&#94;"},     {0x60, "&#96;"},     {0x7E, "&#126;"},    {0xA3, "&pound;"},
    {0xA7, "&sect;"},    {0xB0, "&deg;"},     {0xB2, "&sup2;"},    {0xB3, "&sup3;"},
    {0xB4, "&acute;"},   {0xB5, "&micro;"},   {0xB7, "&middot;"},  {0xBC, "&frac14;"},
    {0xBD, "&frac12;"},  {0xBF, "&iquest;"},  {0xC0, "&Agrave;"},  {0xC1, "&Aacute;"},
    {0xC2, "&Acirc;"},   {0xC3, "&Atilde;"},  {0xC4, "&Auml;"},    {0xC5, "&Aring;"},
    {0xC6, "&AElig;"},   {0xC7, "&Ccedil;"},  {0xC8, "&Egrave;"},  {0xC9, "&Eacute;"},
    {0xCA, "&Ecirc;"},   {0xCB, "&Euml;"},    {0xCC, "&Igrave;"},  {0xCD, "&Iacute;"},
    {0xCE, "&Icirc;"},   {0xCF, "&Iuml;"},    {0xD1, "&Ntilde;"},  {0xD2, "&Ograve;"},
    {0xD3, "&Oacute;"},  {0xD4, "&Ocirc;"},   {0xD5, "&Otilde;"},  {0xD6, "&Ouml;"},
    {0xD9, "&Ugrave;"},  {0xDA, "&Uacute;"},  {0xDB, "&Ucirc;"},   {0xDC, "&Uuml;"},
    {0xDD, "&Yacute;"},  {0xDF, "&szlig;"},   {0xE0, "&agrave;"},  {0xE1, "&aacute;"},
    {0xE2, "&acirc;"},   {0xE3, "&atilde;"},  {0xE4, "&auml;"},    {0xE5, "&aring;"},
    {0xE6, "&aelig;"},   {0xE7, "&ccedil;"},  {0xE8, "&egrave;"},  {0xE9, "&eacute;"},
    {0xEA, "&ecirc;"},   {0xEB, "&euml;"},    {0xEC, "&igrave;"},  {0xED, "&iacute;"},
    {0xEE, "&icirc;"},   {0xEF, "&iuml;"},    {0xF1, "&ntilde;"},  {0xF2, "&ograve;"},
    {0xF3, "&oacute;"},  {0xF4, "&ocirc;"},   {0xF5, "&otilde;"},  {0xF6, "&ouml;"},
    {0xF7, "&divide;"},  {0xF9, "&ugrave;"},  {0xFA, "&uacute;"},  {0xFB, "&ucirc;"},
    {0xFC, "&uuml;"},    {0xFD, "&yacute;"},  {0xFF, "&yuml;"},
}};

// Returns nullptr for a character without an entity. lower_bound gives the first row not below the
// code point, so the equality test is needed: 0xD0 lands on the row of 0xD1 and yields nullptr,
// while 0xE9 yields "&eacute;".
const char* EntityOf(char32_t codePoint) {
    auto found = std::lower_bound(
        kEntities.begin(), kEntities.end(), codePoint,
        [](const TEntity& entity, char32_t value) { return entity.CodePoint < value; });
    return found != kEntities.end() && found->CodePoint == codePoint ? found->Text : nullptr;
}

} // namespace

// Encode a text once only: the "&" of an entity is itself replaced, so "&lt;" would become
// "&amp;lt;".
std::string HTMLEncode(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = pos;
        char32_t codePoint = 0;
        // DecodeUtf8 moves pos past what it read. The loop counts on this for invalid input too,
        // as it would not end otherwise.
        const bool valid = DecodeUtf8(text, pos, codePoint);
        const char* entity = valid ? EntityOf(codePoint) : nullptr;
        if (entity)
            result += entity;
        else
            result.append(text.substr(start, pos - start));
    }
    return result;
}

} // namespace kestrova
