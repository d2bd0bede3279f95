#pragma once
// TIniFileConfiguration: the settings, one INI file per category in the config folder
// (category + ".ini"). A category's file is read on first use and served from memory; changes
// are written by Flush, ReleaseAllFiles, EraseCategory and at the end. Linux file names are
// case-sensitive but categories are not: an existing file whose name differs only in case is
// used rather than creating a second one. Any thread may call; one lock serialises everything.

#include "core/auto_save_mem_ini_file.h"
#include "core/contracts/configuration.h"
#include "core/mutex.h"
#include "core/password_box.h"
#include "core/text_compare.h"

#include <map>
#include <memory>

namespace kestrova {

class TIniFileConfiguration final : public TRefCounted, public IConfiguration {
public:
    static TRef<IConfiguration> Create(const std::string& iFolder);
    // Writes what is modified; failures go to DebugTrace (the instance calls Flush before).
    ~TIniFileConfiguration() override;

    bool ConfigExists(S iCategory) override;
    bool SectionExists(S iCategory, S iSection) override;
    std::string ReadString(S iCategory, S iSection, S iKey, S iDefault) override;
    std::string ReadStringEx(S iCategory, A iSections, S iKey, S iDefault) override;
    std::string ReadStringSafe(S iCategory, S iSection, S iKey, S iDefault) override;
    void WriteString(S iCategory, S iSection, S iKey, S iValue) override;
    int32_t ReadInteger(S iCategory, S iSection, S iKey, int32_t iDefault) override;
    int32_t ReadIntegerEx(S iCategory, A iSections, S iKey, int32_t iDefault) override;
    void WriteInteger(S iCategory, S iSection, S iKey, int32_t iValue) override;
    std::string ReadPassword(S iCategory, S iSection, S iKey, S iDefault) override;
    void WritePassword(S iCategory, S iSection, S iKey, S iValue) override;
    float ReadFloat(S iCategory, S iSection, S iKey, float iDefault) override;
    float ReadFloatEx(S iCategory, A iSections, S iKey, float iDefault) override;
    void WriteFloat(S iCategory, S iSection, S iKey, float iValue) override;
    bool ReadOnOff(S iCategory, S iSection, S iKey, bool iDefault) override;
    bool ReadOnOffEx(S iCategory, A iSections, S iKey, bool iDefault) override;
    void WriteOnOff(S iCategory, S iSection, S iKey, bool iValue) override;
    TColor ReadColor(S iCategory, S iSection, S iKey, TColor iDefault) override;
    TColor ReadColorEx(S iCategory, A iSections, S iKey, TColor iDefault) override;
    void WriteColor(S iCategory, S iSection, S iKey, TColor iValue) override;
    void ReadFont(S iCategory, S iSection, S iFontID, TFontRecord& iFont) override;
    void ReadFontEx(S iCategory, A iSections, S iFontID, TFontRecord& iFont) override;
    void WriteFont(S iCategory, S iSection, S iFontID, const TFontRecord& iFont) override;
    TRef<IStrings> ReadSectionValues(S iCategory, S iSection) override;
    void WriteSectionValues(S iCategory, S iSection, const TRef<IStrings>& iValues) override;
    TRef<IStrings> ReadSectionValuesEx(S iCategory, A iSections) override;
    TRef<IStrings> GetSections(S iCategory) override;
    void EraseSection(S iCategory, S iSection) override;
    void EraseCategory(S iCategory) override;
    void DeleteKey(S iCategory, S iSection, S iKey) override;
    void Flush() override;
    void ReleaseAllFiles() override;

    const std::string& Folder() const { return m_folder; }

private:
    explicit TIniFileConfiguration(const std::string& iFolder);

    // The category's file, opened on first use. Call with the lock held.
    TAutoSaveMemIniFile& GetFile(S iCategory);
    // Folder + the existing file name of the category (any letter case), else category + ".ini".
    std::string CategoryPath(S iCategory) const;
    // Frees every open file, each saving itself first. A file that cannot be saved stays open
    // with its changes, and the first such error is raised after all were tried.
    void ReleaseFiles();

    TRef<IMutex> m_mutex;
    std::string m_folder;
    std::map<std::string, std::unique_ptr<TAutoSaveMemIniFile>, TTextLess> m_files;
    TPasswordBox m_passwords;
};

} // namespace kestrova
