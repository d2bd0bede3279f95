#pragma once
// TLayoutMainForm: the main window of the modes "layout" and "designer". Every part of the screen
// stands at the coordinates of its section in the configuration category "layout" ("Left",
// "Top", "Width", "Height"); a part without them cascades by 20 pixels from the top left, 200 x
// 100. Behind everything lies the skin's picture "MainWindow"/"Background" at its own size. In
// the mode "designer" every placed part is handed to the layout designer, a tool window beside
// this one, which asks to save a changed layout when the window closes. GUI thread only.

#include "shell/main_form.h"

#include <string>

class QLabel;

namespace kestrova {

class TLayoutDesignerForm;

class TLayoutMainForm : public TMainForm {
public:
    static constexpr int kCascadeStep = 20;
    static constexpr int kDefaultWidth = 200;
    static constexpr int kDefaultHeight = 100;

    TLayoutMainForm();
    ~TLayoutMainForm() override;

    // The toolbar comes out of the window's frame, the designer (in its mode) first, then the
    // creation of the main window, then the background picture.
    void FormCreate() override;

    // Places control by its section with the cascade defaults, counts it, and in the designer
    // mode with registerControl hands it to the designer.
    void PlaceControl(const std::string& section, QWidget& control, bool registerControl);

    // The first show's close query, then the designer's question about a changed layout.
    bool FormCloseQuery() override;

    bool DesignerMode() const { return m_designerMode; }
    TLayoutDesignerForm* Designer() const { return m_designer; }
    // The area the parts stand in (their parent); its top left is (0, 0) of the layout.
    QWidget* ClientArea() const { return m_client; }
    // The background picture, or null without one.
    QLabel* Background() const { return m_background; }
    int PlacementCount() const { return m_placementCounter; }

protected:
    void PlacePlaylistWindow(int playlist) override;
    void PlacePlayerPanel(int playlist, int player) override;
    void PlaceCartWall() override;
    void PlaceProgressPanel() override;
    void PlaceBrowserHost() override;
    void PlaceToolWindow(TBaseToolWindowForm& form) override;
    void FormShow() override;

private:
    void LoadBackground();

    QWidget* m_client = nullptr;
    QLabel* m_background = nullptr;
    TLayoutDesignerForm* m_designer = nullptr;
    bool m_designerMode = false;
    int m_placementCounter = 0;
};

// A new layout main window, created, in the mode the designer flag says.
QWidget* CreateLayoutMainForm();

} // namespace kestrova
