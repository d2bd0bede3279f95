#pragma once
// The host's two icon lists, drawn by the program itself at 16 pixels: the browser kinds' (0 a
// full trash can, 1 a yellow folder, 2 a text document, 3 a clock, 4 a server), which the panes'
// image indexes address, and the toolbar's (reload, add, close). GUI thread.

#include <QIcon>

namespace kestrova {

inline constexpr int kBrowserIconCount = 5;
// An index outside the list answers an empty icon.
QIcon BrowserKindIcon(int index);

enum TBrowserToolIcon { btiReload, btiAdd, btiClose };
QIcon BrowserToolIcon(TBrowserToolIcon icon);

} // namespace kestrova
