/*
 * Turns shared enumeration values into text and back by using the value as an index into
 * TEnumTable. GetEnumNameWithoutPrefix and EnumCaption go from value to text, StrToEnum goes back,
 * and the inline functions after them bind these templates to one enumeration each. Values outside
 * the table are caught before the arrays are read, and unknown text gives the default the caller
 * passed, so bad input shows up as a fallback value and not as an exception.
 */
#pragma once
// Stored names and captions of the shared enumerations. The stored name is the value name
// without its lower-case prefix (pitMusic is "Music") and is part of the file formats; the
// caption is what the GUI shows, translated.

#include "core/instance_enums.h"
#include "core/item_enums.h"
#include "core/player_enums.h"
#include "core/translate.h"

#include <string>
#include <string_view>

namespace kestrova {

// A value out of range gives an empty string. No stored name is empty, so StrToEnum turns that
// text into its default and not into some other value.
template <class E> std::string GetEnumNameWithoutPrefix(E value) {
    auto index = static_cast<size_t>(value);
    return index < EnumCount<E>() ? std::string(TEnumTable<E>::Names[index]) : std::string();
}

// The value whose stored name equals text exactly (case-sensitive), else iDefault.
template <class E> E StrToEnum(std::string_view text, E iDefault) {
    // The position found is cast straight to the value, which holds because KESTROVA_ENUM numbers
    // the values from 0 without gaps, in the order of the names.
    for (size_t i = 0; i < EnumCount<E>(); ++i)
        if (TEnumTable<E>::Names[i] == text)
            return static_cast<E>(i);
    return iDefault;
}

// The translated caption; "???" for a value out of range.
template <class E> std::string EnumCaption(E value) {
    auto index = static_cast<size_t>(value);
    // The range test has to come first because the second test already reads the array. A null
    // caption is caught here so that it never reaches the translation.
    if (index >= EnumCount<E>() || !TEnumTable<E>::Captions[index])
        return "???";
    // The table holds untranslated constants, so the translation is looked up on each call.
    return _(TEnumTable<E>::Captions[index]);
}

inline std::string PlaylistItemTypeToStr(TPlaylistItemType v) {
    return GetEnumNameWithoutPrefix(v);
}
// With pitMusic stored as "Music", that text gives pitMusic, while "music" gives d because case
// counts.
inline TPlaylistItemType StrToPlaylistItemType(std::string_view s, TPlaylistItemType d) {
    return StrToEnum(s, d);
}
std::string PlaylistItemTypeCaption(TPlaylistItemType v); // Custom1..4 as "Custom %d"

inline std::string PlaylistItemStateToStr(TPlaylistItemState v) {
    return GetEnumNameWithoutPrefix(v);
}
inline TPlaylistItemState StrToPlaylistItemState(std::string_view s, TPlaylistItemState d) {
    return StrToEnum(s, d);
}

inline std::string CuePositionTypeToStr(TCuePositionType v) {
    return GetEnumNameWithoutPrefix(v);
}
// The result cannot go back through StrToEnum where the stored name has lower-case letters, since
// that comparison is exact.
std::string CuePositionTypeToUpperStr(TCuePositionType v); // "CUEIN", the form of command texts
inline std::string CuePositionTypeCaption(TCuePositionType v) {
    return EnumCaption(v);
}

inline std::string PlayerStateToStr(TPlayerState v) {
    return GetEnumNameWithoutPrefix(v);
}
inline std::string PlayerTypeToStr(TPlayerType v) {
    return GetEnumNameWithoutPrefix(v);
}
inline std::string PlaybackStateToStr(TPlaybackState v) {
    return GetEnumNameWithoutPrefix(v);
}
inline std::string PlaylistItemCategoryToStr(TPlaylistItemCategory v) {
    return GetEnumNameWithoutPrefix(v);
}

std::string PlayerCommandCaption(TPlayerCommand v); // only "(none)" is translated

inline std::string KestrovaFeatureCaption(TKestrovaFeature v) {
    return EnumCaption(v);
}
inline std::string GlobalOptionCaption(TGlobalOption v) {
    return EnumCaption(v);
}
inline std::string FileImportOptionCaption(TFileImportOption v) {
    return EnumCaption(v);
}

// This is the same text WriteOptionSet uses as the configuration key of the option, so renaming a
// value also changes its key.
inline std::string PlayerControlOptionToStr(TPlayerControlOption v) {
    return GetEnumNameWithoutPrefix(v);
}
inline std::string PlayerControlOptionCaption(TPlayerControlOption v) {
    return EnumCaption(v);
}
inline std::string PlaybackControlOptionToStr(TPlaybackControlOption v) {
    return GetEnumNameWithoutPrefix(v);
}
inline std::string PlaybackControlOptionCaption(TPlaybackControlOption v) {
    return EnumCaption(v);
}
inline std::string CartwallControlOptionCaption(TCartwallControlOption v) {
    return EnumCaption(v);
}
inline std::string FileManagementOptionCaption(TFileManagementOption v) {
    return EnumCaption(v);
}

inline std::string PlaylistItemOptionToStr(TPlaylistItemOption v) {
    return GetEnumNameWithoutPrefix(v);
}
inline std::string PlaylistItemOptionCaption(TPlaylistItemOption v) {
    return EnumCaption(v);
}
inline std::string PlaylistItemFlagToStr(TPlaylistItemFlag v) {
    return GetEnumNameWithoutPrefix(v);
}

inline std::string RepositoryItemToStr(TRepositoryItem v) {
    return GetEnumNameWithoutPrefix(v);
}
inline std::string RepositoryItemCaption(TRepositoryItem v) {
    return EnumCaption(v);
}

inline std::string TimingToStr(TTiming v) {
    return GetEnumNameWithoutPrefix(v);
}
// Text that matches no value gives d without any error, so after a value is renamed, files holding
// the old name would load as d.
inline TTiming StrToTiming(std::string_view s, TTiming d) {
    return StrToEnum(s, d);
}
inline std::string TimingCaption(TTiming v) {
    return EnumCaption(v);
}

inline std::string AutoFillMethodToStr(TAutoFillMethod v) {
    return GetEnumNameWithoutPrefix(v);
}
inline TAutoFillMethod StrToAutoFillMethod(std::string_view s, TAutoFillMethod d) {
    return StrToEnum(s, d);
}
inline std::string AutoFillMethodCaption(TAutoFillMethod v) {
    return EnumCaption(v);
}

inline std::string StandardActionListToStr(TStandardActionList v) {
    return GetEnumNameWithoutPrefix(v);
}
inline std::string StandardActionListCaption(TStandardActionList v) {
    return EnumCaption(v);
}

inline std::string LogCategoryToStr(TLogCategory v) {
    return GetEnumNameWithoutPrefix(v);
}
inline std::string LogCategoryCaption(TLogCategory v) {
    return EnumCaption(v);
}

// The name serves as the configuration key of the remembered folder; renaming a value would leave
// the folder stored under the old key unread.
inline std::string DefaultDirectoryToStr(TDefaultDirectory v) {
    return GetEnumNameWithoutPrefix(v);
}

} // namespace kestrova
