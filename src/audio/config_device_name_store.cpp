/*
 * Keeps device names under their numbers in one family of configuration sections, chosen by the
 * prefix given at construction. Load collects every section made of that prefix and a decimal
 * number, and Store writes one such entry.
 */
#include "audio/config_device_name_store.h"

#include "audio/audio_config_category.h"
#include "core/number_text.h"

namespace kestrova {

namespace {

constexpr const char* kNameKey = "Name";

} // namespace

TConfigDeviceNameStore::TConfigDeviceNameStore(TRef<IConfiguration> iConfig, std::string iSectionPrefix)
    : m_config(std::move(iConfig)), m_sectionPrefix(std::move(iSectionPrefix)) {}

std::map<uint32_t, std::string> TConfigDeviceNameStore::Load() {
    std::map<uint32_t, std::string> names;
    TRef<IStrings> sections = m_config->GetSections(kAudioConfigCategory);
    // A null section list counts as empty, and the answer is then an empty map.
    for (int32_t i = 0, n = sections ? sections->GetCount() : 0; i < n; ++i) {
        const std::string section = sections->GetItem(i);
        if (section.compare(0, m_sectionPrefix.size(), m_sectionPrefix) != 0) continue;
        int32_t number = 0;
        // Only the exact form: "Device 1" is not "Record Device 1", and "Device -1" is none.
        const std::string digits = section.substr(m_sectionPrefix.size());
        // A number beyond int32_t passes the digit test but fails the conversion, and is skipped
        // too.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
            !TryStrToInt(digits, number))
            continue;
        const std::string name = m_config->ReadString(kAudioConfigCategory, section, kNameKey, "");
        // An empty name counts as no entry. "Device 1" and "Device 01" both mean 1, and the later
        // one wins.
        if (!name.empty()) names[static_cast<uint32_t>(number)] = name;
    }
    return names;
}

void TConfigDeviceNameStore::Store(uint32_t iNumber, const std::string& iName) {
    m_config->WriteString(kAudioConfigCategory, m_sectionPrefix + std::to_string(iNumber), kNameKey, iName);
}

} // namespace kestrova
