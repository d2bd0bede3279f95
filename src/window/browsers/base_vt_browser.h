#pragma once
// TBaseVTBrowserForm: a browser pane around one tree view. It gives the view the browser look of
// the skin once at creation (section "Browser": "BackgroundColor", the list colours, the font
// keys and "NodeHeight", by default the font's pixel height + 7) and carries out the list
// navigation commands on it. The subclass makes the view (CreateTree). GUI thread.

#include "window/browsers/base_browser.h"

class QTreeView;

namespace kestrova {

class TBaseVTBrowserForm : public TBaseBrowserForm {
    KESTROVA_FORM(TBaseVTBrowserForm)
public:
    using TBaseBrowserForm::TBaseBrowserForm;

    void FormCreate() override;
    // 0 FOCUS; 3 to 6 the arrow keys; 9 TOGGLE SELECT of the focused row; the rest nothing.
    void ExecuteNavigation(uint8_t command, const std::string& argument) override;

    QTreeView* Tree() const { return m_tree; }
    int NodeHeight() const { return m_nodeHeight; }

protected:
    // The view of the pane, parented to parent.
    virtual QTreeView* CreateTree(QWidget* parent) = 0;
    // Whether Enter on the current row hands the items over (a folder row opens instead).
    virtual bool InsertsOnEnter() { return true; }
    // Enter in the view hands the items over.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The skin's look applied to the view.
    void ApplyBrowserAppearance();

private:
    QTreeView* m_tree = nullptr;
    int m_nodeHeight = 0;
};

// The skin category the panes read their look from.
inline constexpr const char* kBrowserSkinCategory = "skin";

} // namespace kestrova
