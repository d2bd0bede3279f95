#pragma once
// "LocalSettings.ini" beside the executable: where this installation keeps its data and its
// translation catalogues. Read only.

#include <memory>
#include <string>

namespace kestrova {

class TAutoSaveMemIniFile;

class TLocalSettings {
public:
    // A missing file holds nothing.
    explicit TLocalSettings(const std::string& fileName);
    ~TLocalSettings();
    TLocalSettings(const TLocalSettings&) = delete;
    TLocalSettings& operator=(const TLocalSettings&) = delete;

    // The value of key in section "Folders" with every "$RELEASE" replaced by "major.minor";
    // a non-empty result ends with "/".
    std::string GetLocalSetting(const std::string& key) const;

private:
    std::unique_ptr<TAutoSaveMemIniFile> m_file;
};

inline constexpr const char* kLocalSettingsFileName = "LocalSettings.ini";

} // namespace kestrova
