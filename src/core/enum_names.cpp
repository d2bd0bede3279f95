/*
 * Builds the names and captions that need more than a plain table lookup: numbered custom types,
 * upper-case cue names and player commands.
 */
#include "core/enum_names.h"

#include "core/ascii_text.h"
#include "core/format.h"

namespace kestrova {

std::string PlaylistItemTypeCaption(TPlaylistItemType v) {
    // The custom types must stay consecutive in the enumeration: pitCustom3 lies two after
    // pitCustom1 and so gets the number 3.
    if (v >= pitCustom1 && v <= pitCustom4)
        return Format(_(TEnumTable<TPlaylistItemType>::Captions[v]), v - pitCustom1 + 1);
    return EnumCaption(v);
}

std::string CuePositionTypeToUpperStr(TCuePositionType v) {
    std::string name = CuePositionTypeToStr(v);
    for (char& c : name)
        c = AsciiUpper(c);
    return name;
}

std::string PlayerCommandCaption(TPlayerCommand v) {
    if (v == pcNone)
        return EnumCaption(v);
    auto index = static_cast<size_t>(v);
    return index < EnumCount<TPlayerCommand>() ? TEnumTable<TPlayerCommand>::Captions[index]
                                               : "???";
}

} // namespace kestrova
