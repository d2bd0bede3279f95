/*
 * Edits the station's playlists and players in memory and writes them when Save is pressed.
 * FormCreate reads the records into m_playlists and builds the page tree; selecting a node runs
 * tvMenuChange, which sets m_playlist and m_player and fills the one playlist or player page from
 * that record. Edits are copied back into the same record, and m_loading blocks this way back
 * while a page is being filled. Changed counts rebuild the tree nodes and the audio device nodes.
 * Registered pages are created through the factory and saved after the records.
 */
#include "shell/config/config_form.h"

#include "core/contracts/audio_device.h"
#include "core/contracts/audio_device_config.h"
#include "core/contracts/client_list.h"
#include "core/contracts/log_entry.h"
#include "core/contracts/logger.h"
#include "core/enum_config.h"
#include "core/interface_cast.h"
#include "core/paths.h"
#include "core/strings_adapter.h"
#include "gui/config/base_config_page_form.h"
#include "gui/config/password_check.h"
#include "gui/message_dialog.h"
#include "gui/options/option_sets.h"
#include "gui/options/option_values.h"
#include "gui/progress_form.h"
#include "gui/qt_colors.h"
#include "gui/qt_text.h"
#include "gui/widgets/item_fillers.h"
#include "shell/config/config_check_lists.h"
#include "shell/config/config_upgrade.h"
#include "shell/config/page_tree.h"
#include "shell/main_window_classes.h"
#include "shell/system_log_viewer.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace kestrova {

namespace {

// Passed to the readers as the default when a playlist or player is loaded. These sets say what is
// switched on at first, whereas the "Shown" sets below say which members have a row.
constexpr TPlaybackControlOptions kConfigPlaybackControlDefault{
    plcoAllowAutomation, plcoCleanUpHistory, plcoCleanUpHistoryTop, plcoAutoSaveEvents,
    plcoUseRecycleBin,   plcoHandleFixedTime, plcoFixedTimeWaitHard};
constexpr TPlayerControlOptions kConfigPlayerControlDefault{
    poAutoLoad,         poAutoUnloadSTOP,  poAutoUnloadEOF, poAutoStopOnEOF,
    poAutoReleasePause, poUseInAutomation, poHistoryOnClose, poLogging,
    poIndependentPFLEndMon};
// What the playlist and player pages show, and so the only members they write.
constexpr TProgressBarOptions kConfigProgressBarShown{pboEnabled, pboRamp, pboSplit,
                                                      pboNearestRamp};
// poDragging gets no row, but the record still carries it: PlayerControlsChanged hands the old
// value to GetConfigCheckList, which keeps members outside this set.
constexpr TPlayerOptions kConfigPlayerOptionsShown =
    AllEnumValues<TPlayerOption>() - TPlayerOptions{poDragging};
// The default buttons double as the list of rows, so a button outside the default set cannot be
// switched on here, and changing the default also changes what the page offers.
constexpr TPlayerButtons kConfigPlayerButtonsShown = kPlayerButtonsDefault;
constexpr TWaveformOptions kConfigWaveformShown =
    AllEnumValues<TWaveformOption>() - TWaveformOptions{woCueDataTest, woTitles};
// Counts from 0 up to and including pcClose, so the order of TPlayerCommand decides what the box
// offers. A command inserted before pcClose appears without a change here, one added after it does
// not.
constexpr int kConfigClickCommandCount = pcClose + 1; // NEXT and PREVIOUS are not offered

// The position is the link between four arrays: these keys, the defaults below, BacktimingPrefixes
// in the record and the edit fields with their captions. Reordering one of them alone would store
// a prefix under the wrong key.
const std::array<const char*, 4> kConfigBacktimingKeys = {
    "BacktimingPrefixFixed", "BacktimingPrefixFixedSoft", "BacktimingPrefixAbsolute",
    "BacktimingPrefixRelative"};
const std::array<const char*, 4> kConfigBacktimingDefaults = {"= ", "~ ", "", "+ "};
// In the order of TimeFormats and the cbPlaylistTimeFormat boxes. ReadConfigPlaylist also relies
// on the positions for its fallbacks: entry 2 falls back on 1, entry 3 on 0.
const std::array<const char*, 4> kConfigPlaylistTimeKeys = {
    "TimeFormatDuration", "TimeFormatRamp", "TimeFormatRampOverlay",
    "TimeFormatEOFWarningOverlay"};
const std::array<const char*, 3> kConfigPlayerTimeKeys = {"TimeFormatRemain", "TimeFormatElapsed",
                                                          "TimeFormatRamp"};

// Section names count from 0, captions from 1: the playlist shown as "Playlist 1" is stored in
// "Playlist0", and its second player in "Player0_1".
std::string ConfigPlaylistSection(int playlist) { return Format("Playlist%d", playlist); }
std::string ConfigPlayerSection(int playlist, int player) {
    return Format("Player%d_%d", playlist, player);
}

// Being editable, the box takes formats the user types, and setCurrentText can show a stored
// format that is not among the listed ones. In a fixed list such a text would be ignored.
QComboBox* NewConfigTimeFormatBox(QWidget* parent, const QString& name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    TRef<IStrings> formats = TStringsAdapter::Create();
    FillTimeFormatList(*formats);
    for (int32_t i = 0; i < formats->GetCount(); ++i)
        box->addItem(ToQString(formats->GetItem(i)));
    return box;
}

// A time format box per caption, named prefix + its index, each change running changed.
template <size_t N>
void AddConfigTimeFormatRows(QFormLayout& form, QWidget* parent, const char* prefix,
                             const std::array<std::string, N>& captions,
                             std::array<QComboBox*, N>& boxes, const std::function<void()>& changed) {
    for (size_t i = 0; i < N; ++i) {
        boxes[i] = NewConfigTimeFormatBox(parent, QString(prefix) + QString::number(i));
        form.addRow(ToQString(captions[i]), boxes[i]);
        // Connected only once the box has its entries, because the first entry added to an empty
        // box already changes its text. At that time the handlers would reach for widgets that do
        // not exist yet. The callback is copied into the lambda, since the callers pass a
        // temporary.
        QObject::connect(boxes[i], &QComboBox::currentTextChanged, boxes[i],
                         [changed] { changed(); });
    }
}

// A page in a scroll area, so the long check lists fit small screens; the caller fills the
// layout of the content.
QGridLayout* NewConfigScrollPage(QStackedWidget& stack, const char* name, QWidget*& content) {
    auto* scroll = new QScrollArea(&stack);
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Has no parent at first; setWidget below hands it over to the scroll area, which then owns
    // it.
    content = new QWidget();
    // The layout first: a widget set without one stays hidden.
    auto* layout = new QGridLayout(content);
    scroll->setWidget(content);
    stack.addWidget(scroll);
    return layout;
}

} // namespace

// Reads one playlist with its players. Every value has a default, so a playlist that was never
// stored still gives a usable record.
TConfigPlaylistRecord ReadConfigPlaylist(IConfiguration& config, int playlist) {
    TConfigPlaylistRecord r;
    const std::string section = ConfigPlaylistSection(playlist);
    r.PlayerCount = config.ReadInteger(ccMain, section, "PlayerCount", 2);
    r.Options = ReadPlaybackControlOptions(config, ccMain, section, kConfigPlaybackControlDefault);
    r.GUIOptions = ReadPlaylistGUIOptions(config, ccGUI, section, kPlaylistGUIOptionsDefault);
    r.ControlBarOptions = ReadControlBarOptions(config, ccGUI, Format("ControlBar%d", playlist),
                                                kControlBarOptionsDefault);
    r.ProgressBarOptions =
        ReadProgressBarOptions(config, ccGUI, section, "ProgressBar", kProgressBarOptionsDefault);
    r.MaxHistoryCount = config.ReadInteger(ccMain, section, "MaxHistoryCount", 0);
    for (size_t i = 0; i < r.BacktimingPrefixes.size(); ++i)
        r.BacktimingPrefixes[i] = config.ReadStringSafe(ccGUI, section, kConfigBacktimingKeys[i],
                                                        kConfigBacktimingDefaults[i]);
    r.TimeFormats[0] = config.ReadStringSafe(ccGUI, section, kConfigPlaylistTimeKeys[0], "hh:n!n:ss");
    r.TimeFormats[1] = config.ReadStringSafe(ccGUI, section, kConfigPlaylistTimeKeys[1], "hh:nn:s!s");
    // The overlay formats fall back on formats read just before, so the order of these four lines
    // matters. With a stored ramp format "nn:ss" and no overlay entry, the ramp overlay also
    // becomes "nn:ss".
    r.TimeFormats[2] = config.ReadStringSafe(ccGUI, section, kConfigPlaylistTimeKeys[2], r.TimeFormats[1]);
    r.TimeFormats[3] = config.ReadStringSafe(ccGUI, section, kConfigPlaylistTimeKeys[3], r.TimeFormats[0]);
    // Goes through all possible players and not just PlayerCount of them, so that raising the
    // number of players on the page brings up their stored settings.
    for (int j = 0; j < kConfigMaxPlayers; ++j) {
        TConfigPlayerRecord& p = r.Players[j];
        const std::string ps = ConfigPlayerSection(playlist, j);
        // The default name is a letter counted from the index: "A" for player 0, "C" for player 2.
        p.Name = config.ReadString(ccMain, ps, "Name", std::string(1, static_cast<char>('A' + j)));
        p.Color = config.ReadInteger(ccMain, ps, "Color", 255);
        p.EOFWarning = config.ReadInteger(ccMain, ps, "EOFWarning", 10);
        p.Options = ReadPlayerOptions(config, ccGUI, ps, kPlayerOptionsDefault);
        p.ControlOptions = ReadPlayerControlOptions(config, ccMain, ps, kConfigPlayerControlDefault);
        p.Buttons = ReadPlayerButtons(config, ccGUI, ps, kPlayerButtonsDefault);
        p.ProgressBarOptions =
            ReadProgressBarOptions(config, ccGUI, ps, "ProgressBar", kProgressBarOptionsDefault);
        p.WaveformOptions =
            ReadWaveformOptions(config, ccGUI, ps, "Waveform", kPlayerWaveformOptionsDefault);
        p.PeakmeterOptions =
            ReadPeakmeterOptions(config, ccGUI, ps, "Peakmeter", kPeakmeterOptionsDefault);
        p.ClickCommand = ReadPlayerCommand(config, ccGUI, ps, "ClickCommand", pcNone);
        p.DisplayMode = ReadPlayerDisplayMode(config, ccGUI, ps, dmRemain, "DisplayMode");
        p.TimeFormatRemain = config.ReadString(ccGUI, ps, kConfigPlayerTimeKeys[0], "hh:n!n:ss");
        p.TimeFormatElapsed = config.ReadString(ccGUI, ps, kConfigPlayerTimeKeys[1], "hh:n!n:ss");
        p.TimeFormatRamp = config.ReadString(ccGUI, ps, kConfigPlayerTimeKeys[2], "hh:nn:s!s");
        p.AutoLoadItemTypes = ReadPlaylistItemTypes(config, ccMain, ps, "AutoLoadItemTypes",
                                                    AllEnumValues<TPlaylistItemType>());
    }
    return r;
}

// Stores one record under the sections and keys that ReadConfigPlaylist uses. The two must be
// changed together, including the choice between ccMain and ccGUI for each value.
void WriteConfigPlaylist(IConfiguration& config, int playlist, const TConfigPlaylistRecord& r) {
    const std::string section = ConfigPlaylistSection(playlist);
    config.WriteInteger(ccMain, section, "PlayerCount", r.PlayerCount);
    WritePlaybackControlOptions(config, ccMain, section, r.Options);
    WritePlaylistGUIOptions(config, ccGUI, section, r.GUIOptions);
    WriteControlBarOptions(config, ccGUI, Format("ControlBar%d", playlist), r.ControlBarOptions);
    WriteProgressBarOptions(config, ccGUI, section, "ProgressBar", kConfigProgressBarShown,
                            r.ProgressBarOptions);
    config.WriteInteger(ccMain, section, "MaxHistoryCount", r.MaxHistoryCount);
    for (size_t i = 0; i < r.BacktimingPrefixes.size(); ++i)
        config.WriteString(ccGUI, section, kConfigBacktimingKeys[i], r.BacktimingPrefixes[i]);
    for (size_t i = 0; i < r.TimeFormats.size(); ++i)
        config.WriteString(ccGUI, section, kConfigPlaylistTimeKeys[i], r.TimeFormats[i]);
    // Players beyond the count are not written and their stored sections stay untouched: going
    // from 4 players to 2 writes players 0 and 1 and leaves 2 and 3 for a later increase. The
    // second condition keeps the index inside the array, since the count is not limited when it is
    // read.
    for (int j = 0; j < r.PlayerCount && j < kConfigMaxPlayers; ++j) {
        const TConfigPlayerRecord& p = r.Players[j];
        const std::string ps = ConfigPlayerSection(playlist, j);
        config.WriteString(ccMain, ps, "Name", p.Name);
        config.WriteInteger(ccMain, ps, "Color", p.Color);
        config.WriteInteger(ccMain, ps, "EOFWarning", p.EOFWarning);
        WritePlayerOptions(config, ccGUI, ps, kConfigPlayerOptionsShown, p.Options);
        WritePlayerControlOptions(config, ccMain, ps, p.ControlOptions);
        WritePlayerButtons(config, ccGUI, ps, kConfigPlayerButtonsShown, p.Buttons);
        WriteProgressBarOptions(config, ccGUI, ps, "ProgressBar", kConfigProgressBarShown,
                                p.ProgressBarOptions);
        WriteWaveformOptions(config, ccGUI, ps, "Waveform", kConfigWaveformShown,
                             p.WaveformOptions);
        WritePeakmeterOptions(config, ccGUI, ps, "Peakmeter", AllEnumValues<TPeakmeterOption>(),
                              p.PeakmeterOptions);
        WritePlayerCommand(config, ccGUI, ps, "ClickCommand", p.ClickCommand);
        WritePlayerDisplayMode(config, ccGUI, ps, "DisplayMode", p.DisplayMode);
        config.WriteString(ccGUI, ps, kConfigPlayerTimeKeys[0], p.TimeFormatRemain);
        config.WriteString(ccGUI, ps, kConfigPlayerTimeKeys[1], p.TimeFormatElapsed);
        config.WriteString(ccGUI, ps, kConfigPlayerTimeKeys[2], p.TimeFormatRamp);
        WritePlaylistItemTypes(config, ccMain, ps, "AutoLoadItemTypes", p.AutoLoadItemTypes,
                               AllEnumValues<TPlaylistItemType>());
    }
}

// Builds the widgets and connections only. Configuration values come in with FormCreate, which has
// to run afterwards.
TConfigForm::TConfigForm(QWidget* owner, const TInstanceRef& instance)
    : TBaseInstanceForm(owner, instance) {
    setObjectName("ConfigForm");
    setWindowFlags(Qt::Window);
    setWindowTitle(ToQString(_("Kestrova Configuration")));
    resize(820, 600);
    auto* layout = new QVBoxLayout(this);
    auto* splitter = new QSplitter(this);
    tvMenu = new QTreeWidget(splitter);
    tvMenu->setObjectName("tvMenu");
    tvMenu->setHeaderHidden(true);
    tvMenu->setColumnCount(1);
    tvMenu->setMinimumWidth(180);
    pcConfig = new QStackedWidget(splitter);
    pcConfig->setObjectName("pcConfig");
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    btnSave = new QPushButton(ToQString(_("Save")), this);
    btnSave->setObjectName("btnSave");
    btnCancel = new QPushButton(ToQString(_("Cancel")), this);
    btnCancel->setObjectName("btnCancel");
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

    // Each of these calls adds one page to pcConfig, so their order fixes the stack indexes 0 to
    // 4. tvMenuChange uses the page number of a node as such an index, so the page constants must
    // follow this order. Registered pages are appended later, from 5 on.
    BuildWelcomePage();
    BuildPlaylistsPage();
    BuildPlaylistPage();
    BuildPlayerPage();
    BuildUpgradePage();
}

// Counterpart of the Add in FormCreate, with the same IEngineInfo pointer. An entry left in the
// list would refer to a form that no longer exists.
TConfigForm::~TConfigForm() {
    if (TRef<IClientList> clients = Instance()->GetClients())
        clients->Remove(TRef<IInterface>(static_cast<IEngineInfo*>(this)));
}

void TConfigForm::BuildWelcomePage() {
    auto* page = new QWidget(pcConfig);
    page->setObjectName("tsWelcome");
    auto* layout = new QVBoxLayout(page);
    auto* title = new QLabel(ToQString(_("Welcome")), page);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    auto* text = new QLabel(
        ToQString(_("Three steps set up a station:\n\n"
                    "1. On \"Playlists\", set the number of playlists and the number of players "
                    "of each playlist.\n"
                    "2. On \"Audio Devices\", choose the sound card output of each player.\n"
                    "3. Press Save.\n\n"
                    "Every other page can wait until you need it.")),
        page);
    text->setObjectName("lblWelcome");
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* row = new QHBoxLayout();
    btnWelcomePlaylists = new QPushButton(ToQString(_("Playlists")), page);
    btnWelcomePlaylists->setObjectName("btnWelcomePlaylists");
    btnWelcomeAudioDevices = new QPushButton(ToQString(_("Audio Devices")), page);
    btnWelcomeAudioDevices->setObjectName("btnWelcomeAudioDevices");
    row->addWidget(btnWelcomePlaylists);
    row->addWidget(btnWelcomeAudioDevices);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    pcConfig->addWidget(page);
    // Selects the tree node instead of switching the stack directly, so that tvMenuChange runs and
    // tree, page and m_shownNode stay in step.
    connect(btnWelcomePlaylists, &QPushButton::clicked, this,
            [this] { tvMenu->setCurrentItem(FindPageNode(*tvMenu, kPlaylistsPage)); });
    // The audio devices page is a registered one without a fixed page number, so it is looked up
    // by its translated path. If no such node exists, SelectPagePath answers false and the click
    // has no effect.
    connect(btnWelcomeAudioDevices, &QPushButton::clicked, this,
            [this] { SelectPagePath(_("Audio Devices")); });
}

void TConfigForm::BuildPlaylistsPage() {
    auto* page = new QWidget(pcConfig);
    page->setObjectName("tsPlaylists");
    auto* layout = new QFormLayout(page);
    udPlaylistCount = new QSpinBox(page);
    udPlaylistCount->setObjectName("udPlaylistCount");
    udPlaylistCount->setRange(0, kConfigMaxPlaylists);
    layout->addRow(ToQString(_("Number of playlists:")), udPlaylistCount);
    pcConfig->addWidget(page);
    connect(udPlaylistCount, &QSpinBox::valueChanged, this,
            [this](int value) { udPlaylistCountClick(value); });
}

void TConfigForm::BuildPlaylistPage() {
    QWidget* content = nullptr;
    QGridLayout* layout = NewConfigScrollPage(*pcConfig, "tsPlaylist", content);
    lblPlaylistCaption = new QLabel(content);
    lblPlaylistCaption->setObjectName("lblPlaylistCaption");
    layout->addWidget(lblPlaylistCaption, 0, 0, 1, 2);
    auto* form = new QFormLayout();
    udPlayerCount = new QSpinBox(content);
    udPlayerCount->setObjectName("udPlayerCount");
    udPlayerCount->setRange(0, kConfigMaxPlayers);
    form->addRow(ToQString(_("Number of players:")), udPlayerCount);
    udPlaylistMaxHistoryCount = new QSpinBox(content);
    udPlaylistMaxHistoryCount->setObjectName("udPlaylistMaxHistoryCount");
    udPlaylistMaxHistoryCount->setRange(0, 100000);
    form->addRow(ToQString(_("Maximum number of played items kept (0 = unlimited):")),
                 udPlaylistMaxHistoryCount);
    const std::array<std::string, 4> prefixCaptions = {
        _("Backtiming prefix, hard fixed time:"), _("Backtiming prefix, soft fixed time:"),
        _("Backtiming prefix, absolute:"), _("Backtiming prefix, relative:")};
    // Connects textEdited, which reports typing but not setText. The spin boxes, lists and format
    // boxes of this page also signal when the program sets them, and for those the m_loading flag
    // is needed.
    for (size_t i = 0; i < edBacktimingPrefix.size(); ++i) {
        edBacktimingPrefix[i] = new QLineEdit(content);
        edBacktimingPrefix[i]->setObjectName(QStringLiteral("edBacktimingPrefix%1").arg(i));
        form->addRow(ToQString(prefixCaptions[i]), edBacktimingPrefix[i]);
        connect(edBacktimingPrefix[i], &QLineEdit::textEdited, this,
                [this] { PlaylistControlsChanged(); });
    }
    AddConfigTimeFormatRows<4>(*form, content, "cbPlaylistTimeFormat",
                               {_("Duration format:"), _("Ramp format:"),
                                _("Ramp overlay format:"), _("EOF warning overlay format:")},
                               cbPlaylistTimeFormat, [this] { PlaylistControlsChanged(); });
    layout->addLayout(form, 1, 0, 1, 2);
    clbPlaybackControlOptions = NewConfigCheckList(content, "clbPlaybackControlOptions",
                                                   AllEnumValues<TPlaybackControlOption>());
    clbPlaylistGUIOptions = NewConfigCheckList(content, "clbPlaylistGUIOptions",
                                               AllEnumValues<TPlaylistGUIOption>());
    clbControlBarOptions =
        NewConfigCheckList(content, "clbControlBarOptions", AllEnumValues<TControlBarOption>());
    clbPlaylistProgressBarOptions =
        NewConfigCheckList(content, "clbPlaylistProgressBarOptions", kConfigProgressBarShown);
    // Grid rows 0 and 1 hold the caption and the form across both columns, so the lists start at
    // row 2.
    AddConfigCheckListRows(*layout, 2, content,
                           {{_("Playlist options:"), clbPlaybackControlOptions},
                            {_("Display options:"), clbPlaylistGUIOptions},
                            {_("Control bar:"), clbControlBarOptions},
                            {_("Progress bar:"), clbPlaylistProgressBarOptions}},
                           [this] { PlaylistControlsChanged(); });
    // The player count has a handler of its own, because a new count must also rebuild the player
    // nodes and audio device nodes. PlaylistControlsChanged leaves that value alone.
    connect(udPlayerCount, &QSpinBox::valueChanged, this,
            [this](int value) { udPlayerCountClick(value); });
    connect(udPlaylistMaxHistoryCount, &QSpinBox::valueChanged, this,
            [this] { PlaylistControlsChanged(); });
}

void TConfigForm::BuildPlayerPage() {
    QWidget* content = nullptr;
    QGridLayout* layout = NewConfigScrollPage(*pcConfig, "tsPlayer", content);
    lblPlayerCaption = new QLabel(content);
    lblPlayerCaption->setObjectName("lblPlayerCaption");
    layout->addWidget(lblPlayerCaption, 0, 0, 1, 2);
    auto* form = new QFormLayout();
    edPlayerName = new QLineEdit(content);
    edPlayerName->setObjectName("edPlayerName");
    form->addRow(ToQString(_("Name:")), edPlayerName);
    btnPlayerColor = new QPushButton(ToQString(_("Choose...")), content);
    btnPlayerColor->setObjectName("btnPlayerColor");
    form->addRow(ToQString(_("Color:")), btnPlayerColor);
    udEOFWarning = new QSpinBox(content);
    udEOFWarning->setObjectName("udEOFWarning");
    udEOFWarning->setRange(0, 3600);
    udEOFWarning->setSuffix(ToQString(" " + _("s")));
    form->addRow(ToQString(_("EOF warning:")), udEOFWarning);
    cbClickCommand = new QComboBox(content);
    cbClickCommand->setObjectName("cbClickCommand");
    // Each entry carries its command as item data. Loading and storing go by that data, not by the
    // position in the box.
    for (int i = 0; i < kConfigClickCommandCount; ++i)
        cbClickCommand->addItem(ToQString(EnumCaption(static_cast<TPlayerCommand>(i))), i);
    form->addRow(ToQString(_("Click command:")), cbClickCommand);
    cbDisplayMode = new QComboBox(content);
    cbDisplayMode->setObjectName("cbDisplayMode");
    // No item data here: the index is taken as the enum value in both directions, so the entries
    // must stay in enum order and without gaps.
    for (size_t i = 0; i < EnumCount<TPlayerDisplayMode>(); ++i)
        cbDisplayMode->addItem(
            ToQString(PlayerDisplayModeCaption(static_cast<TPlayerDisplayMode>(i))));
    form->addRow(ToQString(_("Display mode:")), cbDisplayMode);
    AddConfigTimeFormatRows<3>(*form, content, "cbPlayerTimeFormat",
                               {_("Remaining time format:"), _("Elapsed time format:"),
                                _("Ramp format:")},
                               cbPlayerTimeFormat, [this] { PlayerControlsChanged(); });
    layout->addLayout(form, 1, 0, 1, 2);
    clbPlayerControlOptions = NewConfigCheckList(content, "clbPlayerControlOptions",
                                                 AllEnumValues<TPlayerControlOption>());
    clbPlayerOptions = NewConfigCheckList(content, "clbPlayerOptions", kConfigPlayerOptionsShown);
    clbPlayerButtons = NewConfigCheckList(content, "clbPlayerButtons", kConfigPlayerButtonsShown);
    clbPlayerProgressBarOptions =
        NewConfigCheckList(content, "clbPlayerProgressBarOptions", kConfigProgressBarShown);
    clbWaveformOptions = NewConfigCheckList(content, "clbWaveformOptions", kConfigWaveformShown);
    clbPeakmeterOptions =
        NewConfigCheckList(content, "clbPeakmeterOptions", AllEnumValues<TPeakmeterOption>());
    // Uses the item type helpers instead of the generic list functions. They fill the list with
    // checks and read it back, and tsPlayerShow fills it anew for each player shown.
    clbAutoLoadItemTypes = NewConfigCheckList(content, "clbAutoLoadItemTypes");
    FillItemTypeCheckList(*clbAutoLoadItemTypes, AllEnumValues<TPlaylistItemType>());
    AddConfigCheckListRows(*layout, 2, content,
                           {{_("Player options:"), clbPlayerControlOptions},
                            {_("Display options:"), clbPlayerOptions},
                            {_("Buttons:"), clbPlayerButtons},
                            {_("Progress bar:"), clbPlayerProgressBarOptions},
                            {_("Waveform:"), clbWaveformOptions},
                            {_("Peakmeter:"), clbPeakmeterOptions},
                            {_("Auto-load item types:"), clbAutoLoadItemTypes}},
                           [this] { PlayerControlsChanged(); });
    // These connections come last on purpose. The first entry added to the command or display mode
    // box already changes its index, and PlayerControlsChanged would then read boxes and lists not
    // created yet.
    connect(edPlayerName, &QLineEdit::textEdited, this, [this] { PlayerControlsChanged(); });
    connect(udEOFWarning, &QSpinBox::valueChanged, this, [this] { PlayerControlsChanged(); });
    connect(cbClickCommand, &QComboBox::currentIndexChanged, this,
            [this] { PlayerControlsChanged(); });
    connect(cbDisplayMode, &QComboBox::currentIndexChanged, this,
            [this] { PlayerControlsChanged(); });
    connect(btnPlayerColor, &QPushButton::clicked, this, [this] { btnPlayerColorClick(); });
}

void TConfigForm::BuildUpgradePage() {
    auto* page = new QWidget(pcConfig);
    page->setObjectName("tsUpgrade");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(
        ToQString(_("Import the configuration of an older program version:")), page));
    lvOldVersions = new QTreeWidget(page);
    lvOldVersions->setObjectName("lvOldVersions");
    lvOldVersions->setColumnCount(2);
    lvOldVersions->setHeaderLabels({ToQString(_("Version")), ToQString(_("Folder"))});
    lvOldVersions->setRootIsDecorated(false);
    layout->addWidget(lvOldVersions, 1);
    auto* row = new QHBoxLayout();
    edUpgradeFolder = new QLineEdit(page);
    edUpgradeFolder->setObjectName("edUpgradeFolder");
    btnUpgradeSourceSelect = new QPushButton(ToQString(_("Browse...")), page);
    btnUpgradeSourceSelect->setObjectName("btnUpgradeSourceSelect");
    row->addWidget(edUpgradeFolder, 1);
    row->addWidget(btnUpgradeSourceSelect);
    layout->addLayout(row);
    btnUpgradeStart = new QPushButton(ToQString(_("Start import")), page);
    btnUpgradeStart->setObjectName("btnUpgradeStart");
    btnUpgradeStart->setEnabled(false);
    layout->addWidget(btnUpgradeStart, 0, Qt::AlignLeft);
    pcConfig->addWidget(page);
    // The current item is null once the list is emptied, and the folder field then keeps its text.
    // The import reads that field alone, so picking a version, browsing and typing all lead to the
    // same place.
    connect(lvOldVersions, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            edUpgradeFolder->setText(item->text(1));
    });
    // Uses textChanged and not textEdited, so the start button is also enabled when the folder
    // comes from the version list or the folder dialog.
    connect(edUpgradeFolder, &QLineEdit::textChanged, this,
            [this](const QString& text) { btnUpgradeStart->setEnabled(!text.isEmpty()); });
    connect(btnUpgradeSourceSelect, &QPushButton::clicked, this,
            [this] { btnUpgradeSourceSelectClick(); });
    connect(btnUpgradeStart, &QPushButton::clicked, this, [this] { btnUpgradeStartClick(); });
}

// Second stage after the constructor. The records must be loaded before the nodes are built, since
// the number of player nodes comes from them, and the tree must be complete before the first page
// is selected.
void TConfigForm::FormCreate() {
    TBaseInstanceForm::FormCreate();
    if (TRef<IClientList> clients = Instance()->GetClients())
        clients->Add(TRef<IInterface>(static_cast<IEngineInfo*>(this)));
    TRef<IConfiguration> config = Instance()->GetConfig();
    // Loads all possible playlists, whatever the stored count, so that raising the count needs no
    // further read and GetPlayerCount finds a record at every valid index.
    for (int i = 0; i < kConfigMaxPlaylists; ++i)
        m_playlists[i] = ReadConfigPlaylist(*config, i);
    // The designed tree; pages hang into it by their paths.
    AddPageNode(*tvMenu, nullptr, _("Welcome"), kWelcomePage);
    AddPageNode(*tvMenu, nullptr, _("Playlists"), kPlaylistsPage);
    // Group nodes start out empty, as places for registered pages to hang into.
    // RemoveEmptyGroupNodes takes away those that are still empty afterwards.
    AddPageNode(*tvMenu, nullptr, _("Audio Devices"), kGroupNodePage);
    AddPageNode(*tvMenu, nullptr, _("Custom Screen Objects"), kGroupNodePage);
    QTreeWidgetItem* configuration =
        AddPageNode(*tvMenu, nullptr, _("Configuration"), kGroupNodePage);
    AddPageNode(*tvMenu, configuration, _("Import"), kUpgradePage);
    {
        // Setting the value would run udPlaylistCountClick and build the nodes through it, but
        // only if the value differs from the box's initial 0. Blocking the signal and calling
        // BuildPlaylistNodes below builds them exactly once in both cases. The range of the box
        // also limits a stored count that is too large.
        const QSignalBlocker blocker(udPlaylistCount);
        udPlaylistCount->setValue(config->ReadInteger(ccMain, "General", "PlaylistCount", 1));
    }
    BuildPlaylistNodes();
    // Must be taken before the registered pages are added: "Import" is the last node of the tree
    // only until then.
    m_upgradeNode = LastTreeNode(*tvMenu);
    // Has to come before RemoveEmptyGroupNodes, which would otherwise remove groups that these
    // pages are about to fill.
    CreateRegisteredPages();
    RemoveEmptyGroupNodes(*tvMenu);
    // Connected after the tree is built, so that selection changes during the build do not reach
    // tvMenuChange with a half-finished tree.
    connect(tvMenu, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* node) { tvMenuChange(node); });
    pcConfig->setCurrentIndex(kWelcomePage);
    tvMenu->collapseAll();
    if (tvMenu->topLevelItemCount() > 0) {
        tvMenu->topLevelItem(0)->setExpanded(true);
        // With signals blocked tvMenuChange does not run, so m_shownNode is set by hand. It needs
        // a value from the start, because a click on a group node returns the selection to it.
        const QSignalBlocker blocker(tvMenu);
        tvMenu->setCurrentItem(tvMenu->topLevelItem(0));
        m_shownNode = tvMenu->topLevelItem(0);
    }
    AnnounceInitializationErrors();
}

// Creates a page for each factory class that offers IConfigPageAdapter. Without a factory the form
// keeps just its own pages.
void TConfigForm::CreateRegisteredPages() {
    IFactory* factory = Instance()->GetFactory();
    if (!factory)
        return;
    for (const TRef<IFactoryClass>& factoryClass : factory->GetClasses(IConfigPageAdapter::IID)) {
        auto adapter = Supports<IConfigPageAdapter>(factoryClass);
        if (!adapter)
            continue;
        auto* sheet = new QWidget(pcConfig);
        auto* sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(0, 0, 0, 0);
        // The sheet's index in the stack becomes the page number of its tree node, which is how
        // tvMenuChange finds it again.
        const int index = pcConfig->addWidget(sheet);
        TBaseConfigPageForm* page = adapter->CreatePage(sheet, Instance(), false);
        page->EmbedIn(sheet);
        sheetLayout->addWidget(page);
        page->show();
        // m_pages does not own the pages: each is a child of its sheet and goes away with the
        // form. The order of this list is also the order of saving.
        m_pages.push_back(page);
        HangPageIntoTree(*tvMenu, adapter->GetPagePath(), index);
    }
}

// A missing logger or entry list counts as zero errors, and then nothing is shown. Otherwise the
// message comes first and the log viewer after it is closed.
void TConfigForm::AnnounceInitializationErrors() {
    TRef<ILogger> logger = Instance()->GetLogger();
    TRef<ILogEntryList> entries = logger ? logger->GetEntries() : TRef<ILogEntryList>();
    const int32_t errors = entries ? entries->GetEntryCount(lcError) : 0;
    if (errors <= 0)
        return;
    MessageDlgEx(Format(_("%d error(s) occured during initialization."), errors), mtError,
                 _("Error"), {_("OK")}, 0, 0);
    // A local object, so FormCreate is called by hand before exec, which blocks until the viewer
    // is closed.
    TSystemLogViewerForm viewer(nullptr, Instance());
    viewer.FormCreate();
    viewer.exec();
}

void TConfigForm::showEvent(QShowEvent* event) {
    TBaseInstanceForm::showEvent(event);
    // A window receives a show event each time it is shown again, but the password check and
    // import question belong to the first time only.
    if (!m_firstShow)
        return;
    m_firstShow = false;
    // Waits until the event loop runs again, so that the dialogs and the possible close() in
    // FormShow do not run inside the show event. With this form as context, the call is dropped if
    // the form is destroyed before.
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

// Keys that a focused widget does not use arrive here. Return, Enter and Escape end at this point
// instead of reaching the base form, so pressing one in a field neither saves nor closes.
void TConfigForm::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        TBaseInstanceForm::keyPressEvent(event);
    }
}

void TConfigForm::FormShow() {
    TRef<IConfiguration> config = Instance()->GetConfig();
    // Comes before the import question, so a refused password closes the form without offering
    // anything else.
    if (!CheckPassword(config->ReadPassword(ccPasswords, "Passwords", "Config", ""))) {
        close();
        return;
    }
    // The question is asked only when no main configuration exists. The answer is the button's
    // index, so 0 is "Yes"; selecting the node then opens the import page through tvMenuChange.
    if (!config->ConfigExists(ccMain) &&
        MessageDlgEx(_("Do you want to import the configuration from an older program version?"),
                     mtConfirmation, _("Upgrade"), {_("Yes"), _("No")}, 1, 1) == 0)
        tvMenu->setCurrentItem(m_upgradeNode);
}

QTreeWidgetItem* TConfigForm::PlaylistsNode() const {
    return FindPageNode(*tvMenu, kPlaylistsPage);
}

// Rebuilds everything below "Playlists" from the spin box and the records. The old nodes are
// deleted, so pointers to them must not be kept across this call.
void TConfigForm::BuildPlaylistNodes() {
    QTreeWidgetItem* playlists = PlaylistsNode();
    if (!playlists)
        return;
    // Removing nodes can move the selection. Without the blocker tvMenuChange would run in the
    // middle of the rebuild and work out its indexes from an incomplete tree.
    const QSignalBlocker blocker(tvMenu);
    // takeChildren only detaches the nodes and passes them to the caller, who has to delete them.
    qDeleteAll(playlists->takeChildren());
    for (int i = 0; i < udPlaylistCount->value(); ++i) {
        QTreeWidgetItem* node =
            AddPageNode(*tvMenu, playlists, Format(_("Playlist %d"), i + 1), kPlaylistPage);
        BuildPlayerNodes(node, i);
    }
    tvMenu->expandAll();
    // The node remembered before may just have been deleted. Taking the current one keeps
    // tvMenuChange from returning the selection to a dead pointer.
    m_shownNode = tvMenu->currentItem();
    BuildAudioDeviceNodes();
}

// Rebuilds the player nodes of one playlist and leaves the audio device nodes to the caller.
// BuildPlaylistNodes can thus call it for each playlist and renew the devices once at the end.
void TConfigForm::BuildPlayerNodes(QTreeWidgetItem* playlistNode, int playlist) {
    const QSignalBlocker blocker(tvMenu);
    qDeleteAll(playlistNode->takeChildren());
    for (int j = 0; j < m_playlists[playlist].PlayerCount; ++j)
        AddPageNode(*tvMenu, playlistNode, Format(_("Player %d"), j + 1), kPlayerPage);
    tvMenu->expandAll();
    m_shownNode = tvMenu->currentItem();
}

// Renews the device nodes from the counts now set in the form, saved or not. Each player gets a
// playback and a PFL node, so two playlists with 2 and 1 players give six nodes, from "Player0_0"
// to "Player1_0_PFL".
void TConfigForm::BuildAudioDeviceNodes() {
    TRef<IAudioDeviceConfig> devices = Instance()->GetDeviceConfig();
    if (!devices)
        return;
    // Lives until the end of the function and so spans the deletion as well as all additions.
    TUpdateBracket<IAudioDeviceConfig> bracket(devices.get());
    // Deleting by prefix also catches players that no longer exist after a count was lowered;
    // deleting by the current counts would leave those behind.
    devices->DeleteNodesByPrefix(adtPlayback, "Player");
    for (int i = 0; i < GetPlaybackControlCount(); ++i)
        for (int j = 0; j < GetPlayerCount(i); ++j) {
            const std::string id = Format("Player%d_%d", i, j);
            const std::string path =
                Format(_("Playlist %d"), i + 1) + "\\" + Format(_("Player %d"), j + 1) + "\\";
            devices->AddNode(adtPlayback, id, "Default", path + _("Playback"),
                             IPlaybackDevice::IID, true);
            // Names the player's own playback node where that node names "Default", and is added
            // after it. The ids count from 0 but the path from 1, so "Player0_1" appears under
            // Playlist 1, Player 2.
            devices->AddNode(adtPlayback, id + "_PFL", id, path + _("PFL"), IPlaybackDevice::IID,
                             true);
        }
}

// Answers the number in the spin box, so callers see an edit before it is saved.
int32_t TConfigForm::GetPlaybackControlCount() { return udPlaylistCount->value(); }

int32_t TConfigForm::GetPlayerCount(int32_t iIndex) {
    // The limit is the size of the array, not the current number of playlists. With one playlist
    // set, index 1 still answers the count from its record, so loops should end at
    // GetPlaybackControlCount.
    if (iIndex < 0 || iIndex >= kConfigMaxPlaylists)
        return 0;
    return m_playlists[iIndex].PlayerCount;
}

void TConfigForm::SetCartPlayerCount(int32_t iValue) {
    // An unchanged count returns here, which spares deleting and adding all player nodes again.
    if (iValue == m_cartPlayerCount)
        return;
    m_cartPlayerCount = iValue;
    BuildAudioDeviceNodes();
}

// Walks down the tree one level at a time by exact node text: for "Cartwall\Options" it finds the
// top node "Cartwall", then its child "Options". The texts are translated, so the path has to be
// translated too. A level that is not found ends the search and leaves the selection as it was.
bool TConfigForm::SelectPagePath(const std::string& pagePath) {
    QTreeWidgetItem* node = nullptr;
    for (const std::string& level : SplitPagePath(pagePath)) {
        QTreeWidgetItem* found = nullptr;
        const int count = node ? node->childCount() : tvMenu->topLevelItemCount();
        for (int i = 0; i < count && !found; ++i) {
            QTreeWidgetItem* child = node ? node->child(i) : tvMenu->topLevelItem(i);
            if (child->text(0) == ToQString(level))
                found = child;
        }
        if (!found)
            return false;
        node = found;
    }
    if (!node)
        return false;
    tvMenu->setCurrentItem(node);
    // Selecting a group node does not last, because tvMenuChange puts the selection back at once.
    // Comparing afterwards makes the answer false in that case.
    return tvMenu->currentItem() == node;
}

void TConfigForm::tvMenuChange(QTreeWidgetItem* node) {
    if (!node)
        return;
    const int page = PageIndexOf(node);
    if (page == kGroupNodePage) {
        // A group is never the selection: its expansion toggles and the page stays.
        node->setExpanded(!node->isExpanded());
        QTreeWidgetItem* shown = m_shownNode;
        // Without the blocker, returning the selection would call this method again for the node
        // already shown and fill its page once more.
        const QSignalBlocker blocker(tvMenu);
        tvMenu->setCurrentItem(shown);
        return;
    }
    m_shownNode = node;
    if (page == kPlaylistPage || page == kPlayerPage) {
        // The place in the tree gives the record: the second player node below the third playlist
        // node sets m_playlist to 2 and m_player to 1. Playlist and player nodes must therefore
        // stay in record order, with no other children between them.
        QTreeWidgetItem* playlistNode = page == kPlaylistPage ? node : node->parent();
        QTreeWidgetItem* playlists = PlaylistsNode();
        m_playlist = playlists ? playlists->indexOfChild(playlistNode) : 0;
        m_player = page == kPlayerPage ? playlistNode->indexOfChild(node) : 0;
        // indexOfChild answers -1 for a node it does not find, and a stored count may create more
        // nodes than there are records. Both cases are brought back into the arrays here.
        m_playlist = std::clamp(m_playlist, 0, kConfigMaxPlaylists - 1);
        m_player = std::clamp(m_player, 0, kConfigMaxPlayers - 1);
    }
    // m_playlist and m_player are settled by now, as the show methods below pick their record by
    // them. Pages without a branch here are just brought to the front.
    pcConfig->setCurrentIndex(page);
    if (page == kPlaylistPage)
        tsPlaylistShow();
    else if (page == kPlayerPage)
        tsPlayerShow();
    else if (page == kUpgradePage)
        tsUpgradeShow();
}

void TConfigForm::tsPlaylistShow() {
    // The setters below raise change signals. If PlaylistControlsChanged ran on one of them, it
    // would copy the widgets not yet filled, still holding the previously shown playlist, into
    // this record.
    m_loading = true;
    const TConfigPlaylistRecord& r = m_playlists[m_playlist];
    lblPlaylistCaption->setText(ToQString(Format(_("Playlist %d"), m_playlist + 1)));
    // udPlayerCountClick also returns while m_loading is set, so showing a playlist does not
    // delete and rebuild its player nodes.
    udPlayerCount->setValue(r.PlayerCount);
    udPlaylistMaxHistoryCount->setValue(r.MaxHistoryCount);
    SetConfigCheckList(*clbPlaybackControlOptions, r.Options,
                       AllEnumValues<TPlaybackControlOption>());
    SetConfigCheckList(*clbPlaylistGUIOptions, r.GUIOptions, AllEnumValues<TPlaylistGUIOption>());
    SetConfigCheckList(*clbControlBarOptions, r.ControlBarOptions,
                       AllEnumValues<TControlBarOption>());
    SetConfigCheckList(*clbPlaylistProgressBarOptions, r.ProgressBarOptions,
                       kConfigProgressBarShown);
    for (size_t i = 0; i < edBacktimingPrefix.size(); ++i)
        edBacktimingPrefix[i]->setText(ToQString(r.BacktimingPrefixes[i]));
    for (size_t i = 0; i < cbPlaylistTimeFormat.size(); ++i)
        cbPlaylistTimeFormat[i]->setCurrentText(ToQString(r.TimeFormats[i]));
    m_loading = false;
}

void TConfigForm::tsPlayerShow() {
    // Guards PlayerControlsChanged in the same way as in tsPlaylistShow: a signal halfway through
    // would write values of the previous player into this one.
    m_loading = true;
    const TConfigPlayerRecord& p = CurrentPlayer();
    lblPlayerCaption->setText(
        ToQString(Format(_("Playlist %d, Player %d"), m_playlist + 1, m_player + 1)));
    edPlayerName->setText(ToQString(p.Name));
    btnPlayerColor->setStyleSheet(
        QStringLiteral("background-color: %1").arg(ColorToQColor(p.Color).name()));
    udEOFWarning->setValue(p.EOFWarning);
    SetConfigCheckList(*clbPlayerControlOptions, p.ControlOptions,
                       AllEnumValues<TPlayerControlOption>());
    SetConfigCheckList(*clbPlayerOptions, p.Options, kConfigPlayerOptionsShown);
    SetConfigCheckList(*clbPlayerButtons, p.Buttons, kConfigPlayerButtonsShown);
    SetConfigCheckList(*clbPlayerProgressBarOptions, p.ProgressBarOptions, kConfigProgressBarShown);
    SetConfigCheckList(*clbWaveformOptions, p.WaveformOptions, kConfigWaveformShown);
    SetConfigCheckList(*clbPeakmeterOptions, p.PeakmeterOptions,
                       AllEnumValues<TPeakmeterOption>());
    FillItemTypeCheckList(*clbAutoLoadItemTypes, p.AutoLoadItemTypes);
    // A stored command after pcClose has no entry, so findData gives -1 and the box shows its
    // first command. The record itself is not changed by showing it.
    const int command = cbClickCommand->findData(static_cast<int>(p.ClickCommand));
    cbClickCommand->setCurrentIndex(command < 0 ? 0 : command);
    cbDisplayMode->setCurrentIndex(static_cast<int>(p.DisplayMode));
    cbPlayerTimeFormat[0]->setCurrentText(ToQString(p.TimeFormatRemain));
    cbPlayerTimeFormat[1]->setCurrentText(ToQString(p.TimeFormatElapsed));
    cbPlayerTimeFormat[2]->setCurrentText(ToQString(p.TimeFormatRamp));
    m_loading = false;
}

// Copies the whole page into the record whichever widget changed, so a new widget needs one line
// here and one in tsPlaylistShow. PlayerCount is left out, as udPlayerCountClick stores it.
void TConfigForm::PlaylistControlsChanged() {
    if (m_loading)
        return;
    TConfigPlaylistRecord& r = m_playlists[m_playlist];
    r.MaxHistoryCount = udPlaylistMaxHistoryCount->value();
    r.Options = GetConfigCheckList(*clbPlaybackControlOptions,
                                   AllEnumValues<TPlaybackControlOption>(), r.Options);
    r.GUIOptions = GetConfigCheckList(*clbPlaylistGUIOptions, AllEnumValues<TPlaylistGUIOption>(),
                                      r.GUIOptions);
    r.ControlBarOptions = GetConfigCheckList(*clbControlBarOptions,
                                             AllEnumValues<TControlBarOption>(), r.ControlBarOptions);
    // The old value matters here, because not every progress bar option need have a row. If the
    // record holds pboRamp and a member without a row, unchecking the ramp row leaves that other
    // member in place.
    r.ProgressBarOptions = GetConfigCheckList(*clbPlaylistProgressBarOptions,
                                              kConfigProgressBarShown, r.ProgressBarOptions);
    for (size_t i = 0; i < edBacktimingPrefix.size(); ++i)
        r.BacktimingPrefixes[i] = FromQString(edBacktimingPrefix[i]->text());
    for (size_t i = 0; i < cbPlaylistTimeFormat.size(); ++i)
        r.TimeFormats[i] = FromQString(cbPlaylistTimeFormat[i]->currentText());
}

// Copies the whole page into the current player's record. The colour is missing because
// btnPlayerColorClick writes it there directly.
void TConfigForm::PlayerControlsChanged() {
    if (m_loading)
        return;
    TConfigPlayerRecord& p = CurrentPlayer();
    p.Name = FromQString(edPlayerName->text());
    p.EOFWarning = udEOFWarning->value();
    p.ControlOptions = GetConfigCheckList(*clbPlayerControlOptions,
                                          AllEnumValues<TPlayerControlOption>(), p.ControlOptions);
    p.Options = GetConfigCheckList(*clbPlayerOptions, kConfigPlayerOptionsShown, p.Options);
    p.Buttons = GetConfigCheckList(*clbPlayerButtons, kConfigPlayerButtonsShown, p.Buttons);
    p.ProgressBarOptions = GetConfigCheckList(*clbPlayerProgressBarOptions,
                                              kConfigProgressBarShown, p.ProgressBarOptions);
    p.WaveformOptions =
        GetConfigCheckList(*clbWaveformOptions, kConfigWaveformShown, p.WaveformOptions);
    p.PeakmeterOptions = GetConfigCheckList(*clbPeakmeterOptions,
                                            AllEnumValues<TPeakmeterOption>(), p.PeakmeterOptions);
    // Takes no old value, unlike the lists above: the result comes from the rows alone.
    p.AutoLoadItemTypes = GetItemTypeCheckList(*clbAutoLoadItemTypes);
    p.ClickCommand = static_cast<TPlayerCommand>(cbClickCommand->currentData().toInt());
    // With no entry selected the index is -1, which would not be a valid mode; the first one is
    // taken instead.
    p.DisplayMode = static_cast<TPlayerDisplayMode>(std::max(0, cbDisplayMode->currentIndex()));
    p.TimeFormatRemain = FromQString(cbPlayerTimeFormat[0]->currentText());
    p.TimeFormatElapsed = FromQString(cbPlayerTimeFormat[1]->currentText());
    p.TimeFormatRamp = FromQString(cbPlayerTimeFormat[2]->currentText());
}

// The argument is not needed, since BuildPlaylistNodes reads the spin box. The records stay in
// memory, so going from 3 playlists to 1 and back to 3 brings the earlier edits back.
void TConfigForm::udPlaylistCountClick(int) {
    BuildPlaylistNodes();
}

void TConfigForm::udPlayerCountClick(int value) {
    if (m_loading)
        return;
    m_playlists[m_playlist].PlayerCount = value;
    QTreeWidgetItem* playlists = PlaylistsNode();
    // m_playlist keeps its last value when the number of playlists is lowered, so it can lie
    // beyond the existing nodes.
    if (playlists && m_playlist < playlists->childCount())
        BuildPlayerNodes(playlists->child(m_playlist), m_playlist);
    // BuildPlayerNodes does not touch the devices, so they are renewed here to match the new
    // count.
    BuildAudioDeviceNodes();
}

void TConfigForm::btnPlayerColorClick() {
    const QColor color =
        QColorDialog::getColor(ColorToQColor(CurrentPlayer().Color), this, ToQString(_("Color")));
    // Closing the colour dialog without a choice gives an invalid colour, and the record stays as
    // it is.
    if (!color.isValid())
        return;
    CurrentPlayer().Color = QColorToColor(color);
    // Fills the page again from the record, which is what repaints the button in the new colour.
    tsPlayerShow();
}

void TConfigForm::tsUpgradeShow() {
    // The search runs once per form, when the import page is first opened. Folders that appear
    // later are not added to the list.
    if (m_upgradeListed)
        return;
    m_upgradeListed = true;
    lvOldVersions->clear();
    const std::string base = IncludeTrailingPathDelimiter(GetCommonAppDataFolder()) + "Kestrova/";
    for (const TOldVersionFolder& folder :
         FindOldVersionFolders(base, Instance()->GetRootFolder())) {
        auto* row = new QTreeWidgetItem(lvOldVersions);
        row->setText(0, ToQString(folder.Name));
        // Column 1 is more than display: selecting the row copies its text into the folder field
        // that the import reads.
        row->setText(1, ToQString(folder.Path));
    }
}

void TConfigForm::btnUpgradeSourceSelectClick() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, ToQString(_("Source folder")),
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    // The folder is empty when the dialog was cancelled, and an earlier entry is then kept.
    if (!folder.isEmpty())
        edUpgradeFolder->setText(folder);
}

// Runs in a fixed order: confirm, choose the files, release the configuration's own files, copy,
// then close. Everything up to the release can stop without having changed anything.
void TConfigForm::btnUpgradeStartClick() {
    const std::string source = FromQString(edUpgradeFolder->text());
    if (source.empty())
        return;
    // The answer is the index of the button, so anything other than 0, "Yes", stops the import.
    if (MessageDlgEx(Format(_("Are you sure that you want to import the configuration from %s? "
                              "This will overwrite the current configuration."),
                            source),
                     mtConfirmation, _("Confirmation"), {_("Yes"), _("No")}, 1, 1) != 0)
        return;
    const TUpgradeFileChoice choice = ChooseUpgradeFiles(source);
    // A refused file brings a warning but does not stop the import; the remaining files are still
    // copied.
    for (const std::string& refused : choice.Refused)
        MessageDlgEx(Format(_("The database file %s lies outside the source folder and is not "
                              "imported."),
                            refused),
                     mtWarning, _("Warning"), {_("OK")}, 0, 0);
    if (choice.Files.empty()) {
        MessageDlgEx(_("Did not find any configuration files in the source folder."), mtError,
                     _("Error"), {_("OK")}, 0, 0);
        return;
    }
    // The copy overwrites files in the root folder that the running configuration uses, so it has
    // to let go of them first.
    Instance()->GetConfig()->ReleaseAllFiles();
    bool completed = false;
    {
        // The inner block drops the reference to the progress display before the closing message
        // is shown.
        TRef<IProgressIndicator> progress = TProgressFormWrapper::CreateStarted(
            Instance(), _("Copying files..."), static_cast<int32_t>(choice.Files.size()), true);
        completed = CopyUpgradeFiles(source, Instance()->GetRootFolder(), choice.Files, *progress);
        progress->StopProgress();
    }
    // A copy that did not run to its end shows no success message and leaves the form open.
    if (!completed)
        return;
    MessageDlgEx(_("Configuration files have been imported successfully. Please restart "
                   "KestrovaConfig in order to review the new configuration."),
                 mtInformation, _("Information"), {_("OK")}, 0, 0);
    // Closes without saving. The records still hold what was read before the import, and writing
    // them would overwrite the imported values.
    close();
}

void TConfigForm::btnSaveClick() {
    TRef<IConfiguration> config = Instance()->GetConfig();
    // Playlists beyond this number are not written, so their stored sections stay and come back
    // when the number is raised again.
    const int playlists = udPlaylistCount->value();
    config->WriteInteger(ccMain, "General", "PlaylistCount", playlists);
    for (int i = 0; i < playlists; ++i)
        WriteConfigPlaylist(*config, i, m_playlists[i]);
    for (TBaseConfigPageForm* page : m_pages) {
        // Each page applies its values before it saves them, and one page is finished before the
        // next begins.
        page->ApplyConfig();
        page->SaveConfig();
    }
    // Comes after the last write, so that the values of the form and of all pages are included.
    config->Flush();
    // Set before close(), so that anything run by closing already sees that the form was saved.
    m_saved = true;
    close();
}

// Only btnSaveClick writes the records, so closing here drops the edits made to them.
void TConfigForm::btnCancelClick() { close(); }

QWidget* CreateConfigForm() {
    TInstanceRef instance = GetConfigModeInstance();
    if (!instance)
        return nullptr;
    // RunFormCreate brings the second stage after the constructor has finished. The form has no
    // parent widget that would delete it, and without an instance the caller gets null instead of
    // a form.
    return RunFormCreate(new TConfigForm(nullptr, instance));
}

} // namespace kestrova
