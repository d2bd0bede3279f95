/*
 * Parses skin keys into rules and applies them to playlist rows. Add files each parsed rule under
 * its kind; RowColor and RowFont then walk the rules of a kind in the order they were added, and
 * the last match wins. The functions at the end work out the category and state that rules test,
 * and the state text of a row.
 */
#include "window/playlist_skin_rules.h"

#include "core/color_codec.h"
#include "core/contracts/playlist_item.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/enum_table.h"

#include <cctype>
#include <charconv>

namespace kestrova {
namespace {

struct TSkinRuleSuffix {
    const char* word;
    TPlaylistSkinRuleKind kind;
};
constexpr TSkinRuleSuffix kSkinRuleSuffixes[] = {{"RowColor", srkRowColor},
                                                 {"FontColor", srkFontColor},
                                                 {"FontSize", srkFontSize},
                                                 {"FontName", srkFontName},
                                                 {"FontStyle", srkFontStyle}};

constexpr TColor kSkinRuleGrey = 0x808080;
constexpr TColor kSkinRuleWhite = 0xFFFFFF;

// Takes the first name of E (in enumeration order) that begins rest.
template <class E> std::optional<E> TakeSkinQualifier(std::string_view& rest) {
    const auto& names = TEnumTable<E>::Names;
    for (size_t i = 0; i < names.size(); ++i) {
        // Empty names are skipped because every string begins with an empty one. If one name
        // begins another, the earlier in the enumeration is taken.
        if (!names[i].empty() && rest.starts_with(names[i])) {
            rest.remove_prefix(names[i].size());
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

// No digits leave the level untouched, which is not an error. A number too large for an int makes
// the key invalid.
bool ParseSkinLevel(std::string_view digits, std::optional<int>& level) {
    if (digits.empty())
        return true;
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return false;
    level = value;
    return true;
}

bool ParseSkinQualifiers(std::string_view rest, std::string_view levelDigits, bool fontRule,
                         TPlaylistSkinRule& rule) {
    if (rest.starts_with("Alternate")) {
        rule.alternate = true;
        rest.remove_prefix(9);
    }
    // The qualifiers are cut from the front one after another, so a key must name them in this
    // order: state, item type, category, font part. A qualifier that is absent stays unset and
    // sets no condition.
    rule.state = TakeSkinQualifier<TPlayerState>(rest);
    rule.itemType = TakeSkinQualifier<TPlaylistItemType>(rest);
    rule.category = TakeSkinQualifier<TPlaylistItemCategory>(rest);
    // In a row rule the name of a font part is left in the rest, and the digit check below refuses
    // the key.
    if (fontRule)
        rule.font = TakeSkinQualifier<TPlaylistFontCategory>(rest);
    for (char c : rest)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    // The level may stand before or after the suffix word. With both, the trailing one wins:
    // "1FontSize2" gives level 2.
    return ParseSkinLevel(rest, rule.level) && ParseSkinLevel(levelDigits, rule.level);
}

int SkinRuleNumber(const std::string& value) {
    int number = 0;
    const char* first = value.data();
    const char* last = first + value.size();
    // from_chars does not take a plus sign, so it is skipped. "+12" gives 12; "12pt" and an empty
    // value give 0.
    if (first != last && *first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, number);
    return error == std::errc() && end == last ? number : 0;
}

} // namespace

// The key is read from its end: trailing digits, then the suffix word, then the qualifiers in what
// remains. "AlternateFontSize2" splits into "Alternate", "FontSize" and "2", a size for odd rows
// of level 2.
std::optional<TPlaylistSkinRule> ParsePlaylistSkinRule(const std::string& key,
                                                       const std::string& value) {
    // The bare key is no rule, but "RowColor1" is one, for rows of level 1.
    if (key == "RowColor")
        return std::nullopt;
    for (char c : key)
        if (std::isspace(static_cast<unsigned char>(c)))
            return std::nullopt;
    std::string_view text = key;
    size_t digitsStart = text.size();
    while (digitsStart > 0 && std::isdigit(static_cast<unsigned char>(text[digitsStart - 1])))
        --digitsStart;
    const std::string_view levelDigits = text.substr(digitsStart);
    const std::string_view head = text.substr(0, digitsStart);
    for (const auto& suffix : kSkinRuleSuffixes) {
        if (!head.ends_with(suffix.word))
            continue;
        TPlaylistSkinRule rule;
        rule.kind = suffix.kind;
        const std::string_view qualifiers = head.substr(0, head.size() - std::string_view(suffix.word).size());
        if (!ParseSkinQualifiers(qualifiers, levelDigits, suffix.kind != srkRowColor, rule))
            continue;
        switch (rule.kind) {
        case srkRowColor:
        case srkFontColor: rule.color = HTMLToColor(value, 0); break;
        case srkFontSize:
        case srkFontStyle: rule.number = SkinRuleNumber(value); break;
        case srkFontName: rule.name = value; break;
        default: break;
        }
        return rule;
    }
    return std::nullopt;
}

void TPlaylistSkinRules::Clear() {
    for (auto& rules : m_rules)
        rules.clear();
}

bool TPlaylistSkinRules::Add(const std::string& key, const std::string& value) {
    auto rule = ParsePlaylistSkinRule(key, value);
    if (!rule)
        return false;
    // The position in the list is the rule's priority, so keys have to be added from general to
    // specific.
    m_rules[rule->kind].push_back(std::move(*rule));
    return true;
}

size_t TPlaylistSkinRules::Count() const {
    size_t count = 0;
    for (const auto& rules : m_rules)
        count += rules.size();
    return count;
}

bool TPlaylistSkinRules::Matches(const TPlaylistSkinRule& rule, const TPlaylistRowFacts& row,
                                 std::optional<TPlaylistFontCategory> font) {
    // An unset condition matches every row. A rule without "Alternate" therefore fits odd rows
    // too, and an "Alternate" rule must come after it to show.
    return (!rule.alternate || row.odd) && (!rule.state || *rule.state == row.state) &&
           (!rule.itemType || *rule.itemType == row.itemType) &&
           (!rule.category || *rule.category == row.category) &&
           (!rule.font || rule.font == font) && (!rule.level || *rule.level == row.level);
}

// The colour passed in is the result when no rule matches. With "RowColor1" added before
// "AlternateRowColor1", an odd row of level 1 gets the second colour; added the other way round,
// it gets the first.
TColor TPlaylistSkinRules::RowColor(const TPlaylistRowFacts& row, TColor color) const {
    for (const auto& rule : m_rules[srkRowColor])
        if (Matches(rule, row, std::nullopt))
            color = rule.color;
    return color;
}

TPlaylistRowFont TPlaylistSkinRules::RowFont(const TPlaylistRowFacts& row,
                                             TPlaylistFontCategory font) const {
    // These are the defaults where no rule matches. Each property is then settled on its own, so
    // the size may come from one rule and the colour from another.
    TPlaylistRowFont result;
    result.color = row.state == psHistory ? kSkinRuleGrey
                   : row.state == psUnderrun ? kSkinRuleWhite
                                             : 0;
    if (font == plfcBacktiming || font == plfcComment)
        result.size = 12;
    else
        result.size = row.level == 0 ? 16 : 12;
    result.style = font == plfcPlayerName || font == plfcBacktiming ? kPlaylistFontBold : 0;
    for (const auto& rule : m_rules[srkFontName])
        if (Matches(rule, row, font))
            result.name = rule.name;
    for (const auto& rule : m_rules[srkFontSize])
        if (Matches(rule, row, font))
            result.size = rule.number;
    for (const auto& rule : m_rules[srkFontColor])
        if (Matches(rule, row, font))
            result.color = rule.color;
    // The number replaces the default style and is not added to it, so a rule with 0 takes the
    // bold away.
    for (const auto& rule : m_rules[srkFontStyle])
        if (Matches(rule, row, font))
            result.style = rule.number;
    return result;
}

TPlaylistItemCategory PlaylistItemCategoryOf(IPlaylistItem* item) {
    if (!item)
        return picOther;
    // The first interface found decides, so for an item that has several of them the order of
    // these tests matters.
    if (dynamic_cast<IFilePlaylistItem*>(item))
        return picFile;
    if (dynamic_cast<IStreamPlaylistItem*>(item))
        return picStream;
    if (dynamic_cast<IBreakPlaylistItem*>(item))
        return picBreak;
    if (dynamic_cast<ICommandPlaylistItem*>(item))
        return picCommand;
    if (dynamic_cast<IContainerPlaylistItem*>(item))
        return picContainer;
    if (dynamic_cast<IDummyPlaylistItem*>(item))
        return picDummy;
    return picOther;
}

TPlayerState PlaylistRowState(const TPlaylistRowPlayer& row) {
    if (!row.inList)
        return psEmpty;
    if (row.itemState == pisHistory)
        return psHistory;
    // A negative index means that no player holds the row, so only the item's flags can tell its
    // state; an error goes before an overflow.
    if (row.player < 0) {
        if (row.flags.Contains(pisfError) || row.flags.Contains(pisfPrebufferError))
            return psError;
        if (row.flags.Contains(pisfOverflow))
            return psOverflow;
        return psEmpty;
    }
    // Pre-listening wins over being next.
    if (row.pfl)
        return psPFL;
    if (row.next)
        return psNext;
    return row.playerState;
}

// Breaks and commands are named whether or not they have a player. PFL, next and automation count
// only in the loaded state, so a playing row reads "ON AIR" even in PFL.
std::string PlaylistStateText(const TPlaylistStateTextFacts& facts) {
    if (facts.isBreak)
        return "BREAK";
    if (facts.isCommand)
        return "COMMAND";
    if (!facts.hasPlayer)
        return {};
    std::string text;
    bool bareCaption = false;
    switch (facts.playerState) {
    case psEmpty: text = "EMPTY"; break;
    case psLoading: text = "LOAD"; break;
    case psLoaded:
        if (facts.pfl)
            text = "PFL";
        else if (facts.next)
            text = "NEXT";
        else if (facts.automation)
            text = "AUTO";
        else {
            text = facts.caption;
            // The text is already the caption, so it must not be appended again below. Other texts
            // do get it: "ON AIR" with the caption "A" becomes "ON AIR - A".
            bareCaption = true;
        }
        break;
    case psPlaying: text = "ON AIR"; break;
    case psFading: text = "FADE"; break;
    case psEOF: text = "EOF"; break;
    case psError: text = "ERROR"; break;
    case psPaused: text = "PAUSE"; break;
    case psStopped: text = "STOP"; break;
    default: text = "???"; break;
    }
    if (facts.withPlayerName && !bareCaption)
        text += " - " + facts.caption;
    return text;
}

} // namespace kestrova
