/*
 * Stores text lines with a number attached to each, optionally in sorted order, and converts them
 * to and from plain text, comma text and files. Changed reports an edit at once or, while an
 * update is open, only notes it, so that a batch raises OnChange once, when the outermost update
 * ends. While the list is sorted, Put and Insert raise, and AddObject chooses the position itself.
 * The name functions read a line as name=value, split at the first equals sign.
 */
#include "core/string_list_ex.h"

#include "core/exceptions.h"
#include "core/persistent_storage.h"
#include "core/text_compare.h"
#include "core/text_file.h"
#include "core/translate.h"

#include <algorithm>

namespace kestrova {

namespace {

// The cast matters where char is signed: bytes above 127, as in UTF-8 text, would be negative and
// count as blanks.
bool NeedsQuotes(const std::string& line) {
    return std::any_of(line.begin(), line.end(), [](char c) {
        return static_cast<uint8_t>(c) <= ' ' || c == '"' || c == ',';
    });
}

// Quotes inside are doubled: a"b becomes "a""b", which SetCommaText turns back.
std::string Quoted(const std::string& line) {
    std::string out = "\"";
    for (char c : line) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

// '\0' must not count as a blank: SetCommaText sees it past the end of the text, and its loops
// over blanks would never stop.
bool IsBlank(char c) { return c != '\0' && static_cast<uint8_t>(c) <= ' '; }

} // namespace

// allowEnd admits index == Count(), the position behind the last line, which Insert needs for
// appending.
void TStringListEx::CheckIndex(int32_t index, bool allowEnd) const {
    if (index < 0 || index > Count() || (index == Count() && !allowEnd)) RaiseListIndexError(index);
}

void TStringListEx::CheckUnsorted() const {
    if (m_sorted) throw EListError(_("Operation not allowed on sorted list"));
}

void TStringListEx::Changed() {
    if (m_updateCount > 0) {
        m_changedInUpdate = true;
        return;
    }
    if (OnChange) OnChange(*this);
}

const std::string& TStringListEx::Get(int32_t index) const {
    CheckIndex(index);
    return m_lines[static_cast<size_t>(index)].Text;
}

void TStringListEx::Put(int32_t index, const std::string& line) {
    CheckUnsorted();
    CheckIndex(index);
    m_lines[static_cast<size_t>(index)].Text = line;
    Changed();
}

uint32_t TStringListEx::GetData(int32_t index) const {
    CheckIndex(index);
    return m_lines[static_cast<size_t>(index)].Data;
}

void TStringListEx::SetData(int32_t index, uint32_t data) {
    CheckIndex(index);
    m_lines[static_cast<size_t>(index)].Data = data;
    Changed();
}

int32_t TStringListEx::AddObject(const std::string& line, uint32_t data) {
    // An unsorted list appends. A sorted one inserts behind the lines that compare equal, so
    // duplicates stay and keep the order in which they came.
    auto position = m_lines.end();
    if (m_sorted)
        position = std::upper_bound(m_lines.begin(), m_lines.end(), line, [](const std::string& text, const TLine& l) {
            return CompareText(text, l.Text) < 0;
        });
    position = m_lines.insert(position, TLine{line, data});
    Changed();
    return static_cast<int32_t>(position - m_lines.begin());
}

void TStringListEx::Insert(int32_t index, const std::string& line, uint32_t data) {
    CheckUnsorted();
    CheckIndex(index, true);
    m_lines.insert(m_lines.begin() + index, TLine{line, data});
    Changed();
}

void TStringListEx::Delete(int32_t index) {
    CheckIndex(index);
    m_lines.erase(m_lines.begin() + index);
    Changed();
}

void TStringListEx::Clear() {
    // Clearing an empty list is no change and raises no event.
    if (m_lines.empty()) return;
    m_lines.clear();
    Changed();
}

void TStringListEx::Assign(const TStringListEx& source) {
    // Without this return, Clear would empty the source before it is copied.
    if (&source == this) return;
    TStringListUpdate update(*this);
    Clear();
    AddStrings(source);
}

void TStringListEx::AddStrings(const TStringListEx& source) {
    std::vector<TLine> lines = source.m_lines; // the source may be this list
    TStringListUpdate update(*this);
    for (auto& line : lines) AddObject(line.Text, line.Data);
}

std::string TStringListEx::Name(int32_t index) const {
    const std::string& line = Get(index);
    size_t separator = line.find('=');
    return separator == std::string::npos ? std::string() : line.substr(0, separator);
}

std::string TStringListEx::ValueFromIndex(int32_t index) const {
    const std::string& line = Get(index);
    // Only the first separator counts: "a=b=c" has the name "a" and the value "b=c".
    size_t separator = line.find('=');
    return separator == std::string::npos ? std::string() : line.substr(separator + 1);
}

std::string TStringListEx::Value(const std::string& name) const {
    int32_t index = IndexOfName(name);
    return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStringListEx::SetValue(const std::string& name, const std::string& value) {
    int32_t index = IndexOfName(name);
    // An empty value removes the line; Value then answers an empty string for the missing name.
    if (value.empty()) {
        if (index >= 0) Delete(index);
        return;
    }
    std::string line = name + "=" + value;
    if (index < 0) {
        Add(line);
    } else if (m_sorted) { // a changed line may belong elsewhere in the order
        // Put raises on a sorted list, so the line is removed and added again, its data saved
        // beforehand. The update joins both steps into one OnChange.
        TStringListUpdate update(*this);
        uint32_t data = GetData(index);
        Delete(index);
        AddObject(line, data);
    } else {
        Put(index, line);
    }
}

int32_t TStringListEx::IndexOf(const std::string& line) const {
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (SameText(m_lines[i].Text, line)) return static_cast<int32_t>(i);
    return -1;
}

int32_t TStringListEx::IndexOfName(const std::string& name) const {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const std::string& line = m_lines[i].Text;
        size_t separator = line.find('=');
        if (separator != std::string::npos && SameText(std::string_view(line).substr(0, separator), name))
            return static_cast<int32_t>(i);
    }
    return -1;
}

void TStringListEx::Sort() {
    // Stable, so equal lines keep their order. It raises no change itself; SetSorted does that.
    std::stable_sort(m_lines.begin(), m_lines.end(),
                     [](const TLine& a, const TLine& b) { return CompareText(a.Text, b.Text) < 0; });
}

void TStringListEx::SetSorted(bool value) {
    if (value == m_sorted) return;
    m_sorted = value;
    // Switching sorting off leaves the lines where they are, so there is nothing to report.
    if (value) {
        Sort();
        Changed();
    }
}

std::string TStringListEx::Text() const {
    std::string text;
    // The last line gets its line end too: "a" and "b" give "a\r\nb\r\n", and an empty list gives
    // empty text.
    for (auto& line : m_lines) text += line.Text + "\r\n";
    return text;
}

void TStringListEx::SetText(const std::string& text) {
    TStringListUpdate update(*this);
    Clear();
    for (auto& line : SplitTextLines(text)) Add(line);
}

std::string TStringListEx::CommaText() const {
    // A single empty line would otherwise give the same empty text as a list without lines.
    if (m_lines.size() == 1 && m_lines[0].Text.empty()) return "\"\"";
    std::string text;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (i > 0) text += ',';
        text += NeedsQuotes(m_lines[i].Text) ? Quoted(m_lines[i].Text) : m_lines[i].Text;
    }
    return text;
}

// Unquoted items end at a comma or a blank; quoted ones at their closing quote, with doubled
// quotes inside. A comma at the very end adds an empty last line.
void TStringListEx::SetCommaText(const std::string& text) {
    TStringListUpdate update(*this);
    Clear();
    size_t p = 0;
    // Answers '\0' past the end, so looking ahead to p + 1 needs no check of its own.
    const auto at = [&](size_t i) { return i < text.size() ? text[i] : '\0'; };
    while (p < text.size() && IsBlank(at(p))) ++p;
    while (p < text.size()) {
        std::string item;
        if (at(p) == '"') {
            for (++p; p < text.size(); ++p) {
                if (at(p) == '"') {
                    // A quote without a second one behind it closes the item; of a doubled pair
                    // one is kept. When the closing quote is missing, the item runs to the end of
                    // the text.
                    if (at(p + 1) != '"') {
                        ++p;
                        break;
                    }
                    ++p;
                }
                item += at(p);
            }
        } else {
            size_t start = p;
            while (p < text.size() && !IsBlank(at(p)) && at(p) != ',') ++p;
            item = text.substr(start, p - start);
        }
        Add(item);
        while (IsBlank(at(p))) ++p;
        if (at(p) == ',') {
            // "a," gives "a" and an empty line. The loop would end before adding that line,
            // whereas in "a,,b" it reads the empty item at the second comma itself.
            if (p + 1 == text.size()) Add("");
            do ++p;
            while (IsBlank(at(p)));
        }
    }
}

void TStringListEx::LoadFromFile(const std::string& fileName) {
    // Read before Clear, so a file that cannot be read leaves the list unchanged.
    std::vector<std::string> lines = ReadTextFileLines(fileName);
    TStringListUpdate update(*this);
    Clear();
    for (auto& line : lines) Add(line);
}

// A save that fails half-way (a full disk) must leave the file saved before, whole.
void TStringListEx::SaveToFile(const std::string& fileName) const { WriteFileReplacing(fileName, Text()); }

void TStringListEx::BeginUpdate() {
    if (m_updateCount++ == 0) SetUpdateState(true);
}

void TStringListEx::EndUpdate() {
    // Every BeginUpdate needs its EndUpdate; only the outermost pair reaches SetUpdateState.
    if (--m_updateCount == 0) SetUpdateState(false);
}

void TStringListEx::SetUpdateState(bool updating) {
    if (updating) {
        m_changedInUpdate = false;
        if (OnBeginUpdate) OnBeginUpdate(*this);
        return;
    }
    if (m_changedInUpdate) {
        // Reset before the handler runs. The update count is already zero here, so an edit made by
        // the handler is reported at once, and OnEndUpdate follows after OnChange.
        m_changedInUpdate = false;
        if (OnChange) OnChange(*this);
    }
    if (OnEndUpdate) OnEndUpdate(*this);
}

} // namespace kestrova
