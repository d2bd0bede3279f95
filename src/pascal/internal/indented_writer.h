#pragma once
// What the tree printers write into: one line at a time, two spaces of indent a nesting level.

#include <string>

namespace kestrova::pascal {

class TIndentedWriter {
public:
    std::string Take() { return std::move(m_out); }

    void Line(const std::string& text) {
        m_out.append(static_cast<size_t>(m_indent) * 2, ' ');
        m_out += text;
        m_out += '\n';
    }

    // Whatever write() prints stands one level deeper.
    template <class TWrite> void Deeper(TWrite&& write) {
        ++m_indent;
        write();
        --m_indent;
    }

    // Each element of a list of pointers, one level deeper.
    template <class TList, class TPrint> void DeeperEach(const TList& list, TPrint&& print) {
        Deeper([&] {
            for (const auto& item : list) print(*item);
        });
    }

private:
    std::string m_out;
    int m_indent = 0;
};

} // namespace kestrova::pascal
