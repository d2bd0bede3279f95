#pragma once
// TBaseListConfigPageForm: the configuration page that edits a list of configured objects with
// Add, Configure and Remove. A subclass creates TreeView over its list, fills AddClasses (as a
// rule the factory's classes of the list's item category), then calls FormCreate. With one
// class Add is a plain button; with several it drops down a menu whose entries stand under
// submenus of their class categories.

#include "core/contracts/factory.h"
#include "gui/config/base_config_page_form.h"

class QAction;
class QMenu;
class QToolBar;
class QToolButton;

namespace kestrova {

class TBaseListTreeView;

class TBaseListConfigPageForm : public TBaseConfigPageForm {
    KESTROVA_FORM(TBaseListConfigPageForm)
public:
    TBaseListConfigPageForm(QWidget* owner, const TInstanceRef& instance, bool live);

    void FormCreate() override;

    // Configures a new object and appends it unless its dialog was cancelled.
    virtual void AddItem(const TRef<IInterface>& item);
    // Configures the focused object when it is selected too.
    virtual void ConfigureSelected();
    virtual void TreeViewDblClick() { ConfigureSelected(); }

    // Enables Configure and Remove exactly when there is a focused row (run whenever the
    // selection or the list changed).
    void UpdateActions();

    QToolBar* tbToolbar = nullptr;
    QToolButton* tbAdd = nullptr;
    QToolButton* tbRemove = nullptr;
    QToolButton* tbEdit = nullptr;
    QAction* acAdd = nullptr;
    QAction* acConfigure = nullptr;
    QAction* acRemove = nullptr;
    QWidget* pnlTreeView = nullptr;
    QMenu* mnuAdd = nullptr;

protected:
    // A toolbar button named name for the action, text beside its icon.
    QToolButton* AddToolbarButton(QAction* action, const char* name);

    TBaseListTreeView* TreeView = nullptr; // created by the subclass, owned by the page
    TFactoryClassList AddClasses;
    void* Data = nullptr;

private:
    void BuildAddMenu();
    void AddObjectOf(const TRef<IFactoryClass>& factoryClass);
    void acAddExecute();
    void acRemoveExecute();
};

} // namespace kestrova
