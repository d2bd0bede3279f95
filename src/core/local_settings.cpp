/*
 * Reads folder settings from an ini file held in memory, fills in the release placeholder and
 * returns the value as a directory path.
 */
#include "core/local_settings.h"

#include "core/auto_save_mem_ini_file.h"
#include "core/paths.h"
#include "core/version.h"

namespace kestrova {

TLocalSettings::TLocalSettings(const std::string& fileName)
    : m_file(std::make_unique<TAutoSaveMemIniFile>(fileName)) {}

TLocalSettings::~TLocalSettings() {
    m_file->DiscardChanges(); // never written back
}

std::string TLocalSettings::GetLocalSetting(const std::string& key) const {
    std::string value;
    if (!m_file->ReadValue("Folders", key, value) || value.empty())
        return {};
    static const std::string kRelease = "$RELEASE";
    const std::string release = GetFileVersionText(false, false);
    // The search resumes behind the inserted text, so that text is not scanned again: with release
    // "2.5", "a$RELEASE/b" becomes "a2.5/b" and the search goes on at offset 4.
    for (size_t at = value.find(kRelease); at != std::string::npos;
         at = value.find(kRelease, at + release.size()))
        value.replace(at, kRelease.size(), release);
    return value.empty() ? value : IncludeTrailingPathDelimiter(value);
}

} // namespace kestrova
