/*
 * Gives typed access to stored settings: a category picks the INI file, and a section and key (or
 * font ID) pick the value inside it. Scalar reads take a default from the caller, while font reads
 * work on a record the caller passes in. Reads with Ex in their name take a list of sections;
 * writes name a single one, so the caller decides which section receives a change.
 */
#pragma once
// IConfiguration: the INI settings, one file per category in the config folder.

#include "core/contracts/strings.h"
#include "core/interface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova {

using TColor = int32_t; // $00BBGGRR

// A plain font record; the GUI layer converts it to and from its own fonts.
struct TFontRecord {
    std::string Name;
    int32_t Size = 0;  // points
    // The bits add up: bold and underlined is 1 + 4 = 5, and 0 is plain text.
    int32_t Style = 0; // bits: 1 bold, 2 italic, 4 underline, 8 strike-out
    TColor Color = 0;
};

using TStringArray = std::vector<std::string>;

// Categories shared across the program.
inline constexpr const char* ccMain = "Kestrova";
inline constexpr const char* ccGUI = "gui";
inline constexpr const char* ccDatabase = "database";
inline constexpr const char* ccDevices = "devices";
inline constexpr const char* ccRemote = "remote";
inline constexpr const char* ccLogging = "logging";
inline constexpr const char* ccLayout = "layout";
inline constexpr const char* ccPosition = "position";
inline constexpr const char* ccScreenObjects = "screenobjects";
inline constexpr const char* ccDefaultDirectories = "defaultdirectories";
inline constexpr const char* ccMixdown = "mixdown";
inline constexpr const char* ccEncoder = "encoder";
inline constexpr const char* ccBASS = "bass";
inline constexpr const char* ccCustom = "custom";
inline constexpr const char* ccSerial = "serial";
inline constexpr const char* ccPasswords = "passwords";
inline constexpr const char* ccPreferences = "preferences";
// Distinct from ccDatabase: "KestrovaDB" and "database" are two categories, so a setting is found
// only under the one it was written to.
inline constexpr const char* ccDB = "KestrovaDB";

// Read with this default to tell a missing key from any stored value.
inline constexpr const char* kMissingKeySentinel = "morvasexport";

class IConfiguration : public virtual IInterface {
public:
    // A cc constant passed as S becomes a temporary std::string that ends with the calling
    // expression, so an implementation must copy any text it keeps.
    KESTROVA_INTERFACE("{76548E84-3866-4225-BBE5-091CBFD802E2}");
    using S = const std::string&;
    using A = const TStringArray&;

    virtual bool ConfigExists(S iCategory) = 0;
    virtual bool SectionExists(S iCategory, S iSection) = 0;
    virtual std::string ReadString(S iCategory, S iSection, S iKey, S iDefault) = 0;
    virtual std::string ReadStringEx(S iCategory, A iSections, S iKey, S iDefault) = 0;
    virtual std::string ReadStringSafe(S iCategory, S iSection, S iKey, S iDefault) = 0;
    virtual void WriteString(S iCategory, S iSection, S iKey, S iValue) = 0;
    // A stored number equal to iDefault looks the same as a missing key; where that matters, call
    // ReadString with kMissingKeySentinel first.
    virtual int32_t ReadInteger(S iCategory, S iSection, S iKey, int32_t iDefault) = 0;
    virtual int32_t ReadIntegerEx(S iCategory, A iSections, S iKey, int32_t iDefault) = 0;
    virtual void WriteInteger(S iCategory, S iSection, S iKey, int32_t iValue) = 0;
    virtual std::string ReadPassword(S iCategory, S iSection, S iKey, S iDefault) = 0;
    virtual void WritePassword(S iCategory, S iSection, S iKey, S iValue) = 0;
    // A float holds about 7 significant digits: 16777217 becomes 16777216.
    virtual float ReadFloat(S iCategory, S iSection, S iKey, float iDefault) = 0;
    virtual float ReadFloatEx(S iCategory, A iSections, S iKey, float iDefault) = 0;
    virtual void WriteFloat(S iCategory, S iSection, S iKey, float iValue) = 0;
    // A string literal passed as iDefault converts silently to true, even "off".
    virtual bool ReadOnOff(S iCategory, S iSection, S iKey, bool iDefault) = 0;
    virtual bool ReadOnOffEx(S iCategory, A iSections, S iKey, bool iDefault) = 0;
    virtual void WriteOnOff(S iCategory, S iSection, S iKey, bool iValue) = 0;
    virtual TColor ReadColor(S iCategory, S iSection, S iKey, TColor iDefault) = 0;
    virtual TColor ReadColorEx(S iCategory, A iSections, S iKey, TColor iDefault) = 0;
    // TColor is only an alias of int32_t, so the compiler does not catch a color passed to
    // WriteInteger.
    virtual void WriteColor(S iCategory, S iSection, S iKey, TColor iValue) = 0;
    virtual void ReadFont(S iCategory, S iSection, S iFontID, TFontRecord& iFont) = 0;
    virtual void ReadFontEx(S iCategory, A iSections, S iFontID, TFontRecord& iFont) = 0;
    virtual void WriteFont(S iCategory, S iSection, S iFontID, const TFontRecord& iFont) = 0;
    virtual TRef<IStrings> ReadSectionValues(S iCategory, S iSection) = 0;
    virtual void WriteSectionValues(S iCategory, S iSection, const TRef<IStrings>& iValues) = 0;
    virtual TRef<IStrings> ReadSectionValuesEx(S iCategory, A iSections) = 0;
    virtual TRef<IStrings> GetSections(S iCategory) = 0;
    virtual void EraseSection(S iCategory, S iSection) = 0;
    virtual void EraseCategory(S iCategory) = 0;
    // All three arguments have one type, so a swapped section and key still compiles and addresses
    // a different entry.
    virtual void DeleteKey(S iCategory, S iSection, S iKey) = 0;
    virtual void Flush() = 0;
    virtual void ReleaseAllFiles() = 0;
};

} // namespace kestrova
