#pragma once
// The program's regular expressions over PCRE2. Matching is case-sensitive, "." matches line
// breaks, "^" and "$" match only at the start and end of the whole input, \d \s \w are ASCII,
// groups count from 1 and an unmatched group gives "". Input that is not valid UTF-8 (an old
// CP1252 text) is matched as far as it is valid instead of failing. An object is used by one
// thread; the pattern is compiled when it is first run.

#include "core/contracts/strings.h"
#include "core/exceptions.h"

#include <memory>
#include <string>
#include <vector>

namespace kestrova {

// A pattern that does not compile, with PCRE2's reason and the offset in the pattern.
KESTROVA_EXCEPTION(ERegExprError, Exception);

class TKestrovaRegExpr {
public:
    TKestrovaRegExpr();
    explicit TKestrovaRegExpr(const std::string& pattern);
    ~TKestrovaRegExpr();
    TKestrovaRegExpr(const TKestrovaRegExpr&) = delete;
    TKestrovaRegExpr& operator=(const TKestrovaRegExpr&) = delete;

    void SetExpression(const std::string& pattern);
    const std::string& Expression() const { return m_pattern; }
    void SetInputString(const std::string& input);
    const std::string& InputString() const { return m_input; }

    // Searches the input from its start; raises ERegExprError for a pattern that does not compile.
    bool Exec();
    // Searches on after the last match (an empty match moves on by one character).
    bool ExecNext();
    // Sets the pattern and runs it on the current input.
    bool ExecPattern(const std::string& pattern);
    // Sets the pattern and runs it on input, which becomes the current input.
    bool ExecPatternOn(const std::string& pattern, const std::string& input);

    // Number of groups of the pattern (match 0 not counted).
    int SubExprMatchCount() const;
    // Match 0 is the whole match; an unmatched or unknown group gives "".
    std::string Match(int index) const;
    // Byte offset and length of a match; -1 and 0 when it did not take part.
    int64_t MatchPos(int index) const;
    int64_t MatchLen(int index) const;

private:
    struct TCompiled;
    void Compile();
    bool Search(size_t startOffset);

    std::string m_pattern;
    std::string m_input;
    std::unique_ptr<TCompiled> m_compiled;
    std::vector<int64_t> m_offsets; // start, end pairs of the last match; empty when none
};

// A constant pattern compiled once and matched by any number of threads at the same time (route
// tables and the like), with the rules of TKestrovaRegExpr. Compiles in the constructor, so a
// pattern that does not compile raises ERegExprError there.
class TCompiledRegExpr {
public:
    explicit TCompiledRegExpr(const std::string& pattern);
    ~TCompiledRegExpr();
    TCompiledRegExpr(const TCompiledRegExpr&) = delete;
    TCompiledRegExpr& operator=(const TCompiledRegExpr&) = delete;

    const std::string& Expression() const { return m_pattern; }
    // On a match oGroups holds match 0 and every group (an unmatched group as ""); else it is empty.
    bool Match(const std::string& input, std::vector<std::string>& oGroups) const;

private:
    std::string m_pattern;
    void* m_code; // pcre2_code, never changed after construction
};

// Groups is always a new list; on a match it holds match 0 and every group, in order.
bool RegExprMatch(const std::string& pattern, const std::string& input, TRef<IStrings>& oGroups);
bool RegExprTest(const std::string& pattern, const std::string& input);
// The pieces of input between the matches of pattern.
TRef<IStrings> RegExprSplit(const std::string& pattern, const std::string& input);

} // namespace kestrova
