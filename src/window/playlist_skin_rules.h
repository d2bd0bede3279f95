#pragma once
// What a playlist row looks like, apart from any painting: the skin's row colour and font rules
// (keys such as "AlternateRowColor", "HistoryFontColor", "PlayingMusicTitleFontSize1"), the
// row's state and item category, the state text of the time column and the fonts a row starts
// from. Every function here is plain data in, plain data out.

#include "core/contracts/configuration.h"
#include "core/item_enums.h"
#include "core/player_enums.h"
#include "gui/options/option_enums.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrova {

class IPlaylistItem;

enum TPlaylistSkinRuleKind {
    srkRowColor,
    srkFontColor,
    srkFontSize,
    srkFontName,
    srkFontStyle,
    kPlaylistSkinRuleKindCount
};

// Font style bits of the "...FontStyle" rules.
inline constexpr int kPlaylistFontBold = 1;
inline constexpr int kPlaylistFontItalic = 2;
inline constexpr int kPlaylistFontUnderline = 4;
inline constexpr int kPlaylistFontStrikeOut = 8;

struct TPlaylistSkinRule {
    TPlaylistSkinRuleKind kind = srkRowColor;
    bool alternate = false; // only rows at an odd playlist index
    std::optional<TPlayerState> state;
    std::optional<TPlaylistItemType> itemType;
    std::optional<TPlaylistItemCategory> category;
    std::optional<TPlaylistFontCategory> font; // font rules only
    std::optional<int> level;
    TColor color = 0;      // colour rules
    int number = 0;        // sizes and styles
    std::string name;      // font names
};

// The facts about a row that rules are matched against.
struct TPlaylistRowFacts {
    bool odd = false;
    TPlayerState state = psEmpty;
    TPlaylistItemType itemType = pitUnknown;
    TPlaylistItemCategory category = picOther;
    int level = 0;
};

// The rule a skin key stands for, or nothing when the key is no rule key or its qualifiers do
// not parse. "RowColor" alone is the default row colour, not a rule.
std::optional<TPlaylistSkinRule> ParsePlaylistSkinRule(const std::string& key,
                                                       const std::string& value);

struct TPlaylistRowFont {
    std::string name = "Arial";
    TColor color = 0;
    int size = 16;
    int style = 0;
};

class TPlaylistSkinRules {
public:
    void Clear();
    // Adds the rule of key when it is one; answers whether it was.
    bool Add(const std::string& key, const std::string& value);
    const std::vector<TPlaylistSkinRule>& Rules(TPlaylistSkinRuleKind kind) const {
        return m_rules[kind];
    }
    size_t Count() const;

    static bool Matches(const TPlaylistSkinRule& rule, const TPlaylistRowFacts& row,
                        std::optional<TPlaylistFontCategory> font);
    // color, or the colour of the last row colour rule that matches.
    TColor RowColor(const TPlaylistRowFacts& row, TColor color) const;
    // The built-in font of the category for the row, then every matching name, size, colour and
    // style rule in turn.
    TPlaylistRowFont RowFont(const TPlaylistRowFacts& row, TPlaylistFontCategory font) const;

private:
    std::vector<TPlaylistSkinRule> m_rules[kPlaylistSkinRuleKindCount];
};

// File, Stream, Break, Command, Container, Dummy, else Other (also for no item).
TPlaylistItemCategory PlaylistItemCategoryOf(IPlaylistItem* item);

// The state of a top-level item row.
struct TPlaylistRowPlayer {
    bool inList = true;          // the item is still in the playlist
    TPlaylistItemState itemState = pisNormal;
    TPlaylistItemStatusFlags flags;
    int32_t player = -1;         // the player holding the item
    TPlayerState playerState = psEmpty;
    bool next = false;           // that player is the next one
    bool pfl = false;            // that player is pre-listening
};
TPlayerState PlaylistRowState(const TPlaylistRowPlayer& row);

// The state text of the time column.
struct TPlaylistStateTextFacts {
    bool isBreak = false;
    bool isCommand = false;
    bool hasPlayer = false;
    TPlayerState playerState = psEmpty;
    bool pfl = false;
    bool next = false;
    bool automation = false;
    std::string caption;
    bool withPlayerName = false; // plgoPlayerName
};
std::string PlaylistStateText(const TPlaylistStateTextFacts& facts);

} // namespace kestrova
