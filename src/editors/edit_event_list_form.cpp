/*
 * Edits, runs, loads and saves the events of one event list in a modal window, working directly on
 * the list the caller passes in. Toolbar actions reach their handlers through one guarded
 * connection, and the handlers change the shared list or its own events. The constructor only
 * builds widgets; FormCreate then binds the list to the view and keeps the actions in step with
 * the selection. Files pass through a temporary list before they replace anything.
 */
#include "editors/edit_event_list_form.h"

#include "core/contracts/factory.h"
#include "core/default_directory.h"
#include "editors/edit_event_form.h"
#include "editors/editor_dialogs.h"
#include "editors/event_list_view.h"
#include "gui/dialogs/playlist_dialogs.h"
#include "gui/gui_exception.h"
#include "gui/message_dialog.h"
#include "gui/qt_text.h"

#include <QAction>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace kestrova {
namespace {

QStringList EventListNameFilters() {
    return {ToQString(QtNameFilter(_("Kestrova Event List"), "*.kve")),
            ToQString(QtNameFilter(_("All files"), "*"))};
}

} // namespace

TEditEventListForm* TEditEventListForm::Create(QWidget* owner, const TInstanceRef& instance,
                                               const TRef<IEventList>& eventList,
                                               int32_t playlistIndex) {
    return RunFormCreate(new TEditEventListForm(owner, instance, eventList, playlistIndex));
}

void TEditEventListForm::Execute(QWidget* owner, const TInstanceRef& instance,
                                 const TRef<IEventList>& eventList, int32_t playlistIndex) {
    // The smart pointer frees the window after exec returns, even though it has a Qt owner; a
    // deleted child takes itself off its parent's list, so the owner does not delete it again.
    std::unique_ptr<TEditEventListForm> form(Create(owner, instance, eventList, playlistIndex));
    form->exec();
}

TEditEventListForm::TEditEventListForm(QWidget* owner, const TInstanceRef& instance,
                                       const TRef<IEventList>& eventList, int32_t playlistIndex)
    : TBaseInstanceForm(owner, instance), m_eventList(eventList), m_playlistIndex(playlistIndex) {
    setWindowTitle(ToQString(_("Event Scheduler")));
    auto* layout = new QVBoxLayout(this);
    tbToolbar = new QToolBar(this);
    tbToolbar->setObjectName("tbToolbar");
    tbToolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(tbToolbar);
    pnlList = new QWidget(this);
    pnlList->setObjectName("pnlList");
    auto* listLayout = new QVBoxLayout(pnlList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_view = new TEventListView(pnlList, instance);
    m_view->setObjectName("lvEvents");
    listLayout->addWidget(m_view);
    layout->addWidget(pnlList, 1);

    auto add = [this](QAction*& action, const char* name, const std::string& text,
                      void (TEditEventListForm::*run)()) {
        // The member is passed by reference, so this assignment fills acNew, acOpen and the rest;
        // the lambda keeps only this and the handler pointer by value, which stay good after add
        // has returned.
        action = new QAction(ToQString(text), this);
        action->setObjectName(name);
        tbToolbar->addAction(action);
        connect(action, &QAction::triggered, this, [this, run] {
            // Qt does not support exceptions thrown out of a slot, so whatever a handler lets
            // through ends here.
            try {
                (this->*run)();
            } catch (...) {
                HandleGuiException();
            }
        });
    };
    add(acNew, "acNew", _("New"), &TEditEventListForm::acNewExecute);
    add(acOpen, "acOpen", _("Open"), &TEditEventListForm::acOpenExecute);
    add(acSave, "acSave", _("Save"), &TEditEventListForm::acSaveExecute);
    tbToolbar->addSeparator();
    add(acAdd, "acAdd", _("Add"), &TEditEventListForm::acAddExecute);
    add(acEdit, "acEdit", _("Edit"), &TEditEventListForm::acEditExecute);
    add(acDelete, "acDelete", _("Delete"), &TEditEventListForm::acDeleteExecute);
    tbToolbar->addSeparator();
    add(acRun, "acRun", _("Run"), &TEditEventListForm::acRunExecute);
    resize(720, 400);
}

void TEditEventListForm::FormCreate() {
    TBaseInstanceForm::FormCreate();
    // The list is set before the model and selection model are fetched below, because a Qt view
    // gets a new selection model whenever its model is replaced, and connections to the old one
    // would stay silent.
    m_view->SetList(TRef<IBaseList>(m_eventList.get()));
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this] {
        if (acEdit->isEnabled())
            acEdit->trigger();
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateActions(); });
    connect(m_view, &QAbstractItemView::clicked, this, [this] { UpdateActions(); });
    QAbstractItemModel* model = m_view->model();
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateActions(); });
    // A model reset clears the selection without selectionChanged, so without this connection
    // Edit, Delete and Run could stay enabled on nothing.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { UpdateActions(); });
    UpdateActions();
}

void TEditEventListForm::UpdateActions() {
    const bool selected = m_view->selectionModel()->hasSelection();
    acEdit->setEnabled(selected);
    acDelete->setEnabled(selected);
    acRun->setEnabled(selected);
}

// Answers the item with the focus, not the selection: Edit and Run work on this one event, while
// Delete takes the whole selection. Callers must expect an empty reference.
TRef<IEventListItem> TEditEventListForm::FocusedEvent() {
    return Supports<IEventListItem>(m_view->GetFocusedItem());
}

void TEditEventListForm::acNewExecute() {
    if (m_eventList->GetCount() > 0 && ConfirmDlg(_("Clear event list?"), false))
        m_eventList->Clear();
}

bool TEditEventListForm::LoadEventListFile(const std::string& fileName) {
    try {
        TRef<IEventList> loaded = Instance()->GetFactory()->CreateEventList();
        loaded->LoadFromFile(fileName);
        // The loaded events themselves move over, with everything the file gave them (a copy
        // would leave out their last execution and their switch).
        std::vector<TRef<IEventListItem>> moved;
        // Holding references here keeps the events alive through the Clear below. With three
        // events in the file and five in the window's list, moved holds three and the window's
        // list goes from five to none to three.
        for (int32_t i = 0; i < loaded->GetCount(); ++i)
            moved.push_back(loaded->GetItem(i));
        loaded->Clear();
        // Reading is over by now, so a file that fails to load has already left through the catch.
        // The bracket spans the Clear and the Adds until the block ends.
        TUpdateBracket<IBaseList> update(m_eventList.get());
        m_eventList->Clear();
        for (const TRef<IEventListItem>& event : moved)
            m_eventList->Add(IBaseList::TItem(event.get()));
        return true;
    } catch (const std::exception& e) {
        ShowEditorError(Format(_("Error loading event list: %s"), e.what()));
        return false;
    }
}

bool TEditEventListForm::SaveEventListFile(const std::string& fileName) {
    try {
        m_eventList->SaveToFile(fileName);
        return true;
    } catch (const std::exception& e) {
        ShowEditorError(Format(_("Error writing event list: %s"), e.what()));
        return false;
    }
}

bool TEditEventListForm::ChooseEventListFile(bool save, std::string& fileName) {
    IConfiguration& config = *Instance()->GetConfig();
    // Loading and saving remember their folders separately; choosing one for saving does not move
    // the other.
    const TDefaultDirectory kind = save ? ddSchedulerSaveList : ddSchedulerLoadList;
    if (!RunEditorFileDialog(this, save ? "sdSaveEventList" : "odLoadEventList",
                             save ? _("Save event list") : _("Open event list"), save,
                             EventListNameFilters(), GetDefaultDirectory(config, kind, ""),
                             fileName))
        return false;
    // Only the folder is kept: /shows/week/mon.kve stores /shows/week.
    SetDefaultDirectory(config, kind, FromQString(QFileInfo(ToQString(fileName)).absolutePath()));
    return true;
}

void TEditEventListForm::acOpenExecute() {
    std::string fileName;
    if (ChooseEventListFile(false, fileName))
        LoadEventListFile(fileName);
}

void TEditEventListForm::acSaveExecute() {
    std::string fileName;
    if (ChooseEventListFile(true, fileName))
        SaveEventListFile(fileName);
}

void TEditEventListForm::acAddExecute() {
    TRef<IEventListItem> event = Instance()->GetFactory()->CreateEventListItem();
    std::unique_ptr<TEditEventForm> editor(TEditEventForm::Create(this, Instance()));
    editor->LoadEvent(event);
    // The new event joins the list only on acceptance; otherwise it is dropped without the list
    // having seen it.
    if (editor->exec() == QDialog::Accepted)
        m_eventList->Add(event);
}

void TEditEventListForm::acEditExecute() {
    TRef<IEventListItem> event = FocusedEvent();
    if (!event)
        return;
    std::unique_ptr<TEditEventForm> editor(TEditEventForm::Create(this, Instance()));
    // The editor gets the list's own event, so nothing has to be put back afterwards and the
    // dialog's result is not looked at.
    editor->LoadEvent(event);
    editor->exec();
}

void TEditEventListForm::acDeleteExecute() {
    if (!m_view->selectionModel()->hasSelection() || !ConfirmDlg(_("Delete selected events?"), false))
        return;
    TRef<IBaseList> deleted;
    m_view->DeleteSelected(deleted);
}

void TEditEventListForm::acRunExecute() {
    TRef<IEventListItem> event = FocusedEvent();
    if (!event || !ConfirmDlg(Format(_("Run event '%s'?"), event->GetDescription()), true))
        return;
    try {
        // An event without actions is passed over in silence, after the confirmation.
        if (TRef<IActionList> actions = event->GetActions())
            actions->Execute(m_playlistIndex, 0);
    } catch (const std::exception& e) {
        ShowEditorError(Format(_("Error executing event: %s"), e.what()));
    }
}

} // namespace kestrova
