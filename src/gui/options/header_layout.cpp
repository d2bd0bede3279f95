/*
 * Writes a header's widths, order and sort column as short texts and applies them to a header that
 * already has its columns. Widths are listed by logical index, the order by visual position, so
 * moving a column does not change which width belongs to it. Loading sets widths first, then the
 * order, then the sort indicator.
 */
#include "gui/options/header_layout.h"

#include <QHeaderView>

#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrova {

namespace {

// Keeps empty parts, because an entry's index names its column or position: "80,,120" gives three
// parts and the last still belongs to column 2. An empty text gives no parts at all.
std::vector<std::string> SplitAtCommas(const std::string& text) {
    std::vector<std::string> parts;
    if (text.empty())
        return parts;
    size_t start = 0;
    for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        parts.push_back(text.substr(start, comma - start));
    parts.push_back(text.substr(start));
    return parts;
}

// Blanks around the number are cut first because from_chars does not skip them. The whole rest
// must be a number that fits an int, so "12px", "" and an overflowing value all give nullopt.
std::optional<int> ToNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

template <class F> std::string JoinColumns(int count, F value) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? "," : "") + std::to_string(value(i));
    return text;
}

} // namespace

void SaveHeaderLayout(IConfiguration& config, const std::string& category,
                      const std::string& section, const std::string& prefix,
                      const QHeaderView& header) {
    const int count = header.count();
    // A hidden column is written as 0, so the width it had before hiding is not kept. Widths 80
    // and 120 around a hidden column become "80,0,120".
    config.WriteString(category, section, prefix + "ColumnWidths", JoinColumns(count, [&](int i) {
                           return header.isSectionHidden(i) ? 0 : header.sectionSize(i);
                       }));
    config.WriteString(category, section, prefix + "ColumnOrder",
                       JoinColumns(count, [&](int p) { return header.logicalIndex(p); }));
    if (header.isSortIndicatorShown()) {
        config.WriteInteger(category, section, prefix + "SortColumn",
                            header.sortIndicatorSection());
        config.WriteString(category, section, prefix + "SortDirection",
                           header.sortIndicatorOrder() == Qt::AscendingOrder ? "Ascending"
                                                                             : "Descending");
    }
}

void LoadHeaderLayout(IConfiguration& config, const std::string& category,
                      const std::string& section, const std::string& prefix, QHeaderView& header) {
    const int count = header.count();
    const auto widths =
        SplitAtCommas(config.ReadString(category, section, prefix + "ColumnWidths", ""));
    // Stops at the shorter of both lists: columns added since the layout was saved keep their
    // present width, and surplus entries are ignored.
    for (int i = 0; i < count && i < static_cast<int>(widths.size()); ++i) {
        std::optional<int> width = ToNumber(widths[static_cast<size_t>(i)]);
        if (!width)
            continue;
        if (*width == 0)
            header.hideSection(i);
        else
            header.resizeSection(i, *width);
    }
    const auto order =
        SplitAtCommas(config.ReadString(category, section, prefix + "ColumnOrder", ""));
    // Fills the positions from left to right, looking up where the column stands now, since
    // earlier moves may have shifted it. With columns 0, 1, 2 and "2,0,1", the first step moves
    // column 2 to the front and the others already fit. A move just permutes the header, so a
    // repeated entry cannot lose a column.
    for (int position = 0; position < static_cast<int>(order.size()) && position < count;
         ++position) {
        std::optional<int> column = ToNumber(order[static_cast<size_t>(position)]);
        if (!column || *column < 0 || *column >= count)
            continue;
        header.moveSection(header.visualIndex(*column), position);
    }
    if (header.isSortIndicatorShown()) {
        int column = config.ReadInteger(category, section, prefix + "SortColumn",
                                        header.sortIndicatorSection());
        // A missing key reads as "Descending", whereas any unknown text keeps the header's present
        // direction.
        std::string direction =
            config.ReadString(category, section, prefix + "SortDirection", "Descending");
        Qt::SortOrder sortOrder = header.sortIndicatorOrder();
        if (direction == "Ascending")
            sortOrder = Qt::AscendingOrder;
        else if (direction == "Descending")
            sortOrder = Qt::DescendingOrder;
        header.setSortIndicator(column, sortOrder);
    }
}

} // namespace kestrova
