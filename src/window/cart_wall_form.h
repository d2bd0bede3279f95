#pragma once
// TCartWallForm: the cart wall on screen. One cart player panel per pad in a grid of equal
// columns and rows, a toolbar to load, save and clear cart sets and to switch the wall's PFL
// mode, and the favourite cart sets offered as a drop-down list, tabs or a column of buttons.
// It obeys the "CARTWALL ..." commands of the window (show, hide, next and previous set, load
// set) and tells the others when it is shown or hidden ("CARTWALL_SHOW", "CARTWALL_HIDE").
// The main window creates it as a window of its own or as a frame inside one of its panels.
// GUI thread only.

#include "gui/base_instance_form.h"
#include "gui/options/option_enums.h"
#include "playout/cart_wall_interface.h"

#include <QMargins>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QGridLayout;
class QToolBar;

namespace kestrova {

class TCartPlayerForm;
class TCartSetButtons;
class IRemoteController;

class TCartWallForm : public TBaseInstanceForm {
    KESTROVA_FORM(TCartWallForm)
public:
    static constexpr int kPanelWidth = 250;
    static constexpr int kDefaultSpacing = 2;

    // A new form, its create handler run. With ownWindow the form is a top-level window without
    // a parent (its own taskbar entry) that owner frees when it goes; otherwise it is a frame
    // without border inside owner (the main window may move it with EmbedIn).
    static TCartWallForm* Create(QWidget* owner, const TInstanceRef& instance,
                                 const TRef<ICartWallControl>& wall, bool ownWindow);
    TCartWallForm(QWidget* owner, const TInstanceRef& instance, const TRef<ICartWallControl>& wall,
                  bool ownWindow);
    ~TCartWallForm() override;

    void FormCreate() override;
    void HandleMessage(const TMessageRef& message) override;

    // Reads a cart set file into the wall. The reader's error goes to the caller, before any pad
    // changed; a file without a wall element changes nothing.
    virtual void LoadCartSet(const std::string& fileName);
    // Client width: a column of 250 pixels per pad, plus the favourite buttons when shown.
    void AdjustWidth();
    // Client height: the rows of panels with the spacing between them, plus the toolbar and the
    // favourite tabs when shown.
    void AdjustHeight();
    int AdjustedWidth() const;
    int AdjustedHeight() const;

    // The toolbar's work (what its buttons run).
    void LoadClick();
    void SaveClick();
    void ClearClick();
    void PFLClick(bool checked);

    // The favourite at index (-1: none) becomes the selected one in the drop-down, the tabs and
    // the buttons; a change of selection loads its file.
    void SelectFavorite(int index);
    // The selected favourite, -1 for none.
    int FavoriteIndex() const { return m_favoriteIndex; }
    // Full file names in display order, and the names shown for them.
    const std::vector<std::string>& Favorites() const { return m_favorites; }
    static std::string FavoriteCaption(const std::string& fileName);

    // Runs a command of the window's own; false when it is none (compared exactly).
    bool ExecuteCommand(const std::string& command);

    ICartWallControl& Wall() const { return *m_wall; }
    bool OwnWindow() const { return m_ownWindow; }
    TCartwallOptions Options() const { return m_options; }
    int Spacing() const { return m_spacing; }
    int PanelCount() const { return static_cast<int>(m_panels.size()); }
    TCartPlayerForm& Panel(int index) const { return *m_panels.at(static_cast<size_t>(index)); }
    // The margins the grid gives panel index: the spacing on every side that faces another panel.
    QMargins PanelMargins(int index) const;

    // The parts, for hosts and tests.
    QToolBar* Toolbar() const { return m_toolbar; }
    QWidget* TopBar() const { return m_topBar; }
    QAction* LoadAction() const { return m_loadAction; }
    QAction* SaveAction() const { return m_saveAction; }
    QAction* ClearAction() const { return m_clearAction; }
    QAction* PFLAction() const { return m_pflAction; }
    QComboBox* FavoritesDropDown() const { return m_dropDown; }
    TCartSetButtons* FavoritesTabs() const { return m_tabs; }
    TCartSetButtons* FavoritesButtons() const { return m_buttons; }
    QWidget* Grid() const { return m_grid; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The wall is no dialog: Esc neither closes its own window nor hides the frame.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateToolbar();
    void CreatePanels();
    void ReadFavorites();
    void CreateFavoriteControls();
    void ShowFavoriteSelection();
    void PostVisibility(const char* messageType);
    void RunGuarded(const char* where, const std::function<void()>& job, bool showError);

    TRef<ICartWallControl> m_wall;
    TRef<IRemoteController> m_remotes;
    bool m_ownWindow = false;
    TCartwallOptions m_options;
    int m_spacing = kDefaultSpacing;
    std::vector<std::string> m_favorites;
    int m_favoriteIndex = -1;
    std::vector<TCartPlayerForm*> m_panels; // children of their grid cells

    QWidget* m_topBar = nullptr;
    QToolBar* m_toolbar = nullptr;
    QAction* m_loadAction = nullptr;
    QAction* m_saveAction = nullptr;
    QAction* m_clearAction = nullptr;
    QAction* m_pflAction = nullptr;
    QComboBox* m_dropDown = nullptr;
    TCartSetButtons* m_tabs = nullptr;
    TCartSetButtons* m_buttons = nullptr;
    QWidget* m_grid = nullptr;
    QGridLayout* m_gridLayout = nullptr;
};

} // namespace kestrova
