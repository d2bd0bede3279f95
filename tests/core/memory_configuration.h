/*
 * Holds all settings as text in a single map behind a mutex. Typed writers turn their value into
 * text and store it through Set; typed readers fetch the text through ReadString and parse it
 * after the lock is released. Fonts, section lists, erasing and flushing are accepted but do
 * nothing, so a stored key stays until it is overwritten or the object dies.
 */
#pragma once
// An in-memory IConfiguration for tests: strings per category, section and key; the other
// readers convert from them the way the INI files do.

#include "core/contracts/configuration.h"
#include "core/ref_counted.h"

#include <map>
#include <mutex>
#include <strings.h>

namespace kestrova::test {

class TMemoryConfiguration final : public TRefCounted, public IConfiguration {
public:
    void Set(S iCategory, S iSection, S iKey, S iValue) {
        std::lock_guard guard(m_lock);
        m_values[Key(iCategory, iSection, iKey)] = iValue;
    }

    // Both checks answer true even when nothing has been stored.
    bool ConfigExists(S) override { return true; }
    bool SectionExists(S, S) override { return true; }
    std::string ReadString(S c, S s, S k, S d) override {
        // The mutex is not recursive, so no caller may hold it when calling this.
        std::lock_guard guard(m_lock);
        auto it = m_values.find(Key(c, s, k));
        return it == m_values.end() ? d : it->second;
    }
    // The Ex readers look in the first listed section and do not fall through to later ones; an
    // empty list reads the section with the empty name.
    std::string ReadStringEx(S c, A s, S k, S d) override { return ReadString(c, s.empty() ? "" : s[0], k, d); }
    std::string ReadStringSafe(S c, S s, S k, S d) override { return ReadString(c, s, k, d); }
    void WriteString(S c, S s, S k, S v) override { Set(c, s, k, v); }
    int32_t ReadInteger(S c, S s, S k, int32_t d) override {
        // With "" as the default, a missing key and an empty value look alike and both give d.
        // Text that std::stoi rejects or that overflows also gives d, while "12px" gives 12.
        std::string text = ReadString(c, s, k, "");
        try {
            return text.empty() ? d : std::stoi(text);
        } catch (...) {
            return d;
        }
    }
    int32_t ReadIntegerEx(S c, A s, S k, int32_t d) override { return ReadInteger(c, s.empty() ? "" : s[0], k, d); }
    void WriteInteger(S c, S s, S k, int32_t v) override { Set(c, s, k, std::to_string(v)); }
    std::string ReadPassword(S c, S s, S k, S d) override { return ReadString(c, s, k, d); }
    void WritePassword(S c, S s, S k, S v) override { Set(c, s, k, v); }
    float ReadFloat(S c, S s, S k, float d) override {
        std::string text = ReadString(c, s, k, "");
        return text.empty() ? d : std::stof(text);
    }
    float ReadFloatEx(S c, A s, S k, float d) override { return ReadFloat(c, s.empty() ? "" : s[0], k, d); }
    void WriteFloat(S c, S s, S k, float v) override { Set(c, s, k, std::to_string(v)); }
    bool ReadOnOff(S c, S s, S k, bool d) override {
        std::string text = ReadString(c, s, k, "");
        if (text.empty()) return d;
        // Other non-empty text counts as off, not as the default: "yes" gives false even when d is
        // true.
        return strcasecmp(text.c_str(), "on") == 0 || text == "1" || strcasecmp(text.c_str(), "true") == 0;
    }
    bool ReadOnOffEx(S c, A s, S k, bool d) override { return ReadOnOff(c, s.empty() ? "" : s[0], k, d); }
    void WriteOnOff(S c, S s, S k, bool v) override { Set(c, s, k, v ? "on" : "off"); }
    TColor ReadColor(S c, S s, S k, TColor d) override { return ReadInteger(c, s, k, d); }
    TColor ReadColorEx(S c, A s, S k, TColor d) override { return ReadIntegerEx(c, s, k, d); }
    void WriteColor(S c, S s, S k, TColor v) override { WriteInteger(c, s, k, v); }
    // The caller's record is left as it was, so values filled in beforehand act as the defaults.
    void ReadFont(S, S, S, TFontRecord&) override {}
    void ReadFontEx(S, A, S, TFontRecord&) override {}
    void WriteFont(S, S, S, const TFontRecord&) override {}
    // Null comes back even for a section that has stored keys, so callers must cope with it.
    TRef<IStrings> ReadSectionValues(S, S) override { return nullptr; }
    void WriteSectionValues(S, S, const TRef<IStrings>&) override {}
    TRef<IStrings> ReadSectionValuesEx(S, A) override { return nullptr; }
    TRef<IStrings> GetSections(S) override { return nullptr; }
    void EraseSection(S, S) override {}
    void EraseCategory(S) override {}
    void DeleteKey(S, S, S) override {}
    void Flush() override {}
    void ReleaseAllFiles() override {}

private:
    static std::string Key(S c, S s, S k) {
        // The line breaks keep "ab" + "c" apart from "a" + "bc", and lower-casing makes lookups
        // ignore case. The cast to unsigned char is needed because std::tolower is undefined for
        // negative values.
        std::string key = c + '\n' + s + '\n' + k;
        for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return key;
    }
    std::mutex m_lock;
    std::map<std::string, std::string> m_values;
};

} // namespace kestrova::test
