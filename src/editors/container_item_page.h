#pragma once
// The "Container Content" page of the item properties dialog: the items of a container item in
// a playlist view. Edits in the view act on the working container's playlist directly.

#include "gui/itempages/base_edit_playlist_item_page_form.h"

namespace kestrova {

class TTextPlaylistTreeView;

class TContainerEditPlaylistItemPageForm : public TBaseEditPlaylistItemPageForm {
    KESTROVA_FORM(TContainerEditPlaylistItemPageForm)
public:
    TContainerEditPlaylistItemPageForm(QWidget* owner, const TInstanceRef& instance);

    static std::string GetClassDescription();
    static int32_t GetPageOrder() { return 1; }
    // Containers; a region container has a page of its own.
    static bool SupportsItem(const TRef<IInterface>& item, const TRef<IInterface>& metadata);

    void FormCreate() override;
    void LoadItem() override;
    void ClearItem() override;

    TTextPlaylistTreeView* View() const { return m_view; }

private:
    TTextPlaylistTreeView* m_view = nullptr;
};

} // namespace kestrova
