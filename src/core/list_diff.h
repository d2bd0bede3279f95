#pragma once
// The longest common subsequence of two lists, with which list views find what was added,
// deleted or moved. Callers map every entry to a value that stands for its content first.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kestrova {

// Result is cleared and filled with a longest common subsequence of A and B, in order. The
// common head and tail are taken off first, so lists that differ in a few places need a small
// table. Backtracking steps back in B on a tie; duplicates are matched position by position.
template <class T>
void LongestCommonSubsequence(const std::vector<T>& A, const std::vector<T>& B, std::vector<T>& Result) {
    Result.clear();
    if (A.empty() || B.empty()) return;
    Result.reserve(std::max(A.size(), B.size()));

    size_t headEnd = 0;
    while (headEnd < A.size() && headEnd < B.size() && A[headEnd] == B[headEnd]) ++headEnd;
    size_t tail = 0;
    while (tail < A.size() - headEnd && tail < B.size() - headEnd &&
           A[A.size() - 1 - tail] == B[B.size() - 1 - tail])
        ++tail;
    const size_t n = A.size() - headEnd - tail; // |A'|
    const size_t m = B.size() - headEnd - tail; // |B'|
    const auto a = [&](size_t i) -> const T& { return A[headEnd + i]; };
    const auto b = [&](size_t j) -> const T& { return B[headEnd + j]; };

    Result.insert(Result.end(), A.begin(), A.begin() + static_cast<std::ptrdiff_t>(headEnd));
    if (n > 0 && m > 0) {
        std::vector<int32_t> table((n + 1) * (m + 1), 0);
        const auto L = [&](size_t i, size_t j) -> int32_t& { return table[i * (m + 1) + j]; };
        for (size_t i = 1; i <= n; ++i)
            for (size_t j = 1; j <= m; ++j)
                L(i, j) = a(i - 1) == b(j - 1) ? L(i - 1, j - 1) + 1 : std::max(L(i - 1, j), L(i, j - 1));
        std::vector<T> middle;
        for (size_t i = n, j = m; i >= 1 && j >= 1;) {
            if (a(i - 1) == b(j - 1)) {
                middle.push_back(a(i - 1));
                --i, --j;
            } else if (L(i, j - 1) < L(i - 1, j)) {
                --i;
            } else {
                --j;
            }
        }
        Result.insert(Result.end(), middle.rbegin(), middle.rend());
    }
    Result.insert(Result.end(), A.end() - static_cast<std::ptrdiff_t>(tail), A.end());
}

} // namespace kestrova
