#pragma once
// A configuration double that keeps category/section/key values in memory, for tests that
// need settings but no files. Strings, integers and on/off values are held as the INI files
// hold them (texts); the other kinds raise, as no test of this double needs them.

#include "core/contracts/configuration.h"
#include "core/ref_counted.h"

#include <map>
#include <mutex>
#include <optional>
#include <tuple>

namespace kestrova::test {

class TMemoryConfiguration final : public TRefCounted, public IConfiguration {
public:
    // The stored text of a key, or nothing when it is missing (for assertions).
    std::optional<std::string> Value(S iCategory, S iSection, S iKey);
    size_t KeyCount(S iCategory, S iSection);

    bool ConfigExists(S iCategory) override;
    bool SectionExists(S iCategory, S iSection) override;
    std::string ReadString(S iCategory, S iSection, S iKey, S iDefault) override;
    std::string ReadStringEx(S iCategory, A iSections, S iKey, S iDefault) override;
    std::string ReadStringSafe(S iCategory, S iSection, S iKey, S iDefault) override;
    void WriteString(S iCategory, S iSection, S iKey, S iValue) override;
    int32_t ReadInteger(S iCategory, S iSection, S iKey, int32_t iDefault) override;
    int32_t ReadIntegerEx(S, A, S, int32_t) override { Unsupported(); }
    void WriteInteger(S iCategory, S iSection, S iKey, int32_t iValue) override;
    std::string ReadPassword(S, S, S, S) override { Unsupported(); }
    void WritePassword(S, S, S, S) override { Unsupported(); }
    float ReadFloat(S, S, S, float) override { Unsupported(); }
    float ReadFloatEx(S, A, S, float) override { Unsupported(); }
    void WriteFloat(S, S, S, float) override { Unsupported(); }
    bool ReadOnOff(S iCategory, S iSection, S iKey, bool iDefault) override;
    bool ReadOnOffEx(S, A, S, bool) override { Unsupported(); }
    void WriteOnOff(S iCategory, S iSection, S iKey, bool iValue) override;
    TColor ReadColor(S, S, S, TColor) override { Unsupported(); }
    TColor ReadColorEx(S, A, S, TColor) override { Unsupported(); }
    void WriteColor(S, S, S, TColor) override { Unsupported(); }
    void ReadFont(S, S, S, TFontRecord&) override { Unsupported(); }
    void ReadFontEx(S, A, S, TFontRecord&) override { Unsupported(); }
    void WriteFont(S, S, S, const TFontRecord&) override { Unsupported(); }
    // "key=value" lines in key order.
    TRef<IStrings> ReadSectionValues(S iCategory, S iSection) override;
    void WriteSectionValues(S, S, const TRef<IStrings>&) override { Unsupported(); }
    TRef<IStrings> ReadSectionValuesEx(S, A) override { Unsupported(); }
    // The sections of the category that hold a key, in name order.
    TRef<IStrings> GetSections(S iCategory) override;
    void EraseSection(S iCategory, S iSection) override;
    void EraseCategory(S iCategory) override;
    void DeleteKey(S iCategory, S iSection, S iKey) override;
    void Flush() override {}
    void ReleaseAllFiles() override {}

private:
    [[noreturn]] static void Unsupported();
    using TKey = std::tuple<std::string, std::string, std::string>;
    std::mutex m_lock;
    std::map<TKey, std::string> m_values;
};

} // namespace kestrova::test
