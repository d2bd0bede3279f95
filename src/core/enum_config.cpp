/*
 * Converts enumeration sets and single values to configuration text and back, with the stored
 * names in TEnumTable as the only link between a value and its text. Option sets go through
 * ReadOptionSet and WriteOptionSet, one key per value. The other readers go through ReadKey first,
 * so that a missing key can fall back to the caller's default while a present one is parsed.
 * CommaList and SplitCommaList are the two directions of the list format.
 */
#include "core/enum_config.h"

#include "core/ascii_text.h"
#include "core/text_compare.h"

#include <vector>

namespace kestrova {

namespace {

// The parts are views into text, so the string behind it must outlive the result. Blank parts are
// dropped: "Music, ,News" gives "Music" and "News".
std::vector<std::string_view> SplitCommaList(std::string_view text) {
    std::vector<std::string_view> parts;
    // The last part has no comma after it, so the end of the text stands in for one. For "A,B"
    // start goes 0, 2, 4 and the loop ends as 4 exceeds the size 3; an empty text makes one pass
    // and yields nothing.
    for (size_t start = 0; start <= text.size();) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos)
            comma = text.size();
        std::string_view part = TrimBlanks(text.substr(start, comma - start));
        if (!part.empty())
            parts.push_back(part);
        start = comma + 1;
    }
    return parts;
}

// Names come out in the order of the enumeration, whatever order the values were included in, so
// equal sets always give equal text. An empty set gives an empty text, which SplitCommaList reads
// back as no names.
template <class E> std::string CommaList(EnumSet<E> value) {
    std::string text;
    for (size_t i = 0; i < EnumCount<E>(); ++i) {
        if (!value.Contains(static_cast<E>(i)))
            continue;
        if (!text.empty())
            text += ',';
        text += TEnumTable<E>::Names[i];
    }
    return text;
}

// The stored value of a key, or false when the key is missing.
bool ReadKey(IConfiguration& config, const std::string& category, const std::string& section,
             const std::string& key, std::string& value) {
    // The sentinel is handed over as the default, so getting it back means the key is absent. On
    // false, value holds the sentinel and must not be used.
    value = config.ReadString(category, section, key, kMissingKeySentinel);
    return value != kMissingKeySentinel;
}

} // namespace

// Each value is looked up on its own, so one newly added to the enumeration takes its state from
// iDefault while the others keep what was stored.
template <class E>
EnumSet<E> ReadOptionSet(IConfiguration& config, const std::string& category,
                         const std::string& section, EnumSet<E> iDefault) {
    EnumSet<E> result;
    for (size_t i = 0; i < EnumCount<E>(); ++i) {
        auto value = static_cast<E>(i);
        if (config.ReadOnOff(category, section, std::string(TEnumTable<E>::Names[i]),
                             iDefault.Contains(value)))
            result.Include(value);
    }
    return result;
}

// Values outside the set are written as off, not skipped; otherwise the next read would take them
// from iDefault and could switch them on again.
template <class E>
void WriteOptionSet(IConfiguration& config, const std::string& category, const std::string& section,
                    EnumSet<E> value) {
    for (size_t i = 0; i < EnumCount<E>(); ++i)
        config.WriteOnOff(category, section, std::string(TEnumTable<E>::Names[i]),
                          value.Contains(static_cast<E>(i)));
}

// The template bodies exist only in this source file, so every enumeration used with them
// elsewhere needs a line below, or the program does not link.
#define KESTROVA_INSTANTIATE_OPTION_SET(E)                                                         \
    template EnumSet<E> ReadOptionSet(IConfiguration&, const std::string&, const std::string&,     \
                                      EnumSet<E>);                                                 \
    template void WriteOptionSet(IConfiguration&, const std::string&, const std::string&,          \
                                 EnumSet<E>);
KESTROVA_INSTANTIATE_OPTION_SET(TKestrovaFeature)
KESTROVA_INSTANTIATE_OPTION_SET(TGlobalOption)
KESTROVA_INSTANTIATE_OPTION_SET(TFileImportOption)
KESTROVA_INSTANTIATE_OPTION_SET(TEngineOption)
KESTROVA_INSTANTIATE_OPTION_SET(TPlayerControlOption)
KESTROVA_INSTANTIATE_OPTION_SET(TPlaybackControlOption)
KESTROVA_INSTANTIATE_OPTION_SET(TCartwallControlOption)
KESTROVA_INSTANTIATE_OPTION_SET(TFileManagementOption)
KESTROVA_INSTANTIATE_OPTION_SET(TLogCategory)
#undef KESTROVA_INSTANTIATE_OPTION_SET

TPlaylistItemTypes ReadPlaylistItemTypes(IConfiguration& config, const std::string& category,
                                         const std::string& section, const std::string& key,
                                         TPlaylistItemTypes iDefault) {
    std::string text;
    if (!ReadKey(config, category, section, key, text) || text == "All")
        return iDefault;
    // Names that match no type are ignored, and a repeated name does no harm because including a
    // value twice sets the same bit.
    TPlaylistItemTypes result;
    for (std::string_view name : SplitCommaList(text))
        for (size_t i = 0; i < EnumCount<TPlaylistItemType>(); ++i)
            if (SameText(name, TEnumTable<TPlaylistItemType>::Names[i]))
                result.Include(static_cast<TPlaylistItemType>(i));
    return result;
}

// "All" is read back as the reader's iDefault, so the round trip holds only when iFull here and
// iDefault there are the same set.
void WritePlaylistItemTypes(IConfiguration& config, const std::string& category,
                            const std::string& section, const std::string& key,
                            TPlaylistItemTypes value, TPlaylistItemTypes iFull) {
    config.WriteString(category, section, key, value == iFull ? "All" : CommaList(value));
}

TCuePositionTypes ReadCuePositionTypes(IConfiguration& config, const std::string& category,
                                       const std::string& section, const std::string& key,
                                       TCuePositionTypes iDefault) {
    std::string text;
    if (!ReadKey(config, category, section, key, text))
        return iDefault;
    TCuePositionTypes result;
    for (std::string_view name : SplitCommaList(text)) {
        // The count is one past the last value and so cannot be a real one; StrToEnum returns it
        // for an unknown name and the check below drops that name. Unlike item types, these names
        // are compared with regard to case.
        auto type = StrToEnum(name, static_cast<TCuePositionType>(EnumCount<TCuePositionType>()));
        if (static_cast<size_t>(type) < EnumCount<TCuePositionType>())
            result.Include(type);
    }
    return result;
}

void WriteCuePositionTypes(IConfiguration& config, const std::string& category,
                           const std::string& section, const std::string& key,
                           TCuePositionTypes value) {
    config.WriteString(category, section, key, CommaList(value));
}

// A missing key and an unknown command name both end in iDefault, so the caller cannot tell them
// apart.
TPlayerCommand ReadPlayerCommand(IConfiguration& config, const std::string& category,
                                 const std::string& section, const std::string& key,
                                 TPlayerCommand iDefault) {
    std::string text;
    if (!ReadKey(config, category, section, key, text))
        return iDefault;
    return StrToEnum(text, iDefault);
}

void WritePlayerCommand(IConfiguration& config, const std::string& category,
                        const std::string& section, const std::string& key, TPlayerCommand value) {
    config.WriteString(category, section, key, GetEnumNameWithoutPrefix(value));
}

} // namespace kestrova
