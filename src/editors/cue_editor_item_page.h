#pragma once
// The "Cue Editor" page of the item properties dialog: the cue editor class of the highest
// priority (the graphical one when its module is loaded, else the text one), embedded. The
// editor edits the working item in place and pre-listens through the dialog's control, which
// the page asks the dialog for on the editor's first playback action.

#include "editors/edit_playlist_item_form.h"
#include "gui/itempages/base_edit_playlist_item_page_form.h"

namespace kestrova {

class TBaseCueEditorForm;

class TCueEditorEditPlaylistItemPageForm : public TBaseEditPlaylistItemPageForm, public ICueEditorPage {
    KESTROVA_FORM(TCueEditorEditPlaylistItemPageForm)
public:
    TCueEditorEditPlaylistItemPageForm(QWidget* owner, const TInstanceRef& instance);

    static std::string GetClassDescription();
    static int32_t GetPageOrder() { return 100; }
    static bool SupportsItem(const TRef<IInterface>& item, const TRef<IInterface>& metadata);

    void FormCreate() override;
    void LoadItem() override;
    void ClearItem() override;
    void SetSourceControl(const TRef<IInterface>& sourceControl) override;
    void SourceControlReleased() override;

    TBaseCueEditorForm* Editor() const { return m_editor; }

private:
    TBaseCueEditorForm* m_editor = nullptr;
};

} // namespace kestrova
