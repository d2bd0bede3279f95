#pragma once
// Enumeration sets in the configuration. Option sets are one "on"/"off" key per value named by
// its stored name; item-type and cue-position sets are one key holding a comma list; a player
// command is one key holding the stored name.

#include "core/contracts/configuration.h"
#include "core/enum_names.h"

#include <string>

namespace kestrova {

// A missing key takes the value's membership in iDefault; writing writes every key.
template <class E>
EnumSet<E> ReadOptionSet(IConfiguration& config, const std::string& category,
                         const std::string& section, EnumSet<E> iDefault);
template <class E>
void WriteOptionSet(IConfiguration& config, const std::string& category, const std::string& section,
                    EnumSet<E> value);

#define KESTROVA_OPTION_SET_IO(Name, Set)                                                          \
    inline Set Read##Name(IConfiguration& c, const std::string& cat, const std::string& sec,       \
                          Set iDefault) {                                                          \
        return ReadOptionSet(c, cat, sec, iDefault);                                               \
    }                                                                                              \
    inline void Write##Name(IConfiguration& c, const std::string& cat, const std::string& sec,     \
                            Set value) {                                                           \
        WriteOptionSet(c, cat, sec, value);                                                        \
    }

KESTROVA_OPTION_SET_IO(KestrovaFeatures, TKestrovaFeatures)
KESTROVA_OPTION_SET_IO(GlobalOptions, TGlobalOptions)
KESTROVA_OPTION_SET_IO(FileImportOptions, TFileImportOptions)
KESTROVA_OPTION_SET_IO(PlayerControlOptions, TPlayerControlOptions)
KESTROVA_OPTION_SET_IO(PlaybackControlOptions, TPlaybackControlOptions)
KESTROVA_OPTION_SET_IO(CartwallControlOptions, TCartwallControlOptions)
KESTROVA_OPTION_SET_IO(FileManagementOptions, TFileManagementOptions)
KESTROVA_OPTION_SET_IO(LogCategories, TLogCategories)
#undef KESTROVA_OPTION_SET_IO

inline TEngineOptions ReadEngineOptions(IConfiguration& c, const std::string& cat,
                                        const std::string& sec, TEngineOptions iDefault) {
    return ReadOptionSet(c, cat, sec, iDefault);
}

// "All" (exactly) and a missing key give iDefault; otherwise the types named in the comma
// list, compared without regard to case. Writing gives "All" for iFull.
TPlaylistItemTypes ReadPlaylistItemTypes(IConfiguration& config, const std::string& category,
                                         const std::string& section, const std::string& key,
                                         TPlaylistItemTypes iDefault);
void WritePlaylistItemTypes(IConfiguration& config, const std::string& category,
                            const std::string& section, const std::string& key,
                            TPlaylistItemTypes value, TPlaylistItemTypes iFull);

TCuePositionTypes ReadCuePositionTypes(IConfiguration& config, const std::string& category,
                                       const std::string& section, const std::string& key,
                                       TCuePositionTypes iDefault);
void WriteCuePositionTypes(IConfiguration& config, const std::string& category,
                           const std::string& section, const std::string& key,
                           TCuePositionTypes value);

TPlayerCommand ReadPlayerCommand(IConfiguration& config, const std::string& category,
                                 const std::string& section, const std::string& key,
                                 TPlayerCommand iDefault);
void WritePlayerCommand(IConfiguration& config, const std::string& category,
                        const std::string& section, const std::string& key, TPlayerCommand value);

} // namespace kestrova
