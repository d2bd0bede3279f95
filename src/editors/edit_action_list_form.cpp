/*
 * Puts an action list tree view into a list configuration page and adds Load and Save to its
 * toolbar. SetActionList hands one list object to both the form and the view, so what the view
 * shows is what the file methods read and write. The toolbar actions only ask for a file name; the
 * public file methods do the work and turn exceptions into an error message and false.
 */
#include "editors/edit_action_list_form.h"

#include "core/contracts/factory.h"
#include "core/exceptions.h"
#include "editors/action_list_tree_view.h"
#include "editors/editor_dialogs.h"
#include "gui/gui_exception.h"
#include "gui/icons/png_image_list.h"
#include "gui/qt_text.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace kestrova {

TEditActionListForm::TEditActionListForm(QWidget* owner, const TInstanceRef& instance, bool live)
    : TBaseListConfigPageForm(owner, instance, live) {
    m_view = new TActionListTreeView(pnlTreeView, instance);
    m_view->setObjectName("tvActions");
    TreeView = m_view;
    AddClasses = instance->GetFactory()->GetClasses(IAction::IID);

    acLoad = new QAction(ToQString(_("Load")), this);
    acSave = new QAction(ToQString(_("Save")), this);
    tbToolbar->addSeparator();
    btnLoad = AddToolbarButton(acLoad, "btnLoad");
    btnSave = AddToolbarButton(acSave, "btnSave");
    connect(acLoad, &QAction::triggered, this, [this] { acLoadExecute(); });
    connect(acSave, &QAction::triggered, this, [this] { acSaveExecute(); });
}

void TEditActionListForm::FormCreate() {
    TBaseListConfigPageForm::FormCreate();
    // Built on the first FormCreate and shared by later forms. The icon numbers below follow the
    // order of the names here.
    static const std::unique_ptr<TPNGImageList> images =
        CreatePNGImageList(16, nullptr, {"cartwall_open", "cartwall_saveas"}, false, false);
    acLoad->setIcon(images->Icon(0));
    acSave->setIcon(images->Icon(1));
    // No list is set yet at this point, so both actions start disabled until SetActionList brings
    // one.
    UpdateFileActions();
}

std::string TEditActionListForm::GetPagePath() { throw Exception(_("Invalid call")); }

void TEditActionListForm::SetActionList(const TRef<IActionList>& list) {
    m_actionList = list;
    // Wraps the same object under its base interface; nothing is copied here.
    m_view->SetList(TRef<IBaseList>(list.get()));
    UpdateFileActions();
    UpdateActions();
}

void TEditActionListForm::UpdateFileActions() {
    acLoad->setEnabled(m_actionList != nullptr);
    acSave->setEnabled(m_actionList != nullptr);
}

bool TEditActionListForm::LoadActionListFile(const std::string& fileName) {
    if (!m_actionList)
        return false;
    try {
        TRef<IActionList> loaded = Instance()->GetFactory()->CreateActionList();
        loaded->LoadFromFile(fileName);
        // Copies into the existing list instead of swapping the reference, so the view and whoever
        // passed the list in keep the same object.
        m_actionList->Copy(TRef<IPersistentList>(loaded.get()), true);
        return true;
    } catch (const std::exception& e) {
        ShowEditorError(e.what());
        return false;
    }
}

bool TEditActionListForm::SaveActionListFile(const std::string& fileName) {
    // Without a list the answer is false and no message appears.
    if (!m_actionList)
        return false;
    try {
        m_actionList->SaveToFile(fileName);
        return true;
    } catch (const std::exception& e) {
        ShowEditorError(e.what());
        return false;
    }
}

void TEditActionListForm::acLoadExecute() {
    std::string fileName;
    // The list is tested first, so no file dialog opens without one. The answer of the load is
    // dropped because the error has already been shown.
    if (m_actionList && RunEditorFileDialog(this, "odLoadActionList", _("Load action list"), false,
                                            ActionListNameFilters(), {}, fileName))
        LoadActionListFile(fileName);
}

void TEditActionListForm::acSaveExecute() {
    std::string fileName;
    if (m_actionList && RunEditorFileDialog(this, "sdSaveActionList", _("Save action list"), true,
                                            ActionListNameFilters(), {}, fileName))
        SaveActionListFile(fileName);
}

} // namespace kestrova
