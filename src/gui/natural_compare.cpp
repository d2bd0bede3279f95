#include "gui/natural_compare.h"

#include "core/utf8.h"

#include <QChar>

namespace kestrova {

namespace {

// Bytes that are not UTF-8 compare as themselves, after every code point.
constexpr char32_t kInvalidByteBase = 0x110000;

// A position in a UTF-8 text that reads one code point at a time; 0 past the end.
class TCursor {
public:
    explicit TCursor(std::string_view text) : m_text(text) { Decode(); }
    char32_t Char() const { return m_char; }
    void Next() {
        m_pos = m_next;
        Decode();
    }

private:
    void Decode() {
        if (m_pos >= m_text.size()) {
            m_char = 0;
            m_next = m_pos;
            return;
        }
        unsigned char first = static_cast<unsigned char>(m_text[m_pos]);
        if (first < 0x80) { // the common case, without the decoder
            m_char = first;
            m_next = m_pos + 1;
            return;
        }
        size_t pos = m_pos;
        char32_t c;
        m_char = DecodeUtf8(m_text, pos, c) ? c : kInvalidByteBase + first;
        m_next = pos;
    }

    std::string_view m_text;
    size_t m_pos = 0;
    size_t m_next = 0;
    char32_t m_char = 0;
};

// Digit runs without a leading zero: the longer run is larger; runs of one length are decided
// by their first differing digit.
int NatCompareRight(TCursor a, TCursor b) {
    int bias = 0;
    for (;; a.Next(), b.Next()) {
        bool digitA = IsDigitChar(a.Char());
        bool digitB = IsDigitChar(b.Char());
        if (!digitA && !digitB)
            return bias;
        if (!digitA)
            return -1;
        if (!digitB)
            return 1;
        if (bias == 0 && a.Char() != b.Char())
            bias = a.Char() < b.Char() ? -1 : 1;
    }
}

// Digit runs with a leading zero compare as fractions: the first differing digit decides.
int NatCompareLeft(TCursor a, TCursor b) {
    for (;; a.Next(), b.Next()) {
        bool digitA = IsDigitChar(a.Char());
        bool digitB = IsDigitChar(b.Char());
        if (!digitA && !digitB)
            return 0;
        if (!digitA)
            return -1;
        if (!digitB)
            return 1;
        if (a.Char() != b.Char())
            return a.Char() < b.Char() ? -1 : 1;
    }
}

} // namespace

bool IsDigitChar(char32_t c) { return c >= U'0' && c <= U'9'; }

bool IsSpaceChar(char32_t c) { return c >= 1 && c <= 32; }

char32_t UpCaseChar(char32_t c) {
    if (c < 0x80)
        return c >= U'a' && c <= U'z' ? c - 32 : c;
    return c < kInvalidByteBase ? QChar::toUpper(c) : c;
}

int StrNatCompare(std::string_view a, std::string_view b, bool caseSensitive) {
    TCursor ca(a);
    TCursor cb(b);
    for (;;) {
        while (IsSpaceChar(ca.Char()))
            ca.Next();
        while (IsSpaceChar(cb.Char()))
            cb.Next();
        char32_t charA = ca.Char();
        char32_t charB = cb.Char();
        if (IsDigitChar(charA) && IsDigitChar(charB)) {
            int result = charA == U'0' || charB == U'0' ? NatCompareLeft(ca, cb)
                                                        : NatCompareRight(ca, cb);
            if (result != 0)
                return result;
        }
        if (charA == 0 && charB == 0)
            return 0;
        if (!caseSensitive) {
            charA = UpCaseChar(charA);
            charB = UpCaseChar(charB);
        }
        if (charA != charB)
            return charA < charB ? -1 : 1;
        ca.Next();
        cb.Next();
    }
}

} // namespace kestrova
