#pragma once
// TSystemLogTreeView: the entries of the instance's system log in a list that follows the log
// live, newest first, filtered by category. Columns "Time" and "Message"; each row shows its
// category's icon. "Copy" (Ctrl+Insert) puts the selected entries on the clipboard as text.
// GUI thread only.

#include "core/contracts/log_entry.h"
#include "gui/views/base_list_tree_view.h"

class QAction;

namespace kestrova {

class TSystemLogTreeView : public TBaseListTreeView {
public:
    // Shows the entries of the instance's logger; sorted by column 0, newest first.
    TSystemLogTreeView(QWidget* parent, const TInstanceRef& instance);

    TLogCategories ShownCategories() const { return m_shownCategories; }
    // Every row shows exactly when its entry's category is in the set.
    void SetShownCategories(TLogCategories categories);

    QAction* CopyAction() const { return m_copyAction; }
    // The selected entries, from the last row to the first, as lines "%s %-12s %s" (time,
    // category, message) joined by "\n".
    std::string SelectionText();
    void CopyToClipboard();
    void PopupMenuPopup() override;

    QVariant NodeData(const TListNode& node, int column, int role) override;

    // The 16-pixel icon of each category, built once per process.
    static QIcon CategoryIcon(TLogCategory category);
    static constexpr TLogCategories kDefaultCategories{lcInfo, lcError, lcWarning, lcStatus,
                                                       lcUnknown};

protected:
    QString GetNodeText(const TListNode& node, int column) override;
    // Column 0 by serial, column 1 by message text.
    int CompareNodes(const TListNode& a, const TListNode& b, int column) override;
    void SetNodeItem(TListNode& node, const TRef<IInterface>& item,
                     const TRef<IInterface>& metadata) override;
    void RebuildNodes() override;

private:
    static ILogEntry* EntryOf(const TListNode& node);
    void AddCopyEntry();
    // Filters the rows not filtered yet, or with all every row.
    void ApplyFilter(bool all);

    TLogCategories m_shownCategories = kDefaultCategories;
    QAction* m_copyAction = nullptr;
};

} // namespace kestrova
