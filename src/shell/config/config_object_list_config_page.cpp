/*
 * Puts four lists of configured objects (databases, remote controls, log interfaces and custom
 * screen objects) on configuration pages that share one base form. Each subclass constructor picks
 * its list and hands it to the base, whose FormCreate puts a tree view over it and gathers the
 * classes that can be added. Saving runs the inherited SaveConfig first and then writes the list
 * through SaveList under the page's own category and section pattern. The database page adds a
 * toolbar action that tries out the focused database.
 */
#include "shell/config/config_object_list_config_page.h"

#include "core/contracts/configuration.h"
#include "core/contracts/database.h"
#include "core/contracts/log_interface.h"
#include "core/contracts/logger.h"
#include "core/contracts/remote_controller.h"
#include "core/factory_object_list.h"
#include "core/interface_cast.h"
#include "gui/message_dialog.h"
#include "gui/qt_text.h"
#include "gui/toolwindows/tool_window_wrapper.h"
#include "gui/views/config_object_list_tree_view.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QToolBar>

namespace kestrova {

namespace {

// The other three pages take a list the instance already has; this one makes a new TToolWindowList
// and loads it before handing it on. Edits on the page therefore work on this separate list
// object, and SaveList is what writes them out.
TRef<IConfigObjectList> ConfigScreenObjectsOf(const TInstanceRef& instance) {
    TRef<TToolWindowList> list = New<TToolWindowList>(instance);
    list->LoadToolWindows();
    return TRef<IConfigObjectList>(list.get());
}

} // namespace

TConfigObjectListConfigPageForm::TConfigObjectListConfigPageForm(
    QWidget* owner, const TInstanceRef& instance, bool live, const TRef<IConfigObjectList>& list)
    : TBaseListConfigPageForm(owner, instance, live), m_list(list) {}

TBaseListTreeView* TConfigObjectListConfigPageForm::CreateTreeView() {
    return new TConfigObjectListTreeView(this, Instance(), Live());
}

// The view, its list and AddClasses are set before the inherited FormCreate runs, so that it finds
// them in place.
void TConfigObjectListConfigPageForm::FormCreate() {
    TreeView = CreateTreeView();
    TreeView->setObjectName("TreeView");
    TreeView->SetList(TRef<IBaseList>(m_list.get()));
    // AddClasses is filled when the list supports IFactoryObjectList and the instance has a
    // factory; the list's item GUID selects the classes. Otherwise it keeps the value it had.
    if (auto factoryList = Supports<IFactoryObjectList>(m_list))
        if (IFactory* factory = Instance()->GetFactory())
            AddClasses = factory->GetClasses(factoryList->GetItemGUID());
    TBaseListConfigPageForm::FormCreate();
}

void TConfigObjectListConfigPageForm::SaveList(const std::string& category,
                                               const std::string& sectionPattern) {
    // With a null list nothing is written.
    if (m_list)
        m_list->SaveConfig(category, sectionPattern);
}

TDatabasesConfigPageForm::TDatabasesConfigPageForm(QWidget* owner, const TInstanceRef& instance,
                                                   bool live)
    : TConfigObjectListConfigPageForm(owner, instance, live,
                                      TRef<IConfigObjectList>(instance->GetDatabases().get())) {}

std::string TDatabasesConfigPageForm::GetPagePath() { return _("Databases"); }

void TDatabasesConfigPageForm::FormCreate() {
    // The base has to run first: it creates the tree view whose model and selection model are
    // connected below.
    TConfigObjectListConfigPageForm::FormCreate();
    acTest = new QAction(ToQString(_("Test")), this);
    acTest->setObjectName("acTest");
    AddToolbarButton(acTest, "tbTest");
    connect(acTest, &QAction::triggered, this, [this] { acTestExecute(); });
    // The action is enabled while an item has the focus. A model reset and removed rows are
    // watched besides the current item, because they too can change what is focused.
    auto update = [this] { acTest->setEnabled(static_cast<bool>(ListView()->GetFocusedItem())); };
    connect(ListView()->selectionModel(), &QItemSelectionModel::currentChanged, this, update);
    connect(ListView()->model(), &QAbstractItemModel::modelReset, this, update);
    connect(ListView()->model(), &QAbstractItemModel::rowsRemoved, this, update);
    // Sets the starting state, before any of the signals has fired.
    update();
}

// The outcome is gathered in one string: empty means success, and the first message found is the
// one shown.
void TDatabasesConfigPageForm::acTestExecute() {
    TRef<IDatabase> database = Supports<IDatabase>(ListView()->GetFocusedItem());
    if (!database)
        return;
    std::string error;
    try {
        database->SetActiveSync();
    } catch (const std::exception& e) {
        error = e.what();
    }
    // Connecting can also fail without an exception, so the state is checked too. The message is
    // fetched before the database is closed below.
    if (error.empty() && database->GetState() != dsConnected)
        error = database->GetErrorMessage();
    try {
        // Closing is tried after a failed connection as well. Its own error is shown just when
        // connecting left none, so the first cause is not overwritten.
        database->SetActive(false);
    } catch (const std::exception& e) {
        if (error.empty())
            error = e.what();
    }
    if (error.empty())
        MessageDlgEx(_("Database connection OK!"), mtInformation, _("Information"), {_("OK")}, 0,
                     0);
    else
        MessageDlgEx(error, mtError, _("Error"), {_("OK")}, 0, 0);
}

void TDatabasesConfigPageForm::SaveConfig() {
    TConfigObjectListConfigPageForm::SaveConfig();
    // ChooseUpgradeFiles reads the database list of an older installation by this same section
    // pattern, so the two have to change together.
    SaveList(ccDatabase, "Database%d");
}

TRemotesConfigPageForm::TRemotesConfigPageForm(QWidget* owner, const TInstanceRef& instance,
                                               bool live)
    : TConfigObjectListConfigPageForm(
          owner, instance, live, TRef<IConfigObjectList>(instance->GetRemoteController().get())) {}

std::string TRemotesConfigPageForm::GetPagePath() { return _("Remote Control"); }

void TRemotesConfigPageForm::SaveConfig() {
    TConfigObjectListConfigPageForm::SaveConfig();
    SaveList(ccRemote, "Remote%d");
}

// The list is reached through the logger while the base is being constructed, so the instance must
// already have its logger.
TLogInterfacesConfigPageForm::TLogInterfacesConfigPageForm(QWidget* owner,
                                                           const TInstanceRef& instance, bool live)
    : TConfigObjectListConfigPageForm(
          owner, instance, live,
          TRef<IConfigObjectList>(instance->GetLogger()->GetLogInterfaces().get())) {}

std::string TLogInterfacesConfigPageForm::GetPagePath() { return _("Logging"); }

void TLogInterfacesConfigPageForm::SaveConfig() {
    TConfigObjectListConfigPageForm::SaveConfig();
    SaveList(ccLogging, "LogInterface%d");
}

TScreenObjectsConfigPageForm::TScreenObjectsConfigPageForm(QWidget* owner,
                                                           const TInstanceRef& instance, bool live)
    : TConfigObjectListConfigPageForm(owner, instance, live, ConfigScreenObjectsOf(instance)) {}

std::string TScreenObjectsConfigPageForm::GetPagePath() {
    // The backslash separates tree levels: the page becomes a node below "GUI".
    return _("GUI") + "\\" + _("Custom Screen Objects");
}

void TScreenObjectsConfigPageForm::SaveConfig() {
    TConfigObjectListConfigPageForm::SaveConfig();
    SaveList(ccScreenObjects, "ScreenObject%d");
}

} // namespace kestrova
