/*
 * Builds the window whose parts stand at configured coordinates in one client area, and reads that
 * configuration as the parts are shown. FormCreate makes the client area first, because the
 * inherited creation calls the Place overrides and these embed the parts in it. Apart from the
 * progress strip, which gets its coordinates at once, the parts are only embedded at that stage.
 * FormShow then runs PlaceControl over them, before the inherited FormShow opens a desktop and
 * starts the instance. PlaceControl shares one counter across both stages, so the order of the
 * calls decides where parts without coordinates land.
 */
#include "shell/layout_main_form.h"

#include "core/contracts/configuration.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/layout_skin_module.h"
#include "core/translate.h"
#include "gui/base_instance_form.h"
#include "gui/message_dialog.h"
#include "gui/qt_text.h"
#include "gui/toolwindows/base_tool_window_form.h"
#include "gui/toolwindows/tool_window_wrapper.h"
#include "shell/browser_host/base_browser_host.h"
#include "shell/layout_designer_form.h"
#include "shell/main_window_classes.h"
#include "window/cart_wall_form.h"
#include "window/ordinary_player_form.h"
#include "window/playback_form.h"
#include "window/progress_panel.h"

#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QStatusBar>
#include <QToolBar>

namespace kestrova {

namespace {

// A placed part takes exactly the size of its section: its own size rules give way.
void LayoutReleaseSizeRules(QWidget& control) {
    // A layout with another constraint would write its own minimum or fixed size back to the
    // widget, so it is switched off before the limits below are lifted.
    if (QLayout* layout = control.layout())
        layout->setSizeConstraint(QLayout::SetNoConstraint);
    control.setMinimumSize(0, 0);
    control.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

} // namespace

QWidget* CreateLayoutMainForm() { return RunFormCreate(new TLayoutMainForm()); }

TLayoutMainForm::TLayoutMainForm() = default;

// This body runs before the base destructor, which deletes the playlist windows, player panels and
// cart wall. The exchange empties the member first, so Designer() already answers null while the
// designer is being destroyed.
TLayoutMainForm::~TLayoutMainForm() {
    // The designer goes before the parts it watches.
    delete std::exchange(m_designer, nullptr);
}

void TLayoutMainForm::FormCreate() {
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("pnlClient"));
    m_client->setAutoFillBackground(true);
    setCentralWidget(m_client);

    // 2. The designer exists before the first part is placed.
    m_designerMode = GetDesignerFlag();
    // The inherited creation below already reaches PlaceControl through PlaceProgressPanel; a
    // designer made after it would miss the progress strip.
    if (m_designerMode) {
        m_designer = new TLayoutDesignerForm(this, Instance(), *this);
        m_designer->show();
    }
    // 3. The inherited creation.
    TMainForm::FormCreate();
    // 1. The toolbar stands among the parts, placed as one of them at the first show.
    QToolBar* toolBar = ToolBar();
    toolBar->setParent(m_client);
    // The status bar goes into the window's frame, outside the client area, so it has no section
    // and takes no cascade step.
    if (auto* bar = qobject_cast<QStatusBar*>(m_statusBarWidget))
        setStatusBar(bar);
    // 4. The skin's picture.
    LoadBackground();
}

void TLayoutMainForm::LoadBackground() {
    const std::string file = Instance()->GetConfig()->ReadString(ccSkin, "MainWindow", "Background", "");
    // Without a configured file m_background stays null, which FormShow tests for.
    if (file.empty())
        return;
    QImageReader reader(ToQString(file));
    const QImage picture = reader.read();
    // An unreadable picture costs a message only; the window is still created, without a
    // background.
    if (picture.isNull()) {
        MessageDlgEx(Format(_("Error loading skin: %s"), FromQString(reader.errorString()) + " (" + file + ")"),
                     mtError, _("Error"), {_("OK")}, 0, 0);
        return;
    }
    m_background = new QLabel(m_client);
    m_background->setObjectName(QStringLiteral("imgBackground"));
    m_background->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_background->setPixmap(QPixmap::fromImage(picture));
    m_background->setGeometry(0, 0, picture.width(), picture.height());
    m_background->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The label is the newest child and would lie on top of the parts embedded before it. Together
    // with the mouse attribute above this keeps the parts visible and clickable.
    m_background->lower();
    m_background->show();
}

void TLayoutMainForm::PlaceControl(const std::string& section, QWidget& control, bool registerControl) {
    IConfiguration& config = *Instance()->GetConfig();
    // Left and Top share the fallback: with three parts placed before, both are 20 * 3 = 60. Parts
    // with their own coordinates count as well, so a new part early in the order shifts the
    // cascade of the later ones.
    const int fallback = kCascadeStep * m_placementCounter;
    const int left = config.ReadInteger(ccLayout, section, "Left", fallback);
    const int top = config.ReadInteger(ccLayout, section, "Top", fallback);
    const int width = config.ReadInteger(ccLayout, section, "Width", kDefaultWidth);
    const int height = config.ReadInteger(ccLayout, section, "Height", kDefaultHeight);
    // Must come before setGeometry, since Qt cuts a geometry to the widget's minimum and maximum
    // size.
    LayoutReleaseSizeRules(control);
    control.setGeometry(left, top, width, height);
    ++m_placementCounter;
    if (m_designerMode && registerControl && m_designer)
        m_designer->AddControl(section, control);
}

void TLayoutMainForm::PlacePlaylistWindow(int playlist) { PlaylistWindow(playlist)->EmbedIn(m_client); }

void TLayoutMainForm::PlacePlayerPanel(int playlist, int player) {
    PlayerPanel(playlist, player)->EmbedIn(m_client);
}

void TLayoutMainForm::PlaceCartWall() { m_cartWall->EmbedIn(m_client); }

void TLayoutMainForm::PlaceProgressPanel() {
    m_progressPanel->setParent(m_client);
    PlaceControl("ProgressBar", *m_progressPanel, true);
}

void TLayoutMainForm::PlaceBrowserHost() { BrowserHost()->setParent(m_client); }

void TLayoutMainForm::PlaceToolWindow(TBaseToolWindowForm& form) {
    form.EmbedIn(m_client);
    form.show();
}

void TLayoutMainForm::FormShow() {
    if (TBaseBrowserHostForm* host = BrowserHost()) {
        host->show();
        PlaceControl("Browser", *host, true);
    }
    PlaceControl("Toolbar", *ToolBar(), true);
    TToolWindowList& tools = ToolWindows();
    for (int32_t i = 0; i < tools.GetCount(); ++i) {
        TRef<IToolWindowWrapper> wrapper(dynamic_cast<IToolWindowWrapper*>(tools.GetListItem(i).get()));
        if (!wrapper || !wrapper->GetEnabled() || !wrapper->GetToolWindow())
            continue;
        TBaseToolWindowForm& form = *wrapper->GetToolWindow();
        // The tag is the index in the tool window list, given in CreateToolWindows, and skipped
        // windows keep theirs. With windows 0 and 2 enabled the sections are ScreenObject0 and
        // ScreenObject2.
        PlaceControl(Format("ScreenObject%d", form.property("Tag").toInt()), form, true);
    }
    for (int i = 0; i < PlaylistCount(); ++i) {
        PlaylistWindow(i)->show();
        PlaceControl("Playlist" + std::to_string(i), *PlaylistWindow(i), true);
        for (size_t j = 0; j < PlayerPanels()[i].size(); ++j)
            PlaceControl(Format("Player%d_%d", i, static_cast<int>(j)), *PlayerPanel(i, static_cast<int>(j)),
                         true);
    }
    if (m_cartWall && !m_cartWallOwnWindow) {
        m_cartWall->show();
        PlaceControl("Cartwall", *m_cartWall, true);
        // The wall was shown above only to be placed; the option now decides whether it stays
        // visible.
        m_cartWall->setVisible(m_cartWallEmbeddedOptions.Contains(cweoVisibleAtStartup));
    }
    TMainForm::FormShow();
    // The inherited FormShow positions a wall with its own window, so the layout's section has to
    // be applied after it to win. It is not registered with the designer, as it doesn't stand in
    // the client area.
    if (m_cartWall && m_cartWallOwnWindow)
        PlaceControl("Cartwall", *m_cartWall, false);
    if (m_background)
        m_background->lower();
    // Handles come last, above the parts that were shown and restacked before.
    if (m_designer)
        m_designer->RaiseHandles();
}

// The inherited questions come first, and a refusal there ends the matter before the layout is
// mentioned. Outside the designer mode, or when closing without questions, nothing more is asked.
bool TLayoutMainForm::FormCloseQuery() {
    if (!TMainForm::FormCloseQuery())
        return false;
    if (ClosingWithoutQuestions() || !m_designerMode || !m_designer)
        return true;
    return m_designer->QuerySaveLayout();
}

} // namespace kestrova
