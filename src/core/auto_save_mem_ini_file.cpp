/*
 * Parses an INI text into ordered sections and entries, serves reads and edits from memory and
 * writes the whole text back when something changed. Edits set m_modified, which Flush checks and
 * clears; the destructor flushes as a last resort. Pointers from FindSection go into m_sections
 * and are used only until that vector next changes.
 */
#include "core/auto_save_mem_ini_file.h"

#include "core/debug_trace.h"
#include "core/text_compare.h"
#include "core/text_file.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace kestrova {

namespace {

std::string Trim(std::string_view text) {
    // Strips control characters as well as blanks. The cast keeps UTF-8 bytes from 0x80 up from
    // counting as negative, and so as blank, where char is signed.
    const auto blank = [](char c) { return static_cast<uint8_t>(c) <= ' '; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

} // namespace

TAutoSaveMemIniFile::TAutoSaveMemIniFile(std::string fileName) : m_fileName(std::move(fileName)) {
    std::error_code error;
    if (std::filesystem::is_regular_file(m_fileName, error)) Parse(DecodeTextBytes(ReadFileBytes(m_fileName)));
}

TAutoSaveMemIniFile::~TAutoSaveMemIniFile() {
    try {
        Flush();
    } catch (const std::exception& e) {
        DebugTrace(std::string("Settings not saved: ") + e.what());
    }
}

void TAutoSaveMemIniFile::Parse(const std::string& text) {
    // Points into m_sections, whose growth may move the sections, so it is set again after each
    // push_back.
    TSection* current = nullptr;
    for (const std::string& rawLine : SplitTextLines(text)) {
        std::string line = Trim(rawLine);
        if (line.empty() || line.front() == ';') continue;
        // "[ Main ]" opens section "Main". A line such as "[Main" without the closing bracket is
        // no header and falls through to become an entry of the current section.
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            m_sections.push_back(TSection{Trim(std::string_view(line).substr(1, line.size() - 2)), {}});
            current = &m_sections.back();
            continue;
        }
        if (!current) continue;
        // Only the first "=" separates: "a=b=c" is key "a" with value "b=c".
        size_t separator = line.find('=');
        if (separator == std::string::npos)
            current->Entries.push_back(TEntry{line, {}, false});
        else
            current->Entries.push_back(
                TEntry{Trim(std::string_view(line).substr(0, separator)), Trim(std::string_view(line).substr(separator + 1))});
    }
}

const TAutoSaveMemIniFile::TSection* TAutoSaveMemIniFile::FindSection(const std::string& name) const {
    for (auto& section : m_sections)
        if (SameText(section.Name, name)) return &section;
    return nullptr;
}

TAutoSaveMemIniFile::TSection* TAutoSaveMemIniFile::FindSection(const std::string& name) {
    // Casting const away is allowed because this overload is called on a non-const object.
    return const_cast<TSection*>(std::as_const(*this).FindSection(name));
}

bool TAutoSaveMemIniFile::SectionExists(const std::string& section) const { return FindSection(section) != nullptr; }

// oValue is left untouched when nothing is found. A line without "=" counts as found and gives an
// empty value.
bool TAutoSaveMemIniFile::ReadValue(const std::string& section, const std::string& key, std::string& oValue) const {
    const TSection* found = FindSection(section);
    if (!found) return false;
    for (auto& entry : found->Entries) {
        if (!SameText(entry.Key, key)) continue;
        oValue = entry.Value;
        return true;
    }
    return false;
}

void TAutoSaveMemIniFile::WriteValue(const std::string& section, const std::string& key, const std::string& value) {
    TSection* found = FindSection(section);
    if (!found) {
        m_sections.push_back(TSection{section, {}});
        found = &m_sections.back();
    }
    // Set even when the new value equals the old one, so each write leads to a save.
    m_modified = true;
    for (auto& entry : found->Entries) {
        if (!SameText(entry.Key, key)) continue;
        entry.Value = value;
        // Turns a line that had no "=" into a full key and value; otherwise the new value would be
        // lost on saving.
        entry.HasValue = true;
        return;
    }
    found->Entries.push_back(TEntry{key, value});
}

void TAutoSaveMemIniFile::EraseSection(const std::string& section) {
    auto before = m_sections.size();
    // Removes every section of that name, not just the first one that lookups find.
    std::erase_if(m_sections, [&](const TSection& s) { return SameText(s.Name, section); });
    if (m_sections.size() != before) m_modified = true;
}

void TAutoSaveMemIniFile::DeleteKey(const std::string& section, const std::string& key) {
    TSection* found = FindSection(section);
    if (!found) return;
    auto it = std::find_if(found->Entries.begin(), found->Entries.end(),
                           [&](const TEntry& e) { return SameText(e.Key, key); });
    if (it == found->Entries.end()) return;
    found->Entries.erase(it);
    m_modified = true;
}

std::vector<std::string> TAutoSaveMemIniFile::SectionNames() const {
    std::vector<std::string> names;
    for (auto& section : m_sections) names.push_back(section.Name);
    return names;
}

std::vector<std::string> TAutoSaveMemIniFile::SectionLines(const std::string& section) const {
    std::vector<std::string> lines;
    if (const TSection* found = FindSection(section))
        for (auto& entry : found->Entries) lines.push_back(entry.HasValue ? entry.Key + "=" + entry.Value : entry.Key);
    return lines;
}

std::string TAutoSaveMemIniFile::ToText() const {
    std::string text;
    for (auto& section : m_sections) {
        text += "[" + section.Name + "]\n";
        for (auto& entry : section.Entries) text += (entry.HasValue ? entry.Key + "=" + entry.Value : entry.Key) + "\n";
        text += "\n";
    }
    return text;
}

void TAutoSaveMemIniFile::Flush() {
    if (!m_modified) return;
    // The flag is cleared only after the write: if this raises, the changes still count as unsaved
    // and the next Flush tries again.
    WriteFileReplacing(m_fileName, ToText());
    m_modified = false;
}

} // namespace kestrova
