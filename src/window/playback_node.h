#pragma once
// TPlaybackNode: what the playlist view keeps per row next to the row's item and metadata: the
// row's derived state, player, colour and fonts, the icon it painted and where, the item's own
// icon, the comment button. Re-initialising a row drops every cache (InitRow / ReinitRow).

#include "core/contracts/configuration.h"
#include "core/player_enums.h"
#include "gui/options/option_enums.h"
#include "gui/views/list_tree_model.h"
#include "window/playlist_skin_rules.h"

#include <QFont>
#include <QImage>
#include <QAccessible>
#include <QRect>

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace kestrova {

enum TPlaybackNodeKind { pnkItem, pnkUnderrun, pnkRegion };

struct TPlaybackRowFont {
    QFont font;
    TColor color = 0;
};

struct TPlaybackNode final : TListNodeData {
    TPlaybackNodeKind kind = pnkItem;
    // The underrun pass's stale mark is the row's word1 (shared with the text playlist view).
    TPlayerState state = psEmpty;
    bool stateComputed = false;
    int32_t playerIndex = -1;
    int iconSize = 0;
    QRect iconRect;
    TColor color = 0;
    bool colorComputed = false;
    std::array<std::optional<TPlaybackRowFont>, EnumCount<TPlaylistFontCategory>()> fonts;
    QImage customIcon;
    std::string customIconFile;
    std::string customIconHash; // of the inline icon data
    int customIconSize = -1;
    int regionIndex = 0;
    bool hasCommentButton = false;
    bool commentExpanded = false;
    bool expandedOnce = false; // the subtree was opened the first time it had rows
    // The row's screen-reader object, made on first demand; registered with Qt, which must
    // not answer for it once the row is gone.
    QAccessible::Id accessibleID = 0;

    ~TPlaybackNode() override {
        if (accessibleID != 0)
            QAccessible::deleteAccessibleInterface(accessibleID);
    }

    void DropCaches() {
        stateComputed = false;
        colorComputed = false;
        for (auto& font : fonts)
            font.reset();
    }
};

inline TPlaybackNode& PlaybackNodeOf(const TListNode& node) {
    return static_cast<TPlaybackNode&>(*node.data);
}

} // namespace kestrova
