/*
 * Lists an item's cue data sorted by time and imports track markers from a CUE sheet. The page
 * form hands one cue data list to both its tree view and its import action through SetCueData, so
 * the two work on the same object. An import reads the sheet into a separate empty list, asks
 * about existing tracks, and only then changes the real list.
 */
#include "editors/cue_data_tree_view.h"

#include "core/contracts/factory.h"
#include "core/time_text.h"
#include "core/translate.h"
#include "editors/editor_dialogs.h"
#include "gui/message_dialog.h"
#include "gui/qt_text.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace kestrova {

TCueDataTreeView::TCueDataTreeView(QWidget* parent, const TInstanceRef& instance)
    : TPersistentListTreeView(parent, instance) {
    Model().SetColumnCount(3);
    header()->resizeSection(0, 80);
    header()->resizeSection(1, 100);
    header()->resizeSection(2, 200);
    header()->setStretchLastSection(true);
    SetAutoSort(true);
    SortByColumn(0, Qt::AscendingOrder);
}

QVariant TCueDataTreeView::HeaderData(int column, int role) {
    if (role != Qt::DisplayRole)
        return {};
    switch (column) {
    case 0: return ToQString(_("Time"));
    case 1: return ToQString(_("Type"));
    case 2: return ToQString(_("Parameter"));
    default: return {};
    }
}

QString TCueDataTreeView::GetNodeText(const TListNode& node, int column) {
    auto item = Supports<ICueDataItem>(node.item);
    if (!item)
        return {};
    switch (column) {
    case 0: return ToQString(FormatTimeValue("hh:nn:ss.zzz", false, item->GetPosition()));
    case 1: return ToQString(item->GetDescription());
    case 2: return ToQString(item->GetParameters());
    default: return {};
    }
}

int TCueDataTreeView::CompareNodes(const TListNode& a, const TListNode& b, int column) {
    // Time is compared as a number in seconds, not as displayed text; the other columns use the
    // inherited comparison. An item that is not cue data counts as position 0.
    if (column != 0)
        return TPersistentListTreeView::CompareNodes(a, b, column);
    auto first = Supports<ICueDataItem>(a.item);
    auto second = Supports<ICueDataItem>(b.item);
    const double x = first ? first->GetPosition() : 0;
    const double y = second ? second->GetPosition() : 0;
    return x < y ? -1 : (x > y ? 1 : 0);
}

TEditCueDataForm::TEditCueDataForm(QWidget* owner, const TInstanceRef& instance, bool live)
    : TBaseListConfigPageForm(owner, instance, live) {
    m_view = new TCueDataTreeView(pnlTreeView, instance);
    m_view->setObjectName("tvCueData");
    TreeView = m_view;
    // The kinds of cue data the page can add are whatever the factory lists for this interface,
    // not a fixed set.
    AddClasses = instance->GetFactory()->GetClasses(IAddableCueDataItem::IID);
    mnuImport = new QMenu(this);
    miCueDataImportCueSheet = mnuImport->addAction(ToQString(_("CUE sheet...")));
    miCueDataImportCueSheet->setObjectName("miCueDataImportCueSheet");
    auto* import = new QToolButton(tbToolbar);
    import->setObjectName("btnImport");
    import->setText(ToQString(_("Import")));
    import->setMenu(mnuImport);
    import->setPopupMode(QToolButton::InstantPopup);
    tbToolbar->addSeparator();
    tbToolbar->addWidget(import);
    connect(miCueDataImportCueSheet, &QAction::triggered, this, [this] {
        std::string fileName;
        if (m_cueData && RunEditorFileDialog(this, "odCueSheet", _("Import CUE sheet"), false,
                                             {ToQString(_("CUE sheets") + " (*.cue)"), ToQString(_("All files") + " (*)")},
                                             {}, fileName)) {
            // Errors from reading the sheet are shown to the user here; an exception must not pass
            // through Qt's event handling.
            try {
                ImportCueSheet(fileName);
            } catch (const std::exception& e) {
                ShowEditorError(e.what());
            }
        }
    });
}

std::string TEditCueDataForm::GetPagePath() { throw Exception(_("Invalid call")); }

// Null is accepted as no cue data: the import action is disabled and ImportCueSheet returns at
// once.
void TEditCueDataForm::SetCueData(const TRef<ICueData>& cueData) {
    m_cueData = cueData;
    m_view->SetList(TRef<IBaseList>(cueData.get()));
    miCueDataImportCueSheet->setEnabled(static_cast<bool>(cueData));
    UpdateActions();
}

void TEditCueDataForm::ImportCueSheet(const std::string& fileName) {
    if (!m_cueData)
        return;
    // Read first: a sheet that cannot be read changes nothing.
    auto imported = Supports<ICueData>(m_cueData->CreateEmpty());
    if (!imported)
        return;
    imported->LoadFromCueSheet(fileName);
    // One track marker is enough to ask; other kinds of cue data do not count.
    bool hasTracks = false;
    for (int32_t i = 0; i < m_cueData->GetCount(); ++i)
        hasTracks |= static_cast<bool>(Supports<ITrackCueDataItem>(m_cueData->GetItem(i)));
    // Asked before the cue data is locked: while the question waits, the playout's threads must
    // still read the item (a source updating its cue points, the editor's own position timer).
    int answer = 1;
    // Answers follow the button order: 0 replaces, 1 keeps, 2 stops. Without existing tracks the
    // preset 1 stands, so nothing is deleted.
    if (hasTracks) {
        answer = MessageDlgEx(_("Replace existing track markers?"), mtConfirmation, _("Confirmation"),
                              {_("Yes"), _("No"), _("Cancel")}, 0, 2);
        if (answer == 2)
            return;
    }
    // Holds until the end of the function, so the deletions and the append fall within one update.
    TUpdateBracket bracket(m_cueData.get());
    // Runs from the end because a deletion shifts the later items down. With tracks at 0 and 2 of
    // three items, 2 goes first and index 0 is still right; counting up, the second of two
    // neighbouring tracks would be skipped.
    if (answer == 0)
        for (int32_t i = m_cueData->GetCount() - 1; i >= 0; --i)
            if (Supports<ITrackCueDataItem>(m_cueData->GetItem(i)))
                m_cueData->Delete(i);
    m_cueData->Append(TRef<IBaseList>(imported.get()), false);
}

} // namespace kestrova
