#pragma once
// Reading, writing and showing the display option sets. A set is one "on"/"off" key per member:
// a missing key takes the member's membership in the default, any text but "on" or "true"
// reads as off. The masked sets write only the members of the mask, so a window that shows
// some of the options never overwrites the others. The check lists hold one row per member of
// Shown, in enumeration order.

#include "core/contracts/configuration.h"
#include "core/enum_names.h"
#include "gui/options/option_enums.h"

#include <span>
#include <string>
#include <string_view>

class QListWidget;

namespace kestrova {

// The generic forms over a table of stored names; each key is prefix + name + suffix.
struct TOptionKeys {
    std::span<const std::string_view> names;
    std::string prefix;
    std::string suffix;
};
uint64_t ReadOptionBits(IConfiguration& config, const std::string& category,
                        const std::string& section, const TOptionKeys& keys, uint64_t iDefault);
void WriteOptionBits(IConfiguration& config, const std::string& category,
                     const std::string& section, const TOptionKeys& keys, uint64_t mask,
                     uint64_t value);
void SetCheckListBits(uint64_t value, uint64_t shown, size_t count, QListWidget& checkList);
uint64_t GetCheckListBits(QListWidget& checkList, uint64_t shown, size_t count);

template <class E> TOptionKeys OptionKeys(std::string prefix = {}, std::string suffix = {}) {
    return TOptionKeys{TEnumTable<E>::Names, std::move(prefix), std::move(suffix)};
}

#define KESTROVA_OPTION_NAMES(Name, E)                                                             \
    inline std::string Name##ToStr(E value) { return GetEnumNameWithoutPrefix(value); }            \
    inline std::string Name##Caption(E value) { return EnumCaption(value); }

// Sets whose keys are the stored names, written whole.
#define KESTROVA_PLAIN_OPTION_SET(Name, E)                                                         \
    KESTROVA_OPTION_NAMES(Name, E)                                                                 \
    inline EnumSet<E> Read##Name##s(IConfiguration& c, const std::string& cat,                     \
                                    const std::string& sec, EnumSet<E> iDefault) {                 \
        return EnumSet<E>::FromBits(ReadOptionBits(c, cat, sec, OptionKeys<E>(), iDefault.Bits())); \
    }                                                                                              \
    inline void Write##Name##s(IConfiguration& c, const std::string& cat, const std::string& sec,  \
                               EnumSet<E> value) {                                                 \
        WriteOptionBits(c, cat, sec, OptionKeys<E>(), AllEnumValues<E>().Bits(), value.Bits());    \
    }

#define KESTROVA_OPTION_CHECK_LIST(Name, E)                                                        \
    inline void Set##Name##CheckList(EnumSet<E> value, EnumSet<E> shown, QListWidget& list) {      \
        SetCheckListBits(value.Bits(), shown.Bits(), EnumCount<E>(), list);                        \
    }                                                                                              \
    inline EnumSet<E> Get##Name##CheckList(QListWidget& list, EnumSet<E> shown) {                  \
        return EnumSet<E>::FromBits(GetCheckListBits(list, shown.Bits(), EnumCount<E>()));         \
    }

// Masked sets with prefixed keys.
#define KESTROVA_PREFIXED_OPTION_SET(Name, E)                                                      \
    KESTROVA_OPTION_NAMES(Name, E)                                                                 \
    KESTROVA_OPTION_CHECK_LIST(Name, E)                                                            \
    inline EnumSet<E> Read##Name##s(IConfiguration& c, const std::string& cat,                     \
                                    const std::string& sec, const std::string& prefix,             \
                                    EnumSet<E> iDefault) {                                         \
        return EnumSet<E>::FromBits(                                                               \
            ReadOptionBits(c, cat, sec, OptionKeys<E>(prefix), iDefault.Bits()));                  \
    }                                                                                              \
    inline void Write##Name##s(IConfiguration& c, const std::string& cat, const std::string& sec,  \
                               const std::string& prefix, EnumSet<E> mask, EnumSet<E> value) {     \
        WriteOptionBits(c, cat, sec, OptionKeys<E>(prefix), mask.Bits(), value.Bits());            \
    }

KESTROVA_PLAIN_OPTION_SET(MainFormOption, TMainFormOption)
KESTROVA_PLAIN_OPTION_SET(PlaylistGUIOption, TPlaylistGUIOption)
KESTROVA_PLAIN_OPTION_SET(ControlBarOption, TControlBarOption)
KESTROVA_PLAIN_OPTION_SET(CartwallEmbeddedOption, TCartwallEmbeddedOption)
KESTROVA_PLAIN_OPTION_SET(CartwallWindowOption, TCartwallWindowOption)
KESTROVA_PLAIN_OPTION_SET(CartwallOption, TCartwallOption)
KESTROVA_PLAIN_OPTION_SET(BrowserOption, TBrowserOption)
KESTROVA_PREFIXED_OPTION_SET(ProgressBarOption, TProgressBarOption)
KESTROVA_PREFIXED_OPTION_SET(WaveformOption, TWaveformOption)
KESTROVA_PREFIXED_OPTION_SET(CueEditorOption, TCueEditorOption)
KESTROVA_PREFIXED_OPTION_SET(PeakmeterOption, TPeakmeterOption)

// The player options: keys are the stored names, writes are masked.
KESTROVA_OPTION_NAMES(PlayerOption, TPlayerOption)
KESTROVA_OPTION_CHECK_LIST(PlayerOption, TPlayerOption)
inline TPlayerOptions ReadPlayerOptions(IConfiguration& c, const std::string& cat,
                                        const std::string& sec, TPlayerOptions iDefault) {
    return TPlayerOptions::FromBits(
        ReadOptionBits(c, cat, sec, OptionKeys<TPlayerOption>(), iDefault.Bits()));
}
inline void WritePlayerOptions(IConfiguration& c, const std::string& cat, const std::string& sec,
                               TPlayerOptions mask, TPlayerOptions value) {
    WriteOptionBits(c, cat, sec, OptionKeys<TPlayerOption>(), mask.Bits(), value.Bits());
}

// The player buttons: key "Show" + stored name + "Button", writes are masked.
KESTROVA_OPTION_NAMES(PlayerButton, TPlayerButton)
KESTROVA_OPTION_CHECK_LIST(PlayerButton, TPlayerButton)
// "fadeout" for btnFadeOut: the name of the button's icon and control.
std::string PlayerButtonToLowerStr(TPlayerButton value);
inline std::string PlayerButtonKey(TPlayerButton value) {
    return "Show" + PlayerButtonToStr(value) + "Button";
}
inline TPlayerButtons ReadPlayerButtons(IConfiguration& c, const std::string& cat,
                                        const std::string& sec, TPlayerButtons iDefault) {
    return TPlayerButtons::FromBits(ReadOptionBits(
        c, cat, sec, OptionKeys<TPlayerButton>("Show", "Button"), iDefault.Bits()));
}
inline void WritePlayerButtons(IConfiguration& c, const std::string& cat, const std::string& sec,
                               TPlayerButtons mask, TPlayerButtons value) {
    WriteOptionBits(c, cat, sec, OptionKeys<TPlayerButton>("Show", "Button"), mask.Bits(),
                    value.Bits());
}

#undef KESTROVA_OPTION_NAMES
#undef KESTROVA_PLAIN_OPTION_SET
#undef KESTROVA_OPTION_CHECK_LIST
#undef KESTROVA_PREFIXED_OPTION_SET

} // namespace kestrova
