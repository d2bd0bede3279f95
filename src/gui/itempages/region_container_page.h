#pragma once
// The "Region Content" page of the item properties dialog: a tab per region (region 1 first)
// above a playlist view of the chosen region's content, and the auto-fill method of the item.
// Edits in the view change the region's playlist directly.

#include "gui/itempages/base_edit_playlist_item_page_form.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QTabBar;

namespace kestrova {

class TTextPlaylistTreeView;

class TRegionContainerEditPlaylistItemPageForm : public TBaseEditPlaylistItemPageForm {
    KESTROVA_FORM(TRegionContainerEditPlaylistItemPageForm)
public:
    TRegionContainerEditPlaylistItemPageForm(QWidget* owner, const TInstanceRef& instance);

    static std::string GetClassDescription();
    static int32_t GetPageOrder() { return 1; }
    static bool SupportsItem(const TRef<IInterface>& item, const TRef<IInterface>& metadata);

    void FormCreate() override;
    void LoadItem() override;
    void SaveItem() override;
    void ClearItem() override;

    TTextPlaylistTreeView* View() const { return m_view; }

    QTabBar* tcRegionContainer = nullptr;
    QGroupBox* gbOptions = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cbAutoFillMethod = nullptr;

private:
    void tcRegionContainerChange();

    TTextPlaylistTreeView* m_view = nullptr;
};

} // namespace kestrova
