#pragma once
// The pages the tool windows' settings dialogs add to their tab control: a plain page, and a page
// that embeds the action list editor. GUI thread only.

#include "core/contracts/instance_data.h"

#include <string>

class QTabWidget;
class QVBoxLayout;
class QWidget;

namespace kestrova {

class TEditActionListForm;

// A new page titled title at index; the first page stays the current one. Answers the page's
// layout.
QVBoxLayout* InsertToolWindowPage(QTabWidget& tabs, int index, const std::string& title);
// A new page at index holding an embedded action list editor.
TEditActionListForm* InsertActionListPage(QTabWidget& tabs, int index, const std::string& title,
                                          const TInstanceRef& instance);

} // namespace kestrova
