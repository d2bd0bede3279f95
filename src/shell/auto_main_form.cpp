/*
 * Builds the window's panels and layouts and puts the main window's parts into them. FormCreate
 * makes the empty panels first, then runs the inherited creation, which places the parts through
 * the Place methods; those need the splitter, the grid and the column layouts to exist. The left
 * column is put in order only afterwards, when it is known which parts there are, and the right
 * column is hidden when it holds nothing. From then on FormResize and the player panels' layout
 * callbacks keep the playlist heights and the player row up to date.
 */
#include "shell/auto_main_form.h"

#include "gui/base_instance_form.h"
#include "shell/browser_host/base_browser_host.h"
#include "gui/options/option_enums.h"
#include "gui/toolwindows/base_tool_window_form.h"
#include "window/cart_wall_form.h"
#include "window/ordinary_player_form.h"
#include "window/playback_form.h"
#include "window/progress_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

QWidget* CreateAutoMainForm() { return RunFormCreate(new TAutoMainForm()); }

void TAutoMainForm::FormCreate() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlCentral"));
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    pnlMain = new QWidget(central);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    auto* mainLayout = new QVBoxLayout(pnlMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->addWidget(pnlMain);
    auto* body = new QWidget(central);
    auto* bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    centralLayout->addWidget(body, 1);

    pnlLeft = new QWidget(body);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    m_leftLayout = new QVBoxLayout(pnlLeft);
    m_leftLayout->setContentsMargins(0, 0, 0, 0);
    m_leftLayout->setSpacing(0);
    bodyLayout->addWidget(pnlLeft, 1);
    pnlRight = new QWidget(body);
    pnlRight->setObjectName(QStringLiteral("pnlRight"));
    pnlRight->setFixedWidth(kRightColumnWidth);
    m_rightLayout = new QVBoxLayout(pnlRight);
    m_rightLayout->setContentsMargins(0, 0, 0, 0);
    m_rightLayout->setSpacing(0);
    // This stretch keeps the tool windows at the top; PlaceBrowserHost removes it, since the host
    // fills the rest itself.
    m_rightLayout->addStretch(1);
    bodyLayout->addWidget(pnlRight);

    pnlPlaylists = new QWidget(pnlLeft);
    pnlPlaylists->setObjectName(QStringLiteral("pnlPlaylists"));
    auto* playlistsLayout = new QVBoxLayout(pnlPlaylists);
    playlistsLayout->setContentsMargins(0, 0, 0, 0);
    m_playlistSplitter = new QSplitter(Qt::Vertical, pnlPlaylists);
    m_playlistSplitter->setHandleWidth(kPlaylistSplitterHeight);
    m_playlistSplitter->setChildrenCollapsible(false);
    playlistsLayout->addWidget(m_playlistSplitter);
    gpPlayers = new QWidget(pnlLeft);
    gpPlayers->setObjectName(QStringLiteral("gpPlayers"));
    m_playerGrid = new QGridLayout(gpPlayers);
    m_playerGrid->setContentsMargins(0, 0, 0, 0);
    m_playerGrid->setSpacing(0);
    setCentralWidget(central);

    // 1. The inherited creation places the parts in the panels.
    TMainForm::FormCreate();
    mainLayout->addWidget(ToolBar());

    // 2. Each panel's layout change sizes the player row again.
    for (const auto& panels : PlayerPanels())
        for (TOrdinaryPlayerForm* panel : panels)
            panel->OnLayoutChange = [this](TBasePlayerForm&) { UpdatePlayerRow(); };
    // 3. Equal columns.
    for (int column = 0; column < m_playerColumns; ++column)
        m_playerGrid->setColumnStretch(column, 1);
    ArrangeLeftColumn();
    // The stretch counts as one item, so only a count above 1 shows that there is a tool window. A
    // host has replaced the stretch and alone gives a count of 1, hence the separate test.
    pnlRight->setVisible(BrowserHost() || m_rightLayout->count() > 1);
    UpdatePlayerRow();
}

void TAutoMainForm::ArrangeLeftColumn() {
    // From the top: playlists, players, status bar, progress strip, cart wall.
    const bool hasPlaylists = PlaylistCount() > 0;
    m_leftLayout->addWidget(pnlPlaylists, hasPlaylists ? 1 : 0);
    m_leftLayout->addWidget(gpPlayers);
    m_leftLayout->addWidget(m_statusBarWidget);
    if (m_progressPanel)
        m_leftLayout->addWidget(m_progressPanel);
    pnlPlaylists->setVisible(hasPlaylists);
    gpPlayers->setVisible(hasPlaylists);
    if (!m_cartWall || CartWallOwnWindow()) {
        // With no embedded wall and no playlists nothing else would take the spare height, so a
        // stretch pushes the rest to the top.
        if (!hasPlaylists)
            m_leftLayout->addStretch(1);
        return;
    }
    // 4, 5. Without playlists the wall fills the window or stands at the top.
    const bool stretch = !hasPlaylists && CartWallEmbeddedOptions().Contains(cweoStandaloneStretch);
    // With playlists the wall goes to the bottom at a fixed height. Without them it either takes
    // the spare height with factor 1 or moves to index 0, and the stretch added below then absorbs
    // what is left over.
    if (!hasPlaylists && !stretch)
        m_leftLayout->insertWidget(0, m_cartWall);
    else
        m_leftLayout->addWidget(m_cartWall, stretch ? 1 : 0);
    if (!hasPlaylists && !stretch)
        m_leftLayout->addStretch(1);
    m_cartWall->setVisible(CartWallEmbeddedOptions().Contains(cweoVisibleAtStartup));
    if (!stretch)
        m_cartWall->setFixedHeight(m_cartWall->AdjustedHeight());
}

void TAutoMainForm::PlacePlaylistWindow(int playlist) {
    TPlaybackForm* window = PlaylistWindow(playlist);
    window->EmbedIn(m_playlistSplitter);
    m_playlistSplitter->addWidget(window);
    // The window just added is the last one; equal factors make the playlists share extra height
    // alike.
    m_playlistSplitter->setStretchFactor(m_playlistSplitter->count() - 1, 1);
}

void TAutoMainForm::PlacePlayerPanel(int playlist, int player) {
    TOrdinaryPlayerForm* panel = PlayerPanel(playlist, player);
    panel->EmbedIn(gpPlayers);
    // The panels of all playlists share row 0, and the counter numbers the columns in the order of
    // the calls: two playlists with two players each fill columns 0 to 3. FormCreate later uses
    // the count to set the stretches.
    m_playerGrid->addWidget(panel, 0, m_playerColumns++);
}

void TAutoMainForm::PlaceCartWall() {
    // Only gives the wall its parent; ArrangeLeftColumn chooses its position.
    m_cartWall->EmbedIn(pnlLeft);
}

void TAutoMainForm::PlaceProgressPanel() {
    m_progressPanel->setParent(pnlLeft);
    m_progressPanel->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
}

void TAutoMainForm::PlaceBrowserHost() {
    // The host fills the column below the tool windows, which are placed above it.
    QWidget* host = BrowserHost();
    host->setParent(pnlRight);
    const int stretch = m_rightLayout->count() - 1;
    // The trailing item may be the stretch; takeAt hands it over, so it has to be deleted here.
    if (stretch >= 0 && m_rightLayout->itemAt(stretch)->spacerItem())
        delete m_rightLayout->takeAt(stretch);
    m_rightLayout->addWidget(host, 1);
}

void TAutoMainForm::PlaceToolWindow(TBaseToolWindowForm& form) {
    form.EmbedIn(pnlRight);
    form.setContentsMargins(0, 0, 0, 0);
    // Placed from the last to the first: each goes above the ones placed before it.
    auto* cell = new QWidget(pnlRight);
    auto* cellLayout = new QVBoxLayout(cell);
    cellLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    cellLayout->addWidget(&form);
    form.setFixedHeight(form.GetPreferredHeight());
    cell->setFixedHeight(form.GetPreferredHeight() + 2 * kMargin);
    m_rightLayout->insertWidget(0, cell);
}

void TAutoMainForm::FormResize() {
    TMainForm::FormResize();
    const int count = PlaylistCount();
    if (count > 1 && m_playlistSplitter) {
        const int total = pnlPlaylists->height();
        QList<int> sizes;
        int used = 0;
        for (int i = 0; i < count - 1; ++i) {
            // Each window but the last gets an equal share less the handle; the last takes the
            // rest, rounding included. At height 601 with three windows: 601 / 3 - 2 = 198 twice,
            // used = 400, last = 201, and with two handles of 2 the sum is 601.
            sizes.append(total / count - kPlaylistSplitterHeight);
            used += sizes.back() + kPlaylistSplitterHeight;
        }
        sizes.append(std::max(0, total - used));
        m_playlistSplitter->setSizes(sizes);
    }
    UpdatePlayerRow();
}

void TAutoMainForm::UpdatePlayerRow() {
    if (!gpPlayers)
        return;
    int height = 0;
    for (const auto& panels : PlayerPanels())
        for (TOrdinaryPlayerForm* panel : panels)
            height = std::max(height, CalcPlayerFormHeight(*panel));
    // Without a panel of positive height the row falls back to 100 pixels.
    gpPlayers->setFixedHeight(height > 0 ? height : 100);
}

} // namespace kestrova
