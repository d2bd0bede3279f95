#pragma once
// Builds a panel's layout from the layout document of a skin: "Object" elements place the
// controls named in it, "Container" elements become nested panels.

#include "core/xml.h"

#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace kestrova {

// The controls a layout may name, each with its name (matched without regard to case).
using TLayoutControls = std::vector<std::pair<std::string, QWidget*>>;

// Places the controls named by nodes on panel (which gets a TAlignLayout when it has none).
// Attributes: "Name", "Left", "Top", "Width", "Height", "Margin", "MarginLeft"/"Right"/"Top"/
// "Bottom", "Align" ("Top", "Bottom", "Left", "Right", "Client" or "Fill"). The panels made for
// "Container" elements are appended to panels when given.
void BuildPanelLayout(QWidget* panel, const TLayoutControls& controls,
                      const std::vector<XmlElement>& nodes, std::vector<QWidget*>* panels);

} // namespace kestrova
