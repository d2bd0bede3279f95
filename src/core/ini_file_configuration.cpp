/*
 * Stores settings as one ini file per category in a single folder. GetFile opens a category on
 * first use and keeps it in m_files, and m_mutex guards that map and the files in it. The typed
 * methods turn their values into text and go through ReadString and WriteString, which take the
 * lock themselves. Changes reach the disk at the latest through Flush, ReleaseFiles or the
 * destructor, unless writing fails.
 */
#include "core/ini_file_configuration.h"

#include "core/base64.h"
#include "core/color_codec.h"
#include "core/debug_trace.h"
#include "core/exceptions.h"
#include "core/number_text.h"
#include "core/strings_adapter.h"

#include <filesystem>

namespace kestrova {

namespace {

// File names are appended directly to m_folder, so it has to end in a slash.
std::string WithDelimiter(const std::string& folder) {
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

// The cast keeps bytes from 0x80 up, as in UTF-8 letters, from turning negative and counting as
// blanks. Control characters do count.
bool IsBlank(char c) { return static_cast<uint8_t>(c) <= ' '; }

bool IsQuoted(const std::string& value) {
    // The length check keeps a single quote character from passing as both the opening and the
    // closing one.
    return value.size() >= 2 && value.front() == '"' && value.back() == '"';
}

// Values with surrounding blanks, or already enclosed in quotes, are stored in quotes, so the
// trimming on reading keeps them whole.
std::string QuoteForFile(const std::string& value) {
    // Quoted values get a second pair because Unquote takes exactly one off: "a" with its quotes
    // is stored as ""a"" and comes back as "a", quotes included.
    if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || IsQuoted(value)))
        return "\"" + value + "\"";
    return value;
}

std::string Unquote(const std::string& value) {
    return IsQuoted(value) ? value.substr(1, value.size() - 2) : value;
}

} // namespace

TRef<IConfiguration> TIniFileConfiguration::Create(const std::string& iFolder) {
    return TRef<IConfiguration>(new TIniFileConfiguration(iFolder));
}

// m_passwords is built from m_folder, so m_folder has to be declared before it in the class.
TIniFileConfiguration::TIniFileConfiguration(const std::string& iFolder)
    : m_mutex(NewMutex()), m_folder(WithDelimiter(iFolder)), m_passwords(m_folder + kPasswordKeyFileName) {}

// An exception leaving a destructor would end the process, so a failed save is only traced here. A
// caller that must know about it calls Flush or ReleaseFiles first, which pass the error on.
TIniFileConfiguration::~TIniFileConfiguration() {
    try {
        ReleaseFiles();
    } catch (const std::exception& e) {
        DebugTrace(std::string("Settings not saved at the end: ") + e.what());
    }
}

// Prefers the exact name and otherwise searches the folder without regard to case. Of several
// matches the smallest name wins, so the choice does not depend on the folder's listing order: for
// "audio", "AUDIO.ini" goes before "Audio.ini". With no match, or no readable folder, the exact
// path is returned, ready for a new file.
std::string TIniFileConfiguration::CategoryPath(S iCategory) const {
    std::string fileName = iCategory + ".ini";
    std::string exact = m_folder + fileName;
    std::error_code error;
    if (std::filesystem::exists(exact, error)) return exact;
    std::string found;
    for (std::filesystem::directory_iterator it(m_folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (SameText(name, fileName) && (found.empty() || name < found)) found = name;
    }
    return found.empty() ? exact : m_folder + found;
}

// The caller must hold m_mutex, also while it uses the result: EraseCategory and ReleaseFiles
// destroy the object behind the reference. The path is looked up only when the category is opened.
TAutoSaveMemIniFile& TIniFileConfiguration::GetFile(S iCategory) {
    auto it = m_files.find(iCategory);
    if (it == m_files.end())
        it = m_files.emplace(iCategory, std::make_unique<TAutoSaveMemIniFile>(CategoryPath(iCategory))).first;
    return *it->second;
}

// Asks the disk, not m_files, so an open category without a file on disk does not count.
bool TIniFileConfiguration::ConfigExists(S iCategory) {
    TWriteLock lock(m_mutex);
    std::error_code error;
    return std::filesystem::exists(CategoryPath(iCategory), error);
}

bool TIniFileConfiguration::SectionExists(S iCategory, S iSection) {
    TWriteLock lock(m_mutex);
    return GetFile(iCategory).SectionExists(iSection);
}

std::string TIniFileConfiguration::ReadString(S iCategory, S iSection, S iKey, S iDefault) {
    std::string value;
    {
        TWriteLock lock(m_mutex);
        if (!GetFile(iCategory).ReadValue(iSection, iKey, value)) return iDefault;
    }
    // A stored text equal to the default is returned as it stands, so a default that itself has
    // quotes keeps them. Other texts lose one pair of quotes.
    return value == iDefault ? value : Unquote(value);
}

// Each section's result is the default for the next, so the last section that has the key wins and
// an empty list gives iDefault. Sections therefore go from general to specific, here and in the
// other Ex readers.
std::string TIniFileConfiguration::ReadStringEx(S iCategory, A iSections, S iKey, S iDefault) {
    std::string result = iDefault;
    for (auto& section : iSections) result = ReadString(iCategory, section, iKey, result);
    return result;
}

// Reads with a sentinel as the default, so ReadString compares the stored text with that and
// removes the quotes even where the text equals iDefault. A stored value equal to the sentinel
// counts as missing.
std::string TIniFileConfiguration::ReadStringSafe(S iCategory, S iSection, S iKey, S iDefault) {
    std::string result = ReadString(iCategory, iSection, iKey, kMissingKeySentinel);
    return result == kMissingKeySentinel ? iDefault : result;
}

void TIniFileConfiguration::WriteString(S iCategory, S iSection, S iKey, S iValue) {
    TWriteLock lock(m_mutex);
    GetFile(iCategory).WriteValue(iSection, iKey, QuoteForFile(iValue));
}

// Text that is no valid number gives iDefault, so in ReadIntegerEx a bad entry does not displace
// the value of an earlier section.
int32_t TIniFileConfiguration::ReadInteger(S iCategory, S iSection, S iKey, int32_t iDefault) {
    int32_t value = 0;
    return TryStrToInt(ReadString(iCategory, iSection, iKey, ""), value) ? value : iDefault;
}

int32_t TIniFileConfiguration::ReadIntegerEx(S iCategory, A iSections, S iKey, int32_t iDefault) {
    int32_t result = iDefault;
    for (auto& section : iSections) result = ReadInteger(iCategory, section, iKey, result);
    return result;
}

void TIniFileConfiguration::WriteInteger(S iCategory, S iSection, S iKey, int32_t iValue) {
    WriteString(iCategory, iSection, iKey, std::to_string(iValue));
}

// Reads two stored forms: text with kProtectedPrefix goes through m_passwords, other text is
// decoded as Base64. If either fails, the caller gets iDefault and no exception for it.
std::string TIniFileConfiguration::ReadPassword(S iCategory, S iSection, S iKey, S iDefault) {
    std::string stored = ReadString(iCategory, iSection, iKey, iDefault);
    if (stored.starts_with(kProtectedPrefix)) {
        std::string plain;
        TWriteLock lock(m_mutex);
        return m_passwords.Unprotect(stored, plain) ? plain : iDefault;
    }
    try {
        return DecodeBase64Value(stored);
    } catch (const EConvertError&) {
        return iDefault;
    }
}

void TIniFileConfiguration::WritePassword(S iCategory, S iSection, S iKey, S iValue) {
    std::string stored;
    {
        // The lock covers only the use of m_passwords and is released before WriteString takes it
        // again.
        TWriteLock lock(m_mutex);
        stored = m_passwords.Protect(iValue);
    }
    WriteString(iCategory, iSection, iKey, stored);
}

float TIniFileConfiguration::ReadFloat(S iCategory, S iSection, S iKey, float iDefault) {
    double value = 0;
    return TryStrToFloatAnySeparator(ReadString(iCategory, iSection, iKey, ""), value) ? static_cast<float>(value)
                                                                                         : iDefault;
}

float TIniFileConfiguration::ReadFloatEx(S iCategory, A iSections, S iKey, float iDefault) {
    float result = iDefault;
    for (auto& section : iSections) result = ReadFloat(iCategory, section, iKey, result);
    return result;
}

// Always with "." as the separator, so files are the same in every locale; the shortest text
// that reads back as the same single ("-6.0206", not the double's "-6.02059984207153").
void TIniFileConfiguration::WriteFloat(S iCategory, S iSection, S iKey, float iValue) {
    WriteString(iCategory, iSection, iKey, SingleToStr(iValue));
}

// Only the exact texts "on" and "true" mean true. Other stored text, such as "On" or "1", gives
// false and not iDefault; the default itself takes part as text in the same comparison.
bool TIniFileConfiguration::ReadOnOff(S iCategory, S iSection, S iKey, bool iDefault) {
    std::string text = ReadString(iCategory, iSection, iKey, iDefault ? "on" : "off");
    return text == "on" || text == "true";
}

bool TIniFileConfiguration::ReadOnOffEx(S iCategory, A iSections, S iKey, bool iDefault) {
    bool result = iDefault;
    for (auto& section : iSections) result = ReadOnOff(iCategory, section, iKey, result);
    return result;
}

void TIniFileConfiguration::WriteOnOff(S iCategory, S iSection, S iKey, bool iValue) {
    WriteString(iCategory, iSection, iKey, iValue ? "on" : "off");
}

TColor TIniFileConfiguration::ReadColor(S iCategory, S iSection, S iKey, TColor iDefault) {
    return HTMLToColor(ReadString(iCategory, iSection, iKey, ""), iDefault);
}

TColor TIniFileConfiguration::ReadColorEx(S iCategory, A iSections, S iKey, TColor iDefault) {
    TColor result = iDefault;
    for (auto& section : iSections) result = ReadColor(iCategory, section, iKey, result);
    return result;
}

void TIniFileConfiguration::WriteColor(S iCategory, S iSection, S iKey, TColor iValue) {
    WriteString(iCategory, iSection, iKey, ColorToHTML(iValue));
}

// iFont is both default and result: a field without an entry keeps its value. ReadFontEx builds on
// this, so the name may come from one section and the size from a later one.
void TIniFileConfiguration::ReadFont(S iCategory, S iSection, S iFontID, TFontRecord& iFont) {
    iFont.Name = ReadString(iCategory, iSection, iFontID + "FontName", iFont.Name);
    iFont.Size = ReadInteger(iCategory, iSection, iFontID + "FontSize", iFont.Size);
    iFont.Style = ReadInteger(iCategory, iSection, iFontID + "FontStyle", iFont.Style);
    iFont.Color = ReadColor(iCategory, iSection, iFontID + "FontColor", iFont.Color);
}

void TIniFileConfiguration::ReadFontEx(S iCategory, A iSections, S iFontID, TFontRecord& iFont) {
    for (auto& section : iSections) ReadFont(iCategory, section, iFontID, iFont);
}

void TIniFileConfiguration::WriteFont(S iCategory, S iSection, S iFontID, const TFontRecord& iFont) {
    WriteString(iCategory, iSection, iFontID + "FontName", iFont.Name);
    WriteInteger(iCategory, iSection, iFontID + "FontSize", iFont.Size);
    WriteInteger(iCategory, iSection, iFontID + "FontStyle", iFont.Style);
    WriteColor(iCategory, iSection, iFontID + "FontColor", iFont.Color);
}

TRef<IStrings> TIniFileConfiguration::ReadSectionValues(S iCategory, S iSection) {
    return ReadSectionValuesEx(iCategory, {iSection});
}

// The old section goes first, so keys absent from iValues do not survive, and a null iValues just
// empties the section. Entries without a name are skipped.
void TIniFileConfiguration::WriteSectionValues(S iCategory, S iSection, const TRef<IStrings>& iValues) {
    EraseSection(iCategory, iSection);
    if (!iValues) return;
    iValues->BeginRead();
    try {
        for (int32_t i = 0; i < iValues->GetCount(); ++i) {
            std::string name = iValues->GetName(i);
            if (!name.empty()) WriteString(iCategory, iSection, name, iValues->GetValueFromIndex(i));
        }
    } catch (...) {
        // EndRead must match BeginRead on this path too, or the list would stay in its reading
        // state after an exception.
        iValues->EndRead();
        throw;
    }
    iValues->EndRead();
}

// Joins the sections' lines in the order given, without merging: a name found in two sections is
// added twice. The lines are copied under the lock, and the list is filled after its release.
TRef<IStrings> TIniFileConfiguration::ReadSectionValuesEx(S iCategory, A iSections) {
    TRef<IStrings> values = TStringsAdapter::Create();
    for (auto& section : iSections) {
        std::vector<std::string> lines;
        {
            TWriteLock lock(m_mutex);
            lines = GetFile(iCategory).SectionLines(section);
        }
        for (auto& line : lines) values->Add(line);
    }
    return values;
}

TRef<IStrings> TIniFileConfiguration::GetSections(S iCategory) {
    std::vector<std::string> names;
    {
        TWriteLock lock(m_mutex);
        names = GetFile(iCategory).SectionNames();
    }
    TRef<IStrings> sections = TStringsAdapter::Create();
    for (auto& name : names) sections->Add(name);
    return sections;
}

void TIniFileConfiguration::EraseSection(S iCategory, S iSection) {
    TWriteLock lock(m_mutex);
    GetFile(iCategory).EraseSection(iSection);
}

// The file is deleted right after, so its pending changes are dropped instead of written.
void TIniFileConfiguration::EraseCategory(S iCategory) {
    TWriteLock lock(m_mutex);
    auto it = m_files.find(iCategory);
    if (it != m_files.end()) {
        it->second->DiscardChanges();
        m_files.erase(it);
    }
    std::error_code error;
    // The path is looked up again without regard to case. A file that is absent or cannot be
    // removed raises no error.
    std::filesystem::remove(CategoryPath(iCategory), error);
}

void TIniFileConfiguration::DeleteKey(S iCategory, S iSection, S iKey) {
    TWriteLock lock(m_mutex);
    GetFile(iCategory).DeleteKey(iSection, iKey);
}

// The files stay open. Unlike in ReleaseFiles, the first exception ends the loop and goes straight
// to the caller.
void TIniFileConfiguration::Flush() {
    TWriteLock lock(m_mutex);
    for (auto& [category, file] : m_files) file->Flush();
}

// Saves and closes every file it can: one failure does not stop the others, and the first error is
// raised only after all were tried. A closed category is opened anew by GetFile on its next use.
void TIniFileConfiguration::ReleaseFiles() {
    TWriteLock lock(m_mutex);
    std::exception_ptr firstError;
    for (auto it = m_files.begin(); it != m_files.end();) {
        try {
            it->second->Flush();
            // erase returns the next entry, so only the failure branch advances the iterator
            // itself.
            it = m_files.erase(it);
        } catch (...) { // stays open, so its changes are not lost
            if (!firstError) firstError = std::current_exception();
            ++it;
        }
    }
    if (firstError) std::rethrow_exception(firstError);
}

void TIniFileConfiguration::ReleaseAllFiles() { ReleaseFiles(); }

} // namespace kestrova
