/*
 * Runs regular expressions through PCRE2. TKestrovaRegExpr holds a pattern and an input, compiles
 * at the first search and keeps the last match as byte offsets, which the Match methods read and
 * ExecNext continues from. TCompiledRegExpr compiles in its constructor and keeps no match state
 * between calls. The free functions at the end each use a temporary TKestrovaRegExpr. A pattern
 * that does not compile raises ERegExprError, while a search that finds nothing is an ordinary
 * false.
 */
#include "core/kestrova_reg_expr.h"

#include "core/format.h"
#include "core/strings_adapter.h"
#include "core/translate.h"

// Must precede the include: it makes the generic pcre2 names stand for the 8-bit functions, which
// fit UTF-8 text.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace kestrova {

// Owns both PCRE2 objects; the free functions accept null, so a half-filled one can be destroyed.
struct TKestrovaRegExpr::TCompiled {
    pcre2_code* code = nullptr;
    pcre2_match_data* matchData = nullptr;
    ~TCompiled() {
        pcre2_match_data_free(matchData);
        pcre2_code_free(code);
    }
};

TKestrovaRegExpr::TKestrovaRegExpr() = default;
TKestrovaRegExpr::TKestrovaRegExpr(const std::string& pattern) : m_pattern(pattern) {}
TKestrovaRegExpr::~TKestrovaRegExpr() = default;

void TKestrovaRegExpr::SetExpression(const std::string& pattern) {
    // The same pattern keeps its compiled form. A new one is only stored here, so a mistake in it
    // shows at the next search.
    if (pattern == m_pattern && m_compiled) return;
    m_pattern = pattern;
    m_compiled.reset();
    m_offsets.clear();
}

void TKestrovaRegExpr::SetInputString(const std::string& input) {
    m_input = input;
    // The offsets point into the old input and mean nothing in the new one.
    m_offsets.clear();
}

namespace {

// Returns compiled code that the caller must free, or throws. With these options a dot also
// matches a line break, and invalid UTF-8 in the input does not make the match fail with an error.
pcre2_code* CompileKestrovaPattern(const std::string& pattern) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // No PCRE2_MULTILINE and no PCRE2_UCP: "^"/"$" anchor the whole input, \d \s \w stay ASCII.
    constexpr uint32_t kOptions =
        PCRE2_UTF | PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_INVALID_UTF;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     kOptions, &errorCode, &errorOffset, nullptr);
    if (!code) {
        PCRE2_UCHAR reason[256];
        pcre2_get_error_message(errorCode, reason, sizeof reason);
        throw ERegExprError(Format(_("Invalid regular expression \"%s\" at offset %d: %s"), pattern,
                                   static_cast<int>(errorOffset), reinterpret_cast<const char*>(reason)));
    }
    return code;
}

[[noreturn]] void RaiseMatchError(const std::string& pattern, int rc) {
    PCRE2_UCHAR reason[256];
    pcre2_get_error_message(rc, reason, sizeof reason);
    throw ERegExprError(Format(_("Regular expression \"%s\" failed: %s"), pattern,
                               reinterpret_cast<const char*>(reason)));
}

} // namespace

void TKestrovaRegExpr::Compile() {
    if (m_compiled) return;
    pcre2_code* code = CompileKestrovaPattern(m_pattern);
    auto compiled = std::make_unique<TCompiled>();
    compiled->code = code;
    compiled->matchData = pcre2_match_data_create_from_pattern(code, nullptr);
    m_compiled = std::move(compiled);
}

bool TKestrovaRegExpr::Search(size_t startOffset) {
    Compile();
    // Cleared before the early returns, so after a failed search MatchPos gives -1 and ExecNext
    // answers false.
    m_offsets.clear();
    if (startOffset > m_input.size()) return false;
    int rc = pcre2_match(m_compiled->code, reinterpret_cast<PCRE2_SPTR>(m_input.data()), m_input.size(),
                         startOffset, 0, m_compiled->matchData, nullptr);
    if (rc < 0) {
        if (rc == PCRE2_ERROR_NOMATCH) return false;
        RaiseMatchError(m_pattern, rc);
    }
    PCRE2_SIZE* vector = pcre2_get_ovector_pointer(m_compiled->matchData);
    uint32_t pairs = pcre2_get_ovector_count(m_compiled->matchData);
    for (uint32_t i = 0; i < pairs; ++i) {
        // rc is one more than the highest group that matched. For "(a)|(b)" on "a" it is 2, so
        // group 2 is unset; on "b" it is 3 and group 1 holds PCRE2_UNSET. Both are stored as -1.
        bool set = vector[2 * i] != PCRE2_UNSET && i < static_cast<uint32_t>(rc);
        m_offsets.push_back(set ? static_cast<int64_t>(vector[2 * i]) : -1);
        m_offsets.push_back(set ? static_cast<int64_t>(vector[2 * i + 1]) : -1);
    }
    return true;
}

bool TKestrovaRegExpr::Exec() { return Search(0); }

bool TKestrovaRegExpr::ExecNext() {
    if (m_offsets.empty()) return false;
    auto start = static_cast<size_t>(m_offsets[0]);
    auto end = static_cast<size_t>(m_offsets[1]);
    // For "a*" on "baab" the matches start at 0, 1, 3 and 4. The last is empty at the end, so the
    // next start is 5, past the input, and Search answers false.
    if (end == start) {
        // Move past one whole UTF-8 character so an empty match cannot repeat forever.
        ++end;
        while (end < m_input.size() && (static_cast<uint8_t>(m_input[end]) & 0xC0) == 0x80) ++end;
    }
    return Search(end);
}

bool TKestrovaRegExpr::ExecPattern(const std::string& pattern) {
    SetExpression(pattern);
    return Exec();
}

bool TKestrovaRegExpr::ExecPatternOn(const std::string& pattern, const std::string& input) {
    SetExpression(pattern);
    SetInputString(input);
    return Exec();
}

// Counts the groups in the pattern, matched or not, and leaves out the whole match at index 0;
// loops over all of them therefore run up to and including this number.
int TKestrovaRegExpr::SubExprMatchCount() const {
    if (!m_compiled) return 0;
    uint32_t count = 0;
    pcre2_pattern_info(m_compiled->code, PCRE2_INFO_CAPTURECOUNT, &count);
    return static_cast<int>(count);
}

int64_t TKestrovaRegExpr::MatchPos(int index) const {
    // -1 covers a negative or too large index, no current match and, through the stored value, an
    // unset group.
    if (index < 0 || static_cast<size_t>(index) * 2 + 1 >= m_offsets.size()) return -1;
    return m_offsets[static_cast<size_t>(index) * 2];
}

int64_t TKestrovaRegExpr::MatchLen(int index) const {
    int64_t pos = MatchPos(index);
    // An unset group and an empty match both have length 0; only MatchPos tells them apart.
    return pos < 0 ? 0 : m_offsets[static_cast<size_t>(index) * 2 + 1] - pos;
}

std::string TKestrovaRegExpr::Match(int index) const {
    int64_t pos = MatchPos(index);
    if (pos < 0) return {};
    return m_input.substr(static_cast<size_t>(pos), static_cast<size_t>(MatchLen(index)));
}

TCompiledRegExpr::TCompiledRegExpr(const std::string& pattern)
    : m_pattern(pattern), m_code(CompileKestrovaPattern(pattern)) {}

TCompiledRegExpr::~TCompiledRegExpr() { pcre2_code_free(static_cast<pcre2_code*>(m_code)); }

bool TCompiledRegExpr::Match(const std::string& input, std::vector<std::string>& oGroups) const {
    oGroups.clear();
    auto* code = static_cast<pcre2_code*>(m_code);
    // Match data per call: the compiled code is shared, the match state is not.
    std::unique_ptr<pcre2_match_data, void (*)(pcre2_match_data*)> matchData(
        pcre2_match_data_create_from_pattern(code, nullptr), pcre2_match_data_free);
    int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(input.data()), input.size(), 0, 0,
                         matchData.get(), nullptr);
    if (rc < 0) {
        if (rc == PCRE2_ERROR_NOMATCH) return false;
        RaiseMatchError(m_pattern, rc);
    }
    uint32_t captures = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
    PCRE2_SIZE* vector = pcre2_get_ovector_pointer(matchData.get());
    // Gives one entry per group plus the whole match at index 0, so positions stay fixed: an unset
    // group becomes an empty string.
    for (uint32_t i = 0; i <= captures; ++i) {
        bool set = i < static_cast<uint32_t>(rc) && vector[2 * i] != PCRE2_UNSET;
        oGroups.push_back(set ? input.substr(vector[2 * i], vector[2 * i + 1] - vector[2 * i])
                              : std::string());
    }
    return true;
}

bool RegExprMatch(const std::string& pattern, const std::string& input, TRef<IStrings>& oGroups) {
    // The caller's list is replaced before the search, so without a match it is a new, empty one.
    oGroups = TStringsAdapter::Create();
    TKestrovaRegExpr expression;
    if (!expression.ExecPatternOn(pattern, input)) return false;
    for (int i = 0; i <= expression.SubExprMatchCount(); ++i) oGroups->Add(expression.Match(i));
    return true;
}

bool RegExprTest(const std::string& pattern, const std::string& input) {
    TKestrovaRegExpr expression;
    return expression.ExecPatternOn(pattern, input);
}

TRef<IStrings> RegExprSplit(const std::string& pattern, const std::string& input) {
    TRef<IStrings> pieces = TStringsAdapter::Create();
    TKestrovaRegExpr expression;
    size_t pieceStart = 0;
    for (bool found = expression.ExecPatternOn(pattern, input); found; found = expression.ExecNext()) {
        auto pos = static_cast<size_t>(expression.MatchPos(0));
        auto length = static_cast<size_t>(expression.MatchLen(0));
        // An empty pattern on "abc" matches at 0, 1, 2 and 3; skipping the two edges leaves "a",
        // "b" and "c".
        if (length == 0 && (pos == 0 || pos == input.size())) continue; // no empty edge pieces
        pieces->Add(input.substr(pieceStart, pos - pieceStart));
        pieceStart = pos + length;
    }
    // The rest after the last separator, or the whole input without a match. Splitting "a,b," at
    // "," ends with an empty piece.
    pieces->Add(input.substr(pieceStart));
    return pieces;
}

} // namespace kestrova
