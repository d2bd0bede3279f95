#pragma once
// TStandardActionsConfigPageForm: the configuration page "Actions": the eight standard action
// lists of the program (the action menu and the lists run at start-up, shut-down, on an empty
// playlist, on entering and leaving ON AIR and when PFL starts and stops), one at a time in the
// action list editor. ApplyConfig writes them to their files in the config folder.
//
// A file that did not load whole (it does not load, or it names actions of kinds no loaded
// module provides) is written back only when its list was edited here; otherwise it stays as it
// is, so that opening the page does not empty a damaged file or drop another module's actions.

#include "core/enum_table.h"
#include "core/instance_enums.h"
#include "editors/edit_action_list_form.h"

#include <array>
#include <string>

class QComboBox;

namespace kestrova {

class TStandardActionsConfigPageForm : public TEditActionListForm {
    KESTROVA_FORM(TStandardActionsConfigPageForm)
public:
    TStandardActionsConfigPageForm(QWidget* owner, const TInstanceRef& instance, bool live);

    static std::string GetPagePath();

    void FormCreate() override;
    void ApplyConfig() override;

    const TRef<IActionList>& StandardList(TStandardActionList list) const {
        return m_lists[list].actions;
    }

    QComboBox* cbActionList = nullptr;

private:
    struct TStandardListState {
        TRef<IActionList> actions;
        bool whole = true;    // the file was missing or loaded with every entry
        std::string loadedXML; // the list as loaded, to tell an edited list from an untouched one
    };

    void LoadList(TStandardActionList list);
    void cbActionListChange();

    std::array<TStandardListState, EnumCount<TStandardActionList>()> m_lists;
};

} // namespace kestrova
