#pragma once
// TLiquidCartwallForm: the free-layout cart wall on screen. A tab per page of the free-layout
// cart wall module and, below, the tile panel on which the current page's tiles sit where their
// page units put them, scaled to the panel. The tab bar's context menu switches the handles of
// "Edit layout" on and off and adds, renames and deletes pages; in edit mode a tile's menu
// removes it. Playlists dragged from a view of the program add a tile where they are dropped.
// GUI thread only.

#include "core/contracts/liquid_cartwall.h"
#include "gui/base_instance_form.h"
#include "window/cartwall_item_info.h"

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMimeData;
class QTabBar;

namespace kestrova {

class TLiquidCartwallForm : public TBaseInstanceForm {
    KESTROVA_FORM(TLiquidCartwallForm)
public:
    // A new form, its create handler run; owner frees it.
    static TLiquidCartwallForm* Create(QWidget* owner, const TInstanceRef& instance);
    // Raises "Module not found" when the instance has no free-layout cart wall module.
    TLiquidCartwallForm(QWidget* owner, const TInstanceRef& instance);
    ~TLiquidCartwallForm() override;

    void FormCreate() override;
    void HandleMessage(const TMessageRef& message) override;

    // The tabs from the pages; the current page stays current while it exists, else the page
    // at the same tab position (clamped) becomes current. Then UpdateItems.
    void UpdatePages();
    // The tiles follow the current page's items: tiles of items that left go, items that came
    // get new tiles at their index, the others keep theirs. Then every tile is laid out.
    void UpdateItems();
    // Every tile placed again from its page units.
    void LayoutItems();
    // The page of the tab at index becomes current.
    void SelectTab(int index);

    bool EditMode() const { return m_editMode; }
    void SetEditMode(bool value);

    // The menus' work.
    void NewPageClick();
    void RenamePageClick();
    void DeletePageClick();
    void RemoveTile(const TRef<ILiquidCartwallItem>& item);

    // Drops: accepted with a current page and a playlist from a view of this program.
    bool AcceptsDrop(const QMimeData* data);
    // A tile for the first dropped item, its top left at pos; false when refused.
    bool DropAt(QPoint pos, const QMimeData* data);

    // The parts, for hosts and tests.
    const TRef<ILiquidCartwallModule>& Module() const { return m_module; }
    const TRef<ILiquidCartwallPage>& CurrentPage() const { return m_page; }
    QTabBar* Tabs() const { return m_tabs; }
    QWidget* ItemsPanel() const { return m_itemsPanel; }
    int ItemInfoCount() const { return static_cast<int>(m_infos.size()); }
    TCartwallItemInfo& ItemInfo(int index) const { return *m_infos.at(static_cast<size_t>(index)); }
    QMenu* PagesMenu() const { return m_pagesMenu; }
    QAction* EditLayoutAction() const { return m_editLayoutAction; }
    QAction* NewPageAction() const { return m_newPageAction; }
    QAction* RenamePageAction() const { return m_renamePageAction; }
    QAction* DeletePageAction() const { return m_deletePageAction; }
    // The scale the tiles are laid out with now.
    TLiquidCartwallScale Scale() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreatePagesMenu();
    void SetPage(const TRef<ILiquidCartwallPage>& page);
    std::unique_ptr<TCartwallItemInfo> NewItemInfo(const TRef<ILiquidCartwallItem>& item);
    void ShowTileMenu(const TRef<ILiquidCartwallItem>& item, QPoint globalPos);
    void RunGuarded(const char* where, const std::function<void()>& job, bool showError);

    TRef<ILiquidCartwallModule> m_module;
    TRef<ILiquidCartwallPage> m_page;
    std::vector<std::unique_ptr<TCartwallItemInfo>> m_infos; // in page order
    bool m_editMode = false;

    QTabBar* m_tabs = nullptr;      // tsPages
    QWidget* m_itemsPanel = nullptr; // pnlItems
    QMenu* m_pagesMenu = nullptr;
    QAction* m_editLayoutAction = nullptr;
    QAction* m_newPageAction = nullptr;
    QAction* m_renamePageAction = nullptr;
    QAction* m_deletePageAction = nullptr;
};

} // namespace kestrova
