/*
 * Runs a page that adds, configures and removes the objects of a list shown in a tree. The
 * constructor builds the toolbar and actions; the subclass then supplies TreeView and AddClasses,
 * and FormCreate connects them, so both must be set before it runs. Adding goes from the button or
 * menu through AddObjectOf to AddItem, which opens the object's form and then extends the list.
 * Signals from the tree and its model lead back to UpdateActions, which keeps the actions in step
 * with the focused row.
 */
#include "gui/config/base_list_config_page_form.h"

#include "gui/config/base_config_form.h"
#include "gui/icons/png_image_list.h"
#include "gui/message_dialog.h"
#include "gui/qt_text.h"
#include "gui/views/base_list_tree_view.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace kestrova {
namespace {

// The 16-pixel toolbar icons every list page shares: add, remove, edit.
const TPNGImageList& ToolbarImages() {
    // Created on first use and shared by later pages. The order of the names fixes the indexes
    // FormCreate uses: 0 add, 1 remove, 2 edit.
    static const std::unique_ptr<TPNGImageList> images =
        CreatePNGImageList(16, nullptr, {"add", "remove", "edit"}, false, false);
    return *images;
}

} // namespace

TBaseListConfigPageForm::TBaseListConfigPageForm(QWidget* owner, const TInstanceRef& instance,
                                                 bool live)
    : TBaseConfigPageForm(owner, instance, live) {
    auto* layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    tbToolbar = new QToolBar(pnlMain);
    tbToolbar->setObjectName("tbToolbar");
    tbToolbar->setIconSize(QSize(16, 16));
    tbToolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(tbToolbar);
    pnlTreeView = new QWidget(pnlMain);
    pnlTreeView->setObjectName("pnlTreeView");
    new QVBoxLayout(pnlTreeView);
    pnlTreeView->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlTreeView, 1);

    acAdd = new QAction(ToQString(_("Add")), this);
    acConfigure = new QAction(ToQString(_("Configure")), this);
    acRemove = new QAction(ToQString(_("Remove")), this);
    mnuAdd = new QMenu(this);
    tbAdd = AddToolbarButton(acAdd, "tbAdd");
    tbRemove = AddToolbarButton(acRemove, "tbRemove");
    tbEdit = AddToolbarButton(acConfigure, "tbEdit");
    connect(acAdd, &QAction::triggered, this, [this] { acAddExecute(); });
    connect(acConfigure, &QAction::triggered, this, [this] { ConfigureSelected(); });
    connect(acRemove, &QAction::triggered, this, [this] { acRemoveExecute(); });
}

QToolButton* TBaseListConfigPageForm::AddToolbarButton(QAction* action, const char* name) {
    auto* button = new QToolButton(tbToolbar);
    button->setObjectName(name);
    // The button takes its text, icon and enabled state from the action, so the rest of the page
    // changes just the actions.
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbToolbar->addWidget(button);
    return button;
}

void TBaseListConfigPageForm::FormCreate() {
    TBaseConfigPageForm::FormCreate();
    setAutoFillBackground(false);
    if (TreeView) {
        TreeView->setParent(pnlTreeView);
        pnlTreeView->layout()->addWidget(TreeView);
        connect(TreeView, &QAbstractItemView::doubleClicked, this, [this] { TreeViewDblClick(); });
        // The selection model and the model are fetched once here, so the tree must have its model
        // by now; one set later would not be connected.
        connect(TreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { UpdateActions(); });
        QAbstractItemModel* model = TreeView->model();
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { UpdateActions(); });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateActions(); });
        // A reset clears the current row without a currentChanged signal, so it needs its own
        // connection.
        connect(model, &QAbstractItemModel::modelReset, this, [this] { UpdateActions(); });
    }
    const TPNGImageList& images = ToolbarImages();
    acAdd->setIcon(images.Icon(0));
    acRemove->setIcon(images.Icon(1));
    acConfigure->setIcon(images.Icon(2));
    BuildAddMenu();
    UpdateActions();
}

void TBaseListConfigPageForm::BuildAddMenu() {
    if (AddClasses.empty()) {
        acAdd->setEnabled(false);
        return;
    }
    if (AddClasses.size() == 1) {
        // With one class a click goes straight to acAddExecute, and no menu is attached.
        tbAdd->setPopupMode(QToolButton::DelayedPopup);
        tbAdd->setMenu(nullptr);
        return;
    }
    // A vector rather than a map keeps the submenus in the order in which their categories first
    // occur.
    std::vector<std::pair<std::string, QMenu*>> categories;
    auto categoryMenu = [&](const std::string& category) -> QMenu* {
        for (auto& [name, menu] : categories)
            if (name == category)
                return menu;
        return nullptr;
    };
    // Submenus are made in a first pass, so they stand above the entries without a category.
    // Classes of categories "X", "" and "X" give submenu X with two entries, then one plain entry.
    for (const TRef<IFactoryClass>& factoryClass : AddClasses) {
        const std::string category = factoryClass->GetClassCategory();
        if (!category.empty() && !categoryMenu(category))
            categories.emplace_back(category, mnuAdd->addMenu(ToQString(category)));
    }
    for (size_t index = 0; index < AddClasses.size(); ++index) {
        const TRef<IFactoryClass> factoryClass = AddClasses[index];
        const std::string category = factoryClass->GetClassCategory();
        QMenu* parent = category.empty() ? mnuAdd : categoryMenu(category);
        QAction* entry = parent->addAction(ToQString(factoryClass->GetClassDescription()));
        entry->setData(static_cast<int>(index));
        // The lambda holds its own reference to the class, so the entry does not depend on a
        // position in AddClasses.
        connect(entry, &QAction::triggered, this, [this, factoryClass] { AddObjectOf(factoryClass); });
    }
    tbAdd->setMenu(mnuAdd);
    tbAdd->setPopupMode(QToolButton::MenuButtonPopup);
}

void TBaseListConfigPageForm::acAddExecute() {
    if (AddClasses.size() == 1)
        AddObjectOf(AddClasses.front());
    else if (AddClasses.size() > 1)
        tbAdd->showMenu();
}

void TBaseListConfigPageForm::AddObjectOf(const TRef<IFactoryClass>& factoryClass) {
    AddItem(factoryClass->CreateInstance(Instance()));
}

void TBaseListConfigPageForm::AddItem(const TRef<IInterface>& item) {
    TRef<IConfigFormAdapter> adapter = FindConfigFormAdapter(Instance(), item);
    // The object is configured before it enters the list, so a cancelled one never appears there.
    // An object that no form supports is added without a dialog.
    if (adapter && !adapter->Configure(Instance(), item, true, Data))
        return; // cancelled: the new object goes
    if (TreeView && TreeView->List())
        TreeView->List()->Add(item);
}

void TBaseListConfigPageForm::ConfigureSelected() {
    if (!TreeView)
        return;
    const QModelIndex focused = TreeView->currentIndex();
    TRef<IInterface> item = TreeView->GetFocusedItem();
    // The current row can be unselected, for example after a Ctrl+click on it, and then nothing is
    // opened.
    if (!item || !TreeView->selectionModel()->isSelected(focused))
        return;
    if (TRef<IConfigFormAdapter> adapter = FindConfigFormAdapter(Instance(), item))
        adapter->Configure(Instance(), item, false, Data);
}

void TBaseListConfigPageForm::acRemoveExecute() {
    // The tree is tested first, so a page without one asks no question. Removal covers the
    // selected rows, not just the focused one.
    if (!TreeView || !ConfirmDlg(_("Remove selected items?"), false))
        return;
    TRef<IBaseList> deleted;
    TreeView->DeleteSelected(deleted);
}

void TBaseListConfigPageForm::UpdateActions() {
    // The tests run left to right, so the focused item is requested only when the tree exists and
    // has a list.
    const bool focused = TreeView && TreeView->List() && TreeView->GetFocusedItem();
    acConfigure->setEnabled(focused);
    acRemove->setEnabled(focused);
}

} // namespace kestrova
