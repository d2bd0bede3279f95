#pragma once
// TSystemLogViewerForm: a window of its own (no owner, a taskbar entry of its own) with the
// system log list, a toolbar with "Clear" and a view menu that picks the shown categories, and a
// close button shown only when the window is opened modally. GUI thread only.

#include "gui/base_instance_form.h"

class QAction;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;
class QWidget;

namespace kestrova {

class TSystemLogTreeView;

class TSystemLogViewerForm : public TBaseInstanceForm {
    KESTROVA_FORM(TSystemLogViewerForm)
public:
    // The owner is ignored: the viewer is always a top-level window.
    TSystemLogViewerForm(QWidget* owner, const TInstanceRef& instance);
    ~TSystemLogViewerForm() override;

    void FormCreate() override;

    TSystemLogTreeView* LogView() const { return m_logView; }
    QAction* ClearAction() const { return m_clearAction; }
    QMenu* ViewMenu() const { return m_viewMenu; }
    QToolButton* ViewButton() const { return m_viewButton; }
    QWidget* ModalButtons() const { return m_modalButtons; }
    QPushButton* CloseButton() const { return m_closeButton; }

    // Checks the view menu's entries of the shown categories.
    void ViewMenuPopup();
    // After the question, empties the logger's entry list.
    void ClearExecute();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ViewEntryToggled(QAction* action, bool checked);

    QToolBar* m_toolBar = nullptr;
    QAction* m_clearAction = nullptr;
    QToolButton* m_viewButton = nullptr;
    QMenu* m_viewMenu = nullptr;
    TSystemLogTreeView* m_logView = nullptr;
    QWidget* m_modalButtons = nullptr;
    QPushButton* m_closeButton = nullptr;
};

} // namespace kestrova
