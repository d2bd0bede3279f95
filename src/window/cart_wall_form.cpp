/*
 * Builds the cart wall window, a toolbar, the favourites and a grid with one TCartPlayerForm per
 * pad, and turns clicks and remote commands into calls on the wall control. FormCreate makes the
 * widgets and starts observing the wall and the remote controller only at its end. The drop-down,
 * tabs and buttons all show m_favorites in the same order, and their selection goes through
 * SelectFavorite, which loads the set. Handlers that can fail run inside RunGuarded, which logs
 * the error and shows it when the user caused it.
 */
#include "window/cart_wall_form.h"

#include "core/contracts/remote_controller.h"
#include "core/default_directory.h"
#include "core/find_files.h"
#include "core/message_dispatcher.h"
#include "core/message_queue.h"
#include "core/paths.h"
#include "gui/dialogs/playlist_dialogs.h"
#include "gui/gui_exception.h"
#include "gui/icons/png_store.h"
#include "gui/options/option_sets.h"
#include "gui/qt_colors.h"
#include "gui/qt_text.h"
#include "window/cart_player_form.h"
#include "window/cart_set_buttons.h"
#include "window/cart_set_file.h"
#include "window/window_errors.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QShowEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include <filesystem>

namespace kestrova {

namespace {

constexpr const char* kCartWallSection = "Cartwall";
constexpr const char* kCartWallFavoritesSection = "Cartwall Favorites";
constexpr int kCartWallMinButtonsWidth = 80;
constexpr int kCartWallMaxButtonsWidth = 200;

// Gives the disabled state a picture of its own; without one Qt would derive it from the normal
// picture.
QIcon CartWallToolbarIcon(const char* picture) {
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(GetImage(picture, -1, false, false)), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(GetImage(picture, 16, true, true)), QIcon::Disabled);
    return icon;
}

// The folder the chosen file lies in, remembered for the next dialog of its kind.
void RememberCartWallFolder(IConfiguration& config, TDefaultDirectory kind,
                            const std::string& file) {
    SetDefaultDirectory(config, kind, std::filesystem::path(file).parent_path().string());
}

} // namespace

// The constructor makes no child widgets, so the form is usable only after FormCreate, which runs
// here on the finished object.
TCartWallForm* TCartWallForm::Create(QWidget* owner, const TInstanceRef& instance,
                                     const TRef<ICartWallControl>& wall, bool ownWindow) {
    return RunFormCreate(new TCartWallForm(owner, instance, wall, ownWindow));
}

TCartWallForm::TCartWallForm(QWidget* owner, const TInstanceRef& instance,
                             const TRef<ICartWallControl>& wall, bool ownWindow)
    : TBaseInstanceForm(ownWindow ? nullptr : owner, instance), m_wall(wall),
      m_ownWindow(ownWindow) {
    // The rest of the form uses m_wall without testing it, so a missing wall has to stop here.
    if (!m_wall)
        throw Exception("TCartWallForm: no cart wall control");
    if (ownWindow) {
        // A window of its own has no parent, so its owner frees it explicitly.
        setWindowFlags(Qt::Window);
        // With the form as the connection's context, Qt drops the connection when the form is
        // freed first, so it is not deleted twice. Without an owner the caller has to free the
        // form.
        if (owner)
            connect(owner, &QObject::destroyed, this, [this] { delete this; });
    } else {
        EmbedIn(owner);
    }
    setWindowTitle(ToQString(_("Cartwall")));
}

TCartWallForm::~TCartWallForm() {
    // The queue may be gone by now. While it exists, it must stop sending messages to a form that
    // is being destroyed.
    if (TMessageQueue* queue = MessageQueue()) {
        queue->StopObserving(m_wall.get());
        if (m_remotes)
            queue->StopObserving(m_remotes.get());
    }
}

void TCartWallForm::FormCreate() {
    TBaseInstanceForm::FormCreate();
    TRef<IConfiguration> config = Instance()->GetConfig();
    m_options = ReadCartwallOptions(*config, "gui", kCartWallSection, kCartwallOptionsDefault);
    // Read before CreatePanels, which takes the cells' margins from it.
    m_spacing = config->ReadInteger("skin", kCartWallSection, "Spacing", kDefaultSpacing);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    CreateToolbar();
    layout->addWidget(m_topBar);
    m_tabs = new TCartSetButtons(this, Qt::Horizontal);
    layout->addWidget(m_tabs);
    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    layout->addLayout(body, 1);
    m_grid = new QWidget(this);
    body->addWidget(m_grid, 1);
    m_buttons = new TCartSetButtons(this, Qt::Vertical);
    body->addWidget(m_buttons);

    // The favourites must be read before their controls are filled, and CreateFavoriteControls
    // also needs the top bar, tabs and button column made above.
    CreatePanels();
    ReadFavorites();
    CreateFavoriteControls();
    // setChecked does not emit triggered, so showing the mode here does not set it on the wall
    // again.
    m_pflAction->setChecked(m_wall->GetPFLMode());

    // Observing starts last, so HandleMessage finds every widget it touches. The remote controller
    // is optional, and it is kept in m_remotes so the destructor can stop observing the same
    // object.
    MessageQueue()->Observe(m_wall.get());
    m_remotes = Instance()->GetRemoteController();
    if (m_remotes)
        MessageQueue()->Observe(m_remotes.get());
}

void TCartWallForm::CreateToolbar() {
    m_topBar = new QWidget(this);
    auto* row = new QHBoxLayout(m_topBar);
    row->setContentsMargins(0, 0, 0, 0);
    m_toolbar = new QToolBar(m_topBar);
    m_toolbar->setIconSize(QSize(16, 16));
    m_loadAction = m_toolbar->addAction(CartWallToolbarIcon("cartwall_open"),
                                        ToQString(_("Load cart set")));
    connect(m_loadAction, &QAction::triggered, this, [this] { LoadClick(); });
    m_saveAction = m_toolbar->addAction(CartWallToolbarIcon("cartwall_saveas"),
                                        ToQString(_("Save cart set")));
    connect(m_saveAction, &QAction::triggered, this, [this] { SaveClick(); });
    m_clearAction =
        m_toolbar->addAction(CartWallToolbarIcon("cartwall_close"), ToQString(_("Clear")));
    connect(m_clearAction, &QAction::triggered, this, [this] { ClearClick(); });
    m_toolbar->addSeparator();
    m_pflAction = m_toolbar->addAction(CartWallToolbarIcon("cartwall_audiomanager"),
                                       ToQString(_("PFL mode")));
    m_pflAction->setCheckable(true);
    connect(m_pflAction, &QAction::triggered, this, [this](bool checked) { PFLClick(checked); });
    row->addWidget(m_toolbar);
    m_dropDown = new QComboBox(m_topBar);
    m_dropDown->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated comes only from the user's choice, not from setCurrentIndex, so
    // ShowFavoriteSelection can set the box without selecting again.
    connect(m_dropDown, &QComboBox::activated, this, [this](int index) {
        RunGuarded("favourite", [this, index] { SelectFavorite(index); }, true);
    });
    row->addWidget(m_dropDown);
    row->addStretch(1);
    m_toolbar->setVisible(m_options.Contains(cwoToolbar));
}

void TCartWallForm::CreatePanels() {
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSpacing(0);
    // At least one column, because the pad's place is found by dividing by this number.
    const int columns = std::max(m_wall->GetPlayerCountX(), 1);
    const int rows = std::max(m_wall->GetPlayerCountY(), 1);
    // Equal shares: the same stretch and no minimum of their own beyond the panels'.
    for (int x = 0; x < columns; ++x) m_gridLayout->setColumnStretch(x, 1);
    for (int y = 0; y < rows; ++y) m_gridLayout->setRowStretch(y, 1);
    const int32_t count = m_wall->GetPlayerCount();
    for (int32_t i = 0; i < count; ++i) {
        // The cell carries the margins, so the panel itself keeps its own layout.
        auto* cell = new QWidget(m_grid);
        auto* cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(PanelMargins(i));
        // Passing the count gives each panel's trigger menus as many entries as the wall has pads.
        auto* panel = new TCartPlayerForm(cell, Instance(), m_wall->GetPlayer(i), count);
        panel->EmbedIn(cell);
        RunFormCreate(panel);
        panel->setMinimumSize(0, 0);
        cellLayout->addWidget(panel);
        // Fills row by row: with 5 columns, pad 7 goes to row 1, column 2.
        m_gridLayout->addWidget(cell, i / columns, i % columns);
        m_panels.push_back(panel);
    }
}

// Puts the spacing only on sides that face another row or column, so the grid's outer edge stays
// flush. In a grid of 3 columns and 2 rows, index 4 lies in column 1, row 1: left, top and right
// get m_spacing, the bottom gets 0.
QMargins TCartWallForm::PanelMargins(int index) const {
    const int columns = std::max(m_wall->GetPlayerCountX(), 1);
    const int rows = std::max(m_wall->GetPlayerCountY(), 1);
    const int column = index % columns;
    const int row = index / columns;
    return QMargins(column > 0 ? m_spacing : 0, row > 0 ? m_spacing : 0,
                    column < columns - 1 ? m_spacing : 0, row < rows - 1 ? m_spacing : 0);
}

// --- Favourites

std::string TCartWallForm::FavoriteCaption(const std::string& fileName) {
    return ExtractFileBaseName(fileName);
}

void TCartWallForm::ReadFavorites() {
    m_favorites.clear();
    TRef<IConfiguration> config = Instance()->GetConfig();
    // Reads Item0, Item1 and so on up to the first empty value, so a gap in the numbering hides
    // the entries after it.
    for (int i = 0;; ++i) {
        const std::string value =
            config->ReadString("gui", kCartWallFavoritesSection, Format("Item%d", i), "");
        if (value.empty())
            break;
        // With an error code, is_directory answers false instead of throwing, so a path that
        // cannot be reached stays in the list as a file.
        std::error_code error;
        if (std::filesystem::is_directory(value, error)) {
            // A folder stands for the cart sets found in it now; sets added later do not appear
            // until the favourites are read again.
            const std::string folder = std::filesystem::absolute(value, error).lexically_normal().string();
            for (const std::string& file :
                 FindFiles(IncludeTrailingPathDelimiter(folder) + "*.kvc", false))
                m_favorites.push_back(file);
        } else {
            m_favorites.push_back(value);
        }
    }
}

void TCartWallForm::CreateFavoriteControls() {
    // The names keep the order of m_favorites, so an index from any of the three controls is an
    // index into it.
    std::vector<std::string> names;
    for (const std::string& file : m_favorites) names.push_back(FavoriteCaption(file));
    for (const std::string& name : names) m_dropDown->addItem(ToQString(name));
    // Adding the first item to an empty combo box selects it, so the selection is taken back here.
    m_dropDown->setCurrentIndex(-1);
    m_tabs->SetNames(names);
    m_buttons->SetNames(names);
    auto select = [this](int index) {
        RunGuarded("favourite", [this, index] { SelectFavorite(index); }, true);
    };
    m_tabs->OnSelect = select;
    m_buttons->OnSelect = select;

    // The starting font for ReadFont: the application's family in at least 8 points. pointSize is
    // -1 for a font sized in pixels, which gives 8 here.
    TFontRecord font{FromQString(QApplication::font().family()),
                     std::max(QApplication::font().pointSize(), 8), 0, 0};
    Instance()->GetConfig()->ReadFont("skin", kCartWallSection, "Tab", font);
    m_tabs->SetCaptionFont(FontRecordToQFont(font));
    const bool any = !m_favorites.empty();
    m_dropDown->setVisible(any && m_options.Contains(cwoFavoritesDropDown));
    m_tabs->setVisible(any && m_options.Contains(cwoFavoritesTabs));
    m_buttons->setVisible(any && m_options.Contains(cwoFavoritesButtons));
    // The column follows its captions between the two limits: a hint of 60 gives 80, and 250 gives
    // 200.
    m_buttons->setFixedWidth(std::clamp(m_buttons->sizeHint().width(), kCartWallMinButtonsWidth,
                                        kCartWallMaxButtonsWidth));
    // The bar disappears when it would hold nothing. isHidden is asked because isVisible is false
    // for everything until the window itself is shown.
    m_topBar->setVisible(!m_toolbar->isHidden() || !m_dropDown->isHidden());
}

// An index out of range counts as -1, no favourite. A set is loaded only when the selection
// changes to a real favourite, so choosing the current one again keeps the pads as they are, and
// -1 only clears the marks.
void TCartWallForm::SelectFavorite(int index) {
    if (index < -1 || index >= static_cast<int>(m_favorites.size()))
        index = -1;
    const bool changed = index != m_favoriteIndex;
    m_favoriteIndex = index;
    // The marks are set before the load and stay if it throws. This call also corrects the control
    // that was clicked when nothing changed.
    ShowFavoriteSelection();
    if (changed && index >= 0)
        LoadCartSet(m_favorites[static_cast<size_t>(index)]);
}

// None of these calls reports back as a selection, so the three controls can follow each other
// without a loop.
void TCartWallForm::ShowFavoriteSelection() {
    m_dropDown->setCurrentIndex(m_favoriteIndex);
    m_tabs->SetCurrentIndex(m_favoriteIndex);
    m_buttons->SetCurrentIndex(m_favoriteIndex);
}

// --- Cart sets

void TCartWallForm::LoadCartSet(const std::string& fileName) {
    ::kestrova::LoadCartSet(*m_wall, fileName);
}

void TCartWallForm::LoadClick() {
    TRef<IConfiguration> config = Instance()->GetConfig();
    QFileDialog dialog(this, ToQString(_(kCartSetLoadTitle)));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(QtNameFilters(kCartSetFilter));
    dialog.setDirectory(ToQString(GetDefaultDirectory(*config, ddCartwallLoad, "")));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::string file = FromQString(dialog.selectedFiles().front());
    // Remembered before the load, so the next dialog starts in this folder even if the file cannot
    // be read.
    RememberCartWallFolder(*config, ddCartwallLoad, file);
    RunGuarded("load", [this, &file] {
        // The favourite is cleared only after the load succeeded; when it throws, the former one
        // stays marked.
        LoadCartSet(file);
        SelectFavorite(-1);
    }, true);
}

void TCartWallForm::SaveClick() {
    TRef<IConfiguration> config = Instance()->GetConfig();
    QFileDialog dialog(this, ToQString(_(kCartSetSaveTitle)));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(QtNameFilters(kCartSetFilter));
    // Skips the dot of ".kvc", giving the suffix "kvc" for a name typed without one.
    dialog.setDefaultSuffix(QString::fromLatin1(kCartSetExtension + 1));
    dialog.setDirectory(ToQString(GetDefaultDirectory(*config, ddCartwallSave, "")));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::string file = FromQString(dialog.selectedFiles().front());
    RememberCartWallFolder(*config, ddCartwallSave, file);
    // Leaves the selected favourite as it is, since saving does not change the pads.
    RunGuarded("save", [this, &file] { SaveCartSet(*m_wall, file); }, true);
}

void TCartWallForm::ClearClick() {
    RunGuarded("clear", [this] {
        // Clearing the selection afterwards also lets the same favourite be chosen again, which
        // then counts as a change and loads.
        m_wall->CloseAll();
        SelectFavorite(-1);
    }, true);
}

void TCartWallForm::PFLClick(bool checked) {
    RunGuarded("PFL", [this, checked] { m_wall->SetPFLMode(checked); }, true);
}

// --- Commands and messages

void TCartWallForm::HandleMessage(const TMessageRef& message) {
    // Errors from messages are only logged: nobody clicked here, so no error box is shown. A
    // change message copies the wall's PFL mode to the button, whoever switched it, and the first
    // data item of "EXECUTE" is the command text.
    TBaseInstanceForm::HandleMessage(message);
    const std::string type = message->GetMessageType();
    if (type == "CARTWALLCONTROL_CHANGE") {
        RunGuarded("change", [this] { m_pflAction->setChecked(m_wall->GetPFLMode()); }, false);
    } else if (type == "EXECUTE" && message->GetDataCount() > 0) {
        const std::string command = message->GetData(0).AsString();
        RunGuarded(command.c_str(), [this, &command] { ExecuteCommand(command); }, false);
    }
}

// Answers whether the command is one of the form's own, not whether it had an effect: with no
// favourites, "CARTWALL NEXT SET" does nothing and still returns true.
bool TCartWallForm::ExecuteCommand(const std::string& command) {
    const int count = static_cast<int>(m_favorites.size());
    if (command == "CARTWALL SHOW") {
        show();
    } else if (command == "CARTWALL HIDE") {
        hide();
    } else if (command == "CARTWALL SHOW/HIDE") {
        setVisible(isHidden());
    } else if (command == "CARTWALL NEXT SET") {
        // Wraps at the end and starts at the first set when none is selected: with 3 sets, -1 goes
        // to 0, 1 to 2 and 2 to 3 % 3 = 0.
        if (count > 0)
            SelectFavorite(m_favoriteIndex < 0 ? 0 : (m_favoriteIndex + 1) % count);
    } else if (command == "CARTWALL PREVIOUS SET") {
        // The other way round, no selection and the first set both lead to the last one: with 3
        // sets, -1 and 0 go to 2.
        if (count > 0)
            SelectFavorite(m_favoriteIndex <= 0 ? count - 1 : m_favoriteIndex - 1);
    } else if (command == "CARTWALL CLOSE ALL") {
        // The wall closes its pads itself on the same command.
        SelectFavorite(-1);
    } else {
        // Everything after "SET " is the file name, spaces included. The pattern is static, so it
        // is built once.
        static const QRegularExpression kLoadSet(QStringLiteral("^CARTWALL LOAD SET (.+)"));
        const QRegularExpressionMatch match = kLoadSet.match(ToQString(command));
        if (!match.hasMatch())
            return false;
        LoadCartSet(FromQString(match.captured(1)));
        SelectFavorite(-1);
    }
    return true;
}

void TCartWallForm::showEvent(QShowEvent* event) {
    TBaseInstanceForm::showEvent(event);
    // Spontaneous events come from the window system, for example when the window is minimised or
    // restored; only showing and hiding by the program is announced.
    if (!event->spontaneous())
        PostVisibility("CARTWALL_SHOW");
}

void TCartWallForm::hideEvent(QHideEvent* event) {
    TBaseInstanceForm::hideEvent(event);
    if (!event->spontaneous())
        PostVisibility("CARTWALL_HIDE");
}

void TCartWallForm::keyPressEvent(QKeyEvent* event) {
    // Escape is left to the parent widget and kept from the base's key handling.
    if (event->matches(QKeySequence::Cancel)) {
        event->ignore();
        return;
    }
    TBaseInstanceForm::keyPressEvent(event);
}

void TCartWallForm::PostVisibility(const char* messageType) {
    // Without a dispatcher nothing is announced.
    if (IMessageDispatcher* dispatcher = Instance()->GetMessageDispatcher())
        dispatcher->BroadcastMessage(NewMessage(messageType, 0));
}

// --- Size

int TCartWallForm::AdjustedWidth() const {
    int width = std::max(m_wall->GetPlayerCountX(), 1) * kPanelWidth;
    // The column has a fixed width from CreateFavoriteControls, so width() holds before the first
    // layout too.
    if (!m_buttons->isHidden())
        width += m_buttons->width();
    return width;
}

int TCartWallForm::AdjustedHeight() const {
    const int rows = std::max(m_wall->GetPlayerCountY(), 1);
    // The first panel's height stands for every row; a wall without pads counts 0.
    const int panelHeight = m_panels.empty() ? 0 : CalcPlayerFormHeight(*m_panels.front());
    int height = rows * panelHeight + (rows - 1) * m_spacing;
    // The bar's size hint is used because its real height is settled only by the layout, while the
    // tabs have the fixed height set by SetCaptionFont.
    if (!m_topBar->isHidden())
        height += m_topBar->sizeHint().height();
    if (!m_tabs->isHidden())
        height += m_tabs->height();
    return height;
}

void TCartWallForm::AdjustWidth() { resize(AdjustedWidth(), height()); }

void TCartWallForm::AdjustHeight() { resize(width(), AdjustedHeight()); }

// Keeps exceptions from leaving Qt slots and message handlers, which must not let them through.
// The job runs at once, so callers may capture their local variables by reference.
void TCartWallForm::RunGuarded(const char* where, const std::function<void()>& job,
                               bool showError) {
    try {
        job();
    } catch (...) {
        LogWindowHandlerError(Instance(), "Cart wall", where);
        if (showError)
            HandleGuiException();
    }
}

} // namespace kestrova
