#pragma once
// TEditActionListForm: the editor of one action list, embedded wherever action lists are edited
// (an item's playback page, the event editor, the action-list action's dialog, the standard
// lists page). Add offers every action kind the factory knows; Load and Save read and write
// ".kva" files. Not a page of the configuration dialog by itself.

#include "core/contracts/action.h"
#include "gui/config/base_list_config_page_form.h"

class QAction;
class QToolButton;

namespace kestrova {

class TActionListTreeView;

class TEditActionListForm : public TBaseListConfigPageForm {
    KESTROVA_FORM(TEditActionListForm)
public:
    TEditActionListForm(QWidget* owner, const TInstanceRef& instance, bool live = false);

    void FormCreate() override;

    // Raises "Invalid call": only subclasses that are pages have a path.
    static std::string GetPagePath();

    // Keeps the list and shows it; none shows nothing.
    virtual void SetActionList(const TRef<IActionList>& list);
    const TRef<IActionList>& ActionList() const { return m_actionList; }
    TActionListTreeView& View() { return *m_view; }

    // Replaces the shown list's actions by those of the file. The file is read into a list of
    // its own first, so a file that does not load leaves the shown list as it was; its error is
    // shown and false answered.
    bool LoadActionListFile(const std::string& fileName);
    // Writes the shown list to the file; an error is shown and false answered.
    bool SaveActionListFile(const std::string& fileName);

    QAction* acLoad = nullptr;
    QAction* acSave = nullptr;
    QToolButton* btnLoad = nullptr;
    QToolButton* btnSave = nullptr;

private:
    void acLoadExecute();
    void acSaveExecute();
    void UpdateFileActions();

    TActionListTreeView* m_view = nullptr;
    TRef<IActionList> m_actionList;
};

} // namespace kestrova
