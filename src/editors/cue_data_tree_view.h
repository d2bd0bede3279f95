#pragma once
// TCueDataTreeView: an item's cue data in three columns, "Time", "Type" and "Parameter", kept in
// time order whatever order the list holds them in. TEditCueDataForm: the list page around it,
// adding any addable cue data kind (the track marker) and importing the tracks of a CUE sheet.

#include "core/contracts/cue_data.h"
#include "gui/config/base_list_config_page_form.h"
#include "gui/views/persistent_list_tree_view.h"

class QAction;
class QMenu;

namespace kestrova {

class TCueDataTreeView : public TPersistentListTreeView {
public:
    TCueDataTreeView(QWidget* parent, const TInstanceRef& instance);
    QVariant HeaderData(int column, int role) override;

protected:
    QString GetNodeText(const TListNode& node, int column) override;
    int CompareNodes(const TListNode& a, const TListNode& b, int column) override;
};

class TEditCueDataForm : public TBaseListConfigPageForm {
    KESTROVA_FORM(TEditCueDataForm)
public:
    TEditCueDataForm(QWidget* owner, const TInstanceRef& instance, bool live = false);

    static std::string GetPagePath();
    void SetCueData(const TRef<ICueData>& cueData);
    const TRef<ICueData>& CueData() const { return m_cueData; }
    TCueDataTreeView& View() { return *m_view; }

    // Adds the tracks of the sheet; with track markers already there the user chooses to replace
    // them ("Yes"), keep them ("No") or stop ("Cancel", also the close box).
    void ImportCueSheet(const std::string& fileName);

    QMenu* mnuImport = nullptr;
    QAction* miCueDataImportCueSheet = nullptr;

private:
    TCueDataTreeView* m_view = nullptr;
    TRef<ICueData> m_cueData;
};

} // namespace kestrova
