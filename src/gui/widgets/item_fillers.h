#pragma once
// The small image lists of timings and item types, and the boxes and lists showing them.

#include "core/item_enums.h"

class QComboBox;
class QGroupBox;
class QListWidget;

namespace kestrova {

class TPNGImageList;

// "timing_normal" ... "timing_excluded" at 16 or 22 pixels, and "itemtype_unknown" ...
// "itemtype_custom4" at 16; the image index is the enumeration value. Built from the icon
// store on first use.
const TPNGImageList& TimingImages(int size);
const TPNGImageList& ItemTypeImages();
// Drops the lists, so the next use builds them from the store again.
void FreeGUIImageLists();

void FillTimingComboBox(QComboBox& box);
void FillItemTypeComboBox(QComboBox& box);
// Row 0 "Unknown/not set", then one row per further type; rows of types in types are ticked.
void FillItemTypeCheckList(QListWidget& checkList, TPlaylistItemTypes types);
TPlaylistItemTypes GetItemTypeCheckList(QListWidget& checkList);
// Enables or disables the box; its caption black when enabled, grey when disabled.
void SetGroupBoxEnabled(QGroupBox& box, bool enabled);

} // namespace kestrova
