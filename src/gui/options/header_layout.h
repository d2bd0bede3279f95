#pragma once
// The column layout of a list view, kept in the configuration.

#include "core/contracts/configuration.h"

#include <string>

class QHeaderView;

namespace kestrova {

// Keys Prefix + "ColumnWidths" (widths by column, "0" for a hidden one), Prefix + "ColumnOrder"
// (the column at each visual position) and, when the header shows sort glyphs,
// Prefix + "SortColumn" and Prefix + "SortDirection" ("Ascending" or "Descending").
void SaveHeaderLayout(IConfiguration& config, const std::string& category,
                      const std::string& section, const std::string& prefix,
                      const QHeaderView& header);
// Entries that are not numbers, and numbers naming no column, are skipped; a width of 0 hides
// the column, another width does not show a hidden one.
void LoadHeaderLayout(IConfiguration& config, const std::string& category,
                      const std::string& section, const std::string& prefix, QHeaderView& header);

} // namespace kestrova
