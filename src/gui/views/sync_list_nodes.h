#pragma once
// Making the item rows under one parent match a list. Rows of other kinds are left alone.

#include "core/base_list.h"
#include "gui/views/list_tree_model.h"

class QItemSelectionModel;

namespace kestrova {

// GUI thread; reads the list inside its read bracket.
// A sorted view deletes the rows whose items left the list and appends rows for new items (the
// caller sorts them in). An unsorted view keeps the rows of the longest common subsequence of
// rows and list and deletes and inserts one row at a time around them, so that selection and
// current row stay on unchanged rows; a moved item keeps its selection and its focus, and a
// deleted current row hands the focus to its next sibling, else to its previous one.
void SyncListNodes(TListTreeModel& model, QItemSelectionModel* selection, TListNode* parent,
                   IBaseList& list, bool sorted);

} // namespace kestrova
