#pragma once
// Factory categories that have no interface of their own in the core: the kinds a user may add
// by hand, the playlist filters, the cue data items and the item properties pages. Each is the
// GUID of the interface the classes registered under it implement.

#include "core/guid.h"

namespace kestrova {

// Item kinds a user may add to a playlist by hand.
inline constexpr TGUID kAddablePlaylistItemCategory =
    TGUID::Parse("{D74131BA-3E15-4E0E-98DA-53792C55F130}");
// Item kinds that may be added to database playlists and templates.
inline constexpr TGUID kDBAddablePlaylistItemCategory =
    TGUID::Parse("{4FAC831D-72F9-490A-9E6E-EF66CF734198}");
inline constexpr TGUID kPlaylistImporterCategory =
    TGUID::Parse("{1136BC59-4818-45FC-8081-BB6BBC121E17}");
inline constexpr TGUID kPlaylistExporterCategory =
    TGUID::Parse("{D843028E-068C-4B91-8064-EB89D5413EFA}");
inline constexpr TGUID kCueDataItemCategory =
    TGUID::Parse("{68780D0C-D7C8-45BA-9C6B-02EE35C7332B}");
// Cue data items a user may add by hand.
inline constexpr TGUID kAddableCueDataItemCategory =
    TGUID::Parse("{D297E19B-096C-43EC-86E7-F8011FFA131E}");
// The pages of the item properties dialog.
inline constexpr TGUID kEditPlaylistItemPageCategory =
    TGUID::Parse("{A749BB09-8EC7-4C7A-BAEA-A26A44185D74}");

} // namespace kestrova
