#pragma once
// TAutoSaveMemIniFile: one category file of the INI configuration, held in memory. Sections and
// keys compare without regard to case and the first of repeated ones is found; comments, blank
// lines and lines before the first section are dropped. Saved as UTF-8 without byte-order mark
// with LF line ends, through a temporary file renamed over the old one. Not locked: the
// configuration's lock guards it.

#include <string>
#include <vector>

namespace kestrova {

class TAutoSaveMemIniFile {
public:
    // Reads the file when it exists; a missing file is an empty document.
    explicit TAutoSaveMemIniFile(std::string fileName);
    // Saves when modified; a failure goes to DebugTrace, since a destructor must not raise.
    ~TAutoSaveMemIniFile();
    TAutoSaveMemIniFile(const TAutoSaveMemIniFile&) = delete;
    TAutoSaveMemIniFile& operator=(const TAutoSaveMemIniFile&) = delete;

    const std::string& FileName() const { return m_fileName; }
    bool Modified() const { return m_modified; }
    // Forgets the changes, so freeing the file writes nothing.
    void DiscardChanges() { m_modified = false; }

    bool SectionExists(const std::string& section) const;
    // The stored value, as in the file (no quote removal); false when the key is missing.
    bool ReadValue(const std::string& section, const std::string& key, std::string& oValue) const;
    void WriteValue(const std::string& section, const std::string& key, const std::string& value);
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& key);
    std::vector<std::string> SectionNames() const;
    // The section's lines as key "=" value (a key without value as it stands).
    std::vector<std::string> SectionLines(const std::string& section) const;

    // Writes the file when modified and clears the flag; raises EInOutError naming the file.
    void Flush();
    std::string ToText() const;

private:
    struct TEntry {
        std::string Key, Value;
        bool HasValue = true; // false for a line without "="
    };
    struct TSection {
        std::string Name;
        std::vector<TEntry> Entries;
    };

    void Parse(const std::string& text);
    TSection* FindSection(const std::string& name);
    const TSection* FindSection(const std::string& name) const;

    std::string m_fileName;
    std::vector<TSection> m_sections;
    bool m_modified = false;
};

} // namespace kestrova
