/*
 * Runs the panel of one audio player: builds its widgets, shows the player's state and turns mouse
 * input into player commands. Messages from the player lead to UpdateDisplay, which refreshes the
 * whole panel, while a timer calls RefreshLive for the parts that change with time. Both read the
 * player inside a read bracket into members such as m_timeText and m_stateText, from which the
 * labels and the painted status line take their content. FormCreate has to run before any of this:
 * it creates the widgets, loads the skin and only then starts observing and the timer.
 */
#include "window/base_player_form.h"

#include "core/contracts/factory.h"
#include "core/contracts/graphical_cueing_module.h"
#include "core/contracts/logger.h"
#include "core/contracts/module.h"
#include "core/contracts/remote_controller.h"
#include "core/message_queue.h"
#include "core/enum_config.h"
#include "core/enum_names.h"
#include "core/exceptions.h"
#include "core/factory.h"
#include "core/format.h"
#include "core/gain.h"
#include "core/module_lookup.h"
#include "core/paths.h"
#include "core/vcl_message_queue.h"
#include "editors/base_cue_editor_form.h"
#include "gui/clipboard.h"
#include "gui/icons/png_image_list.h"
#include "gui/message_dialog.h"
#include "gui/meters/peakmeter.h"
#include "gui/options/option_sets.h"
#include "gui/qt_colors.h"
#include "gui/qt_text.h"
#include "gui/views/edit_playlist_item_hook.h"
#include "gui/views/extra_pfl_hook.h"
#include "gui/waveform/waveform_display.h"
#include "gui/widgets/align_layout.h"
#include "gui/widgets/item_progress_bar.h"
#include "gui/widgets/panel_layout.h"
#include "gui/widgets/skinned_button.h"
#include "window/playlist_drop_target.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace kestrova {

// A panel part the form paints itself (status line, progress bar).
class TPlayerPaintBox : public QWidget {
public:
    explicit TPlayerPaintBox(QWidget* parent) : QWidget(parent) {}
    // Gets a painter already opened on this widget and the whole area, not just the exposed part.
    // While it is unset the widget draws nothing of its own.
    std::function<void(QPainter&, const QRect&)> OnPaint;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!OnPaint)
            return;
        QPainter painter(this);
        OnPaint(painter, rect());
    }
};

namespace {

constexpr const char* kSkinCategory = "skin";
constexpr int kPlayerStatusBaseline = 4; // pixels above the bottom
constexpr int kPlayerStatusGap = 16;     // between the caption and the state text
// The player's change bits of a volume change and nothing else.
constexpr TChangeFlags kVolumeChangeOnly = 2;

QColor PlayerFontColor(const TFontRecord& font) { return ColorToQColor(font.Color); }

// The button pictures of one row height, shared by every panel of that height.
struct TPlayerButtonImages {
    // Both lists are filled together; a null normal list marks a row height whose pictures are not
    // made yet.
    std::unique_ptr<TPNGImageList> normal;
    std::unique_ptr<TPNGImageList> disabled;
};

TPlayerButtonImages& PlayerButtonImagesOf(int rowHeight) {
    // The map lives until the program ends and its entries do not move when others are added, so
    // the list pointers DrawButton hands to the buttons stay valid. There is no lock, so calls
    // have to come from one thread.
    static std::map<int, TPlayerButtonImages> lists;
    TPlayerButtonImages& images = lists[rowHeight];
    if (!images.normal) {
        std::vector<std::string> names;
        // The names go in enum order, because CreateButtons uses the button's enum value as its
        // picture index.
        for (size_t i = 0; i < EnumCount<TPlayerButton>(); ++i)
            names.push_back("button_" + PlayerButtonToLowerStr(static_cast<TPlayerButton>(i)));
        // Pictures take 80 percent of the row height, so a row of 30 pixels gets pictures of 24.
        // The lower bound of 1 covers very small rows, where the division gives 0.
        CreatePNGImageLists(std::max(1, rowHeight * 8 / 10), nullptr, names, images.normal,
                            images.disabled);
    }
    return images;
}

// The one size goes in as both width and height, so the same helper serves parts at the bottom,
// where it means a height, and parts at the right, where it means a width.
TAlignSettings PlayerAligned(TAlign align, int size, QMargins margins = {}) {
    TAlignSettings settings;
    settings.align = align;
    settings.bounds = QRect(0, 0, size, size);
    settings.margins = margins;
    return settings;
}

} // namespace

// --- Creation

TBasePlayerForm::TBasePlayerForm(QWidget* owner, const TInstanceRef& instance,
                                 IPlayerControl& player)
    : TBaseInstanceForm(owner, instance), m_player(player) {
    // The rows are indexed by the value of TPlayerFontCategory, so their order and number have to
    // match that enum.
    const TFontRecord defaults[] = {{"Arial", 48, 0, 0},
                                    {"Arial", 32, 0, 0},
                                    {"Arial", 12, 1, 0},
                                    {"Arial", 12, 1, 0},
                                    {"Arial Narrow", 20, 0, 0}};
    for (size_t category = 0; category < EnumCount<TPlayerFontCategory>(); ++category)
        SetFontDefaults(static_cast<TPlayerFontCategory>(category), defaults[category]);
    m_timer.setInterval(kTimerInterval);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // An exception must not travel out of a slot into Qt's event loop, so it is logged here
        // and the timer goes on.
        try {
            TimerTick();
        } catch (...) {
            LogHandlerError("timer");
        }
    });
}

TBasePlayerForm::~TBasePlayerForm() {
    // The timer stops and observing ends before anything is taken apart, so neither a tick nor a
    // message reaches a form that is half gone.
    m_timer.stop();
    if (MessageQueue()) {
        MessageQueue()->StopObserving(&m_player);
        if (TRef<IRemoteController> remotes = Instance()->GetRemoteController())
            MessageQueue()->StopObserving(remotes.get());
    }
    // The meter is null if FormCreate never ran. Otherwise it has to let go of the player's
    // levels, which it got in CreateParts.
    if (m_peakmeter)
        m_peakmeter->SetLevelInfo(nullptr);
    // The editor was created without a parent, so Qt does not delete it along with this form.
    delete m_cueEditor.data();
}

// Has to be called before FormCreate, which uses these values as the fallbacks when it reads the
// configuration; a later call would replace what was read without applying it.
void TBasePlayerForm::SetDefaults(TPlayerOptions options, TPlayerButtons buttons,
                                  TWaveformOptions waveform) {
    m_playerOptions = options;
    m_playerButtons = buttons;
    m_waveformOptions = waveform;
}

void TBasePlayerForm::SetFontDefaults(TPlayerFontCategory category, const TFontRecord& font) {
    m_skin.SetFontDefaults(category, font);
}

void TBasePlayerForm::FormCreate() {
    TBaseInstanceForm::FormCreate();
    IConfiguration& config = *Instance()->GetConfig();
    // The current value is passed as the default, so a setting missing from the configuration
    // leaves what SetDefaults gave.
    m_playerOptions = ReadPlayerOptions(config, ccGUI, m_section, m_playerOptions);
    m_progressBarOptions =
        ReadProgressBarOptions(config, ccGUI, m_section, "ProgressBar", kProgressBarOptionsDefault);
    m_waveformOptions = ReadWaveformOptions(config, ccGUI, m_section, "Waveform", m_waveformOptions);
    m_peakmeterOptions =
        ReadPeakmeterOptions(config, ccGUI, m_section, "Peakmeter", kPeakmeterOptionsDefault);
    m_playerButtons = ReadPlayerButtons(config, ccGUI, m_section, m_playerButtons);
    m_displayMode = ReadPlayerDisplayMode(config, ccGUI, m_section, dmRemain, "DisplayMode");
    m_formats.rampPrefix = config.ReadString(ccGUI, m_section, "RampPrefix", "R ");
    m_formats.remain = config.ReadString(ccGUI, m_section, "TimeFormatRemain", "nn:ss");
    m_formats.elapsed = config.ReadString(ccGUI, m_section, "TimeFormatElapsed", "nn:ss");
    m_formats.ramp = config.ReadString(ccGUI, m_section, "TimeFormatRamp", "ss");
    // Read from the "General" section, unlike the formats above, so the panels share one
    // separator.
    m_formats.rampSeparator = config.ReadString(ccGUI, "General", "RampSeparator", "/");
    m_clickCommand = ReadPlayerCommand(config, ccGUI, m_section, "ClickCommand", pcNone);

    const TColor face = QColorToColor(palette().color(QPalette::Button));
    const TColor own = m_player.GetColor();
    // All states start with the button colour of the palette, then the four active ones get the
    // player's own colour. This comes before LoadAppearance, so the colours are in place when the
    // skin loads.
    for (size_t state = 0; state < EnumCount<TPlayerState>(); ++state)
        m_skin.stateColors[state] = face;
    for (TPlayerState state : {psPlaying, psFading, psEOF, psPFL})
        m_skin.stateColors[state] = own;
    m_skin.progressBarColors = DefaultProgressBarColors(palette());

    // The order is fixed: LoadAppearance needs the waveform made by CreateParts, while
    // CreateButtons and PlaceParts need the sizes the skin brings.
    CreateParts();
    LoadAppearance();
    CreateButtons();
    PlaceParts();
    m_dragPanel = std::make_unique<TPlayerDragPanel>(Instance(), m_player);
    m_progressBar->setVisible(m_progressBarOptions.Contains(pboEnabled));
    // Runs after the standard placement because it regroups the parts and buttons that already
    // exist.
    if (!m_skin.xmlLayout.empty())
        LoadXMLLayout();
    // Observing starts once the widgets exist, since a message can lead straight to UpdateDisplay,
    // which uses them without checking most of them for null.
    MessageQueue()->Observe(&m_player);
    if (TRef<IRemoteController> remotes = Instance()->GetRemoteController())
        MessageQueue()->Observe(remotes.get());
    // Passing the form its own value looks idle, but this call applies it: button transparency,
    // the order of title and artist, and the volume slider's visibility.
    SetPlayerOptions(m_playerOptions);
    UpdateDisplay();
    m_timer.start();
}

void TBasePlayerForm::CreateParts() {
    setAutoFillBackground(true);
    setAcceptDrops(true);
    auto* outer = new QVBoxLayout(this);
    // The margin of one pixel leaves the form's own background visible as a border around the main
    // panel; LoadSkin sets its colour.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    m_mainPanel = new QWidget(this);
    m_mainPanel->setObjectName("MainPanel");
    m_mainPanel->setAutoFillBackground(true);
    outer->addWidget(m_mainPanel);
    // PlaceParts, LoadXMLLayout and CalcPlayerFormHeight cast this panel's layout to TAlignLayout
    // without a check, so it has to stay of that type.
    new TAlignLayout(m_mainPanel);

    m_innerPanel = new QWidget(m_mainPanel);
    new TAlignLayout(m_innerPanel);
    auto label = [this](QWidget* parent, const char* name) {
        auto* result = new QLabel(parent);
        result->setObjectName(name);
        // Through the filter a press on a label reaches eventFilter and acts like a press on the
        // panel itself.
        result->installEventFilter(this);
        return result;
    };
    m_titleLabel = label(m_innerPanel, "Title");
    m_artistLabel = label(m_innerPanel, "Artist");
    // Only layouts place these; the status line shows their texts otherwise.
    m_nameLabel = label(m_mainPanel, "Name");
    m_stateLabel = label(m_mainPanel, "State");
    m_timeLabel = label(m_mainPanel, "Time");
    for (QLabel* hidden : {m_nameLabel, m_stateLabel, m_timeLabel})
        hidden->hide();

    m_waveformPanel = new QWidget(m_mainPanel);
    m_waveformPanel->setObjectName("WaveformPanel");
    // Without a cueing module m_waveform stays null, and code using it has to test for that. The
    // surrounding panel exists either way, so placement and XML layouts need no special case.
    if (FindModule(Instance(), IGraphicalCueingModule::IID, false)) {
        auto* layout = new QVBoxLayout(m_waveformPanel);
        layout->setContentsMargins(0, 0, 0, 0);
        m_waveform = new TWaveformDisplay(m_waveformPanel, Instance());
        m_waveform->setObjectName("Waveform");
        layout->addWidget(m_waveform);
        m_waveform->SetOptions(m_waveformOptions);
        m_waveform->OnGetPosition = [this] { return GetPosition(); };
        m_waveform->installEventFilter(this);
        m_waveformPanel->setVisible(m_waveformOptions.Contains(woVisible));
    } else {
        m_waveformPanel->hide();
    }

    m_progressBar = new TPlayerPaintBox(m_mainPanel);
    m_progressBar->setObjectName("ProgressBar");
    m_progressBar->OnPaint = [this](QPainter& painter, const QRect& rect) {
        PaintProgressBar(painter, rect);
    };
    m_progressBar->installEventFilter(this);
    m_statusLine = new TPlayerPaintBox(m_mainPanel);
    m_statusLine->setObjectName("Status");
    m_statusLine->OnPaint = [this](QPainter& painter, const QRect& rect) {
        PaintStatus(painter, rect);
    };
    m_statusLine->installEventFilter(this);

    m_peakmeterPanel = new QWidget(m_mainPanel);
    auto* meterLayout = new QVBoxLayout(m_peakmeterPanel);
    meterLayout->setContentsMargins(0, 2, 2, 2);
    m_peakmeter = new TPeakmeter(m_peakmeterPanel, Instance());
    meterLayout->addWidget(m_peakmeter);
    m_peakmeter->SetVertical(true);
    m_peakmeter->SetOptions(m_peakmeterOptions);
    // Not every player need offer levels; the cast finds out, and without them the meter simply
    // gets no source.
    if (auto* levels = dynamic_cast<ILevelInfo*>(&m_player))
        m_peakmeter->SetLevelInfo(TRef<ILevelInfo>(levels));
    m_peakmeterPanel->setVisible(m_peakmeterOptions.Contains(pmoVisible));

    m_volumeSlider = new QSlider(Qt::Vertical, m_mainPanel);
    m_volumeSlider->setObjectName("VolumeSlider");
    m_volumeSlider->setRange(0, kVolumeSliderMax);
    // Position 0 is at the top, full volume, as the fader reads.
    m_volumeSlider->setInvertedAppearance(true);
    // The flag is set while MoveVolumeSlider positions the slider. Without the test, showing the
    // volume would write it back to the player, rounded to a slider step.
    connect(m_volumeSlider, &QSlider::valueChanged, this, [this](int position) {
        if (!m_movingSlider)
            VolumeSliderMoved(position);
    });

    m_buttonRow = new QWidget(m_mainPanel);
    m_buttonRow->setObjectName("ButtonRow");
    new TAlignLayout(m_buttonRow);
    m_mainPanel->installEventFilter(this);
    m_innerPanel->installEventFilter(this);
    m_buttonRow->installEventFilter(this);

    m_popupMenu = new QMenu(this);
    m_pflAction = m_popupMenu->addAction(ToQString(_("PFL")));
    connect(m_pflAction, &QAction::triggered, this, [this] { ShowPFL(); });
    m_propertiesAction = m_popupMenu->addAction(ToQString(_("Properties")));
    connect(m_propertiesAction, &QAction::triggered, this, [this] { ShowProperties(); });
}

void TBasePlayerForm::LoadAppearance() { LoadSkin({"Player"}); }

void TBasePlayerForm::LoadSkin(const TStringArray& sections) {
    IConfiguration& config = *Instance()->GetConfig();
    // The configured prefix goes into the skin before Load and is read back after it, so whatever
    // the skin holds by then is what the time text uses.
    m_skin.rampPrefix = m_formats.rampPrefix;
    m_skin.borderColor = QColorToColor(palette().color(QPalette::Window));
    m_skin.Load(config, sections);
    m_formats.rampPrefix = m_skin.rampPrefix;
    QPalette framePalette = palette();
    framePalette.setColor(QPalette::Window, ColorToQColor(m_skin.borderColor));
    setPalette(framePalette);
    if (m_waveform)
        m_waveform->Skin().LoadFromConfig(config, kSkinCategory, "Waveform", sections);
}

void TBasePlayerForm::CreateButtons() {
    m_buttonRow->setVisible(!m_playerButtons.Empty());
    auto create = [this](TPlayerButton button, TAlign align) {
        // Buttons that are not wanted leave a null entry in m_buttons, which is why the loops over
        // that array test each pointer. btnJump gets no button even if the configuration lists it.
        if (!m_playerButtons.Contains(button) || button == btnJump)
            return;
        auto* created = new TSkinnedButton(m_buttonRow);
        created->setObjectName(ToQString(PlayerButtonToStr(button) + "Button"));
        created->setToolTip(ToQString(PlayerButtonToStr(button)));
        created->SetImageIndex(static_cast<int>(button));
        // A click must not take the keyboard focus away from the widget that has it.
        created->setFocusPolicy(Qt::NoFocus);
        // Connected to pressed, not clicked, so the command goes out when the mouse button goes
        // down instead of when it is let go.
        connect(created, &QAbstractButton::pressed, this, [this, button] {
            try {
                ButtonClick(button);
            } catch (...) {
                LogHandlerError("button");
            }
        });
        m_buttons[button] = created;
        static_cast<TAlignLayout*>(m_buttonRow->layout())
            ->SetControl(created, PlayerAligned(align, m_skin.buttonSize, QMargins(0, 0, 1, 0)));
    };
    for (TPlayerButton button : {btnPFL, btnLoop, btnHook, btnPrevious, btnNext})
        create(button, TAlign::Left);
    // Right-aligned controls read left to right: Start ends up at the right edge.
    for (TPlayerButton button : {btnClose, btnReset, btnStop, btnFadeOut, btnPause, btnStart})
        create(button, TAlign::Right);
}

void TBasePlayerForm::PlaceParts() {
    auto& layout = *static_cast<TAlignLayout*>(m_mainPanel->layout());
    layout.SetControl(m_waveformPanel, PlayerAligned(TAlign::Bottom, m_skin.waveformHeight,
                                                     QMargins(2, m_skin.waveformMargin, 2, 0)));
    layout.SetControl(m_progressBar, PlayerAligned(TAlign::Bottom, m_skin.progressBarHeight,
                                                   QMargins(2, m_skin.progressBarMargin, 2, 0)));
    // The height is the largest status font plus 2 pixels; CalcPlayerFormHeight adds the same 2,
    // so the two have to change together.
    layout.SetControl(m_statusLine, PlayerAligned(TAlign::Bottom, m_skin.MaxStatusFontPixels() + 2,
                                                  QMargins(0, 0, 0, 0)));
    layout.SetControl(m_buttonRow, PlayerAligned(TAlign::Bottom, m_skin.buttonSize,
                                                 QMargins(2, 0, 2, 2)));
    layout.SetControl(m_volumeSlider, PlayerAligned(TAlign::Right, m_skin.volumeSliderWidth));
    layout.SetControl(m_peakmeterPanel, PlayerAligned(TAlign::Right, 14));
    layout.SetControl(m_innerPanel, PlayerAligned(TAlign::Client, 0));
    // The handle keeps at least 4 pixels, so a small or zero skin value still leaves something to
    // grab.
    m_volumeSlider->setStyleSheet(
        QStringLiteral("QSlider::handle:vertical { height: %1px; }")
            .arg(std::max(4, m_skin.volumeSliderThumbWidth)));
}

// --- XML layout

void TBasePlayerForm::LoadXMLLayout() {
    // The file is loaded before any part is touched, so one that fails to load costs a warning in
    // the log and the standard placement stays.
    try {
        TRef<XmlDocument> document =
            LoadXMLFile(IncludeTrailingPathDelimiter(Instance()->GetRootFolder()) + "config/" +
                        m_skin.xmlLayout);
        XmlElement root = document->DocumentElement();
        // These names are the ones a layout file can refer to; the buttons added below are called
        // by their name plus "Button".
        TLayoutControls controls = {{"Title", m_titleLabel},       {"Artist", m_artistLabel},
                                    {"Waveform", m_waveformPanel}, {"ProgressBar", m_progressBar},
                                    {"VolumeSlider", m_volumeSlider}, {"Name", m_nameLabel},
                                    {"State", m_stateLabel},       {"Time", m_timeLabel},
                                    {"Status", m_statusLine}};
        for (size_t button = 0; button < EnumCount<TPlayerButton>(); ++button)
            if (m_buttons[button])
                controls.emplace_back(PlayerButtonToStr(static_cast<TPlayerButton>(button)) +
                                          "Button",
                                      m_buttons[button]);
        auto& layout = *static_cast<TAlignLayout*>(m_mainPanel->layout());
        for (auto& [name, control] : controls) {
            // Each part is hidden and moved directly under the main panel. Title, artist and
            // buttons would otherwise stay inside the inner panel and the button row, which are
            // hidden below, and could not be shown.
            control->hide();
            control->setParent(m_mainPanel);
            TAlignSettings detached;
            detached.margins = QMargins();
            detached.bounds = control->geometry();
            layout.SetControl(control, detached);
        }
        m_innerPanel->hide();
        m_buttonRow->hide();
        std::vector<QWidget*> panels;
        BuildPanelLayout(m_mainPanel, controls, root.ChildElements(), &panels);
        // The panels made for the layout let the state colour of the main panel show through, and
        // the filter makes clicks on them count as panel clicks.
        for (QWidget* panel : panels) {
            panel->setAutoFillBackground(false);
            panel->installEventFilter(this);
        }
        // atoi gives 0 for text that is no number, so such a value, like a missing attribute or a
        // negative one, falls back to the current height.
        int height = root.HasAttribute("Height") ? std::atoi(root.GetAttribute("Height").c_str())
                                                 : this->height();
        m_layoutHeight = height > 0 ? height : this->height();
        // From now on CalcPlayerFormHeight returns the layout's height and SetPlayerOptions leaves
        // the placement of the parts alone.
        m_xmlLayoutLoaded = true;
        resize(width(), m_layoutHeight);
    } catch (const std::exception& e) {
        if (TRef<ILogger> logger = Instance()->GetLogger())
            logger->SystemLog(lcWarning, Format(_("Error loading XML layout for %s: %s"),
                                                m_section, e.what()));
    }
}

// Adds up the outer margins, both text lines, the bottom parts that are not hidden and the status
// line. With an XML layout the height is fixed by that layout, and the sum is skipped.
int CalcPlayerFormHeight(TBasePlayerForm& panel) {
    if (panel.m_xmlLayoutLoaded)
        return panel.m_layoutHeight;
    auto heightOf = [](QWidget* part, const TAlignSettings& settings) {
        // Lines that size themselves count with their size hint, the others with the height they
        // were placed with.
        const int height = settings.autoSize ? part->sizeHint().height() : settings.bounds.height();
        return height + settings.margins.top() + settings.margins.bottom();
    };
    auto* inner = static_cast<TAlignLayout*>(panel.m_innerPanel->layout());
    auto* main = static_cast<TAlignLayout*>(panel.m_mainPanel->layout());
    const QMargins outer = panel.layout()->contentsMargins();
    int height = outer.top() + outer.bottom();
    for (QLabel* line : {panel.m_titleLabel, panel.m_artistLabel})
        height += heightOf(line, inner->Settings(line));
    // isHidden tells whether the part itself was hidden. isVisible would be false for each part as
    // long as the form is not on screen, and the height would come out too small.
    for (QWidget* part : {panel.m_waveformPanel, static_cast<QWidget*>(panel.m_progressBar),
                          panel.m_buttonRow})
        if (!part->isHidden())
            height += heightOf(part, main->Settings(part));
    const TAlignSettings status = main->Settings(panel.m_statusLine);
    return height + status.margins.top() + status.margins.bottom() + panel.m_skin.MaxStatusFontPixels() +
           2;
}

// --- Options

void TBasePlayerForm::SetPlayerOptions(TPlayerOptions value) {
    m_playerOptions = value;
    for (TSkinnedButton* button : m_buttons)
        if (button)
            button->SetTransparent(value.Contains(poTransparentButtons));
    // An XML layout decides on line order and slider itself, so there only the button transparency
    // above takes effect.
    if (m_xmlLayoutLoaded)
        return;
    auto* layout = static_cast<TAlignLayout*>(m_innerPanel->layout());
    TAlignSettings line;
    line.align = TAlign::Top;
    line.autoSize = true;
    line.margins = QMargins(4, 2, 4, 0);
    // Re-adding in order: the first line added is the top one.
    layout->removeWidget(m_titleLabel);
    layout->removeWidget(m_artistLabel);
    const bool swap = value.Contains(poSwapArtistTitle);
    layout->SetControl(swap ? m_artistLabel : m_titleLabel, line);
    layout->SetControl(swap ? m_titleLabel : m_artistLabel, line);
    m_volumeSlider->setVisible(value.Contains(poVolumeSlider));
}

void TBasePlayerForm::SetProgressBarOptions(TProgressBarOptions value) {
    if (value == m_progressBarOptions)
        return;
    m_progressBarOptions = value;
    m_progressBar->setVisible(value.Contains(pboEnabled));
    UpdateDisplay();
    // Showing or hiding the bar changes what CalcPlayerFormHeight returns, so the handler is told
    // once the panel itself is up to date.
    FireLayoutChange();
}

void TBasePlayerForm::SetWaveformOptions(TWaveformOptions value) {
    if (value == m_waveformOptions)
        return;
    m_waveformOptions = value;
    // Without a waveform the options are still stored, and the update and layout notice below
    // happen all the same.
    if (m_waveform) {
        m_waveform->SetOptions(value);
        m_waveformPanel->setVisible(value.Contains(woVisible));
    }
    UpdateDisplay();
    FireLayoutChange();
}

void TBasePlayerForm::SetPeakmeterOptions(TPeakmeterOptions value) {
    if (value == m_peakmeterOptions)
        return;
    m_peakmeterOptions = value;
    m_peakmeter->SetOptions(value);
    m_peakmeterPanel->setVisible(value.Contains(pmoVisible));
    UpdateDisplay();
    FireLayoutChange();
}

void TBasePlayerForm::SetDisplayMode(TPlayerDisplayMode value) {
    m_displayMode = value;
    // The mode affects only the time text, so the smaller refresh is enough.
    RefreshLive();
}

void TBasePlayerForm::FireLayoutChange() {
    if (OnLayoutChange)
        OnLayoutChange(*this);
}

// --- What the panel shows

TPlayerStateFacts TBasePlayerForm::ReadStateFacts() {
    // UpdateDisplay and GetStateColor call this inside a bracket of their own, so the player's
    // read lock has to let the same thread in again.
    TReadBracket<IPlayerControl> lock(&m_player);
    TPlayerStateFacts facts;
    facts.state = m_player.GetState();
    facts.pfl = m_player.GetPFL();
    facts.isNext = m_player.GetIsNext();
    facts.hookMode = m_player.GetHookMode();
    // With an empty player the item facts keep their initial values.
    if (TRef<IPlaylistItem> item = m_player.GetItem()) {
        facts.cueable = item->IsCueable();
        facts.cueIn = item->GetCuePosition(ptCueIn);
        facts.itemColored = item->GetColored();
        facts.itemColor = item->GetColor();
    }
    return facts;
}

TColor TBasePlayerForm::GetStateColor() {
    TReadBracket<IPlayerControl> lock(&m_player);
    const TPlayerStateFacts facts = ReadStateFacts();
    const TColor color = PlayerStateColor(m_skin.stateColors, m_playerOptions, facts);
    // What follows serves only the flashing, so without that option the base colour is final.
    if (!m_playerOptions.Contains(poFlashEOFWarning))
        return color;
    TRef<IPlaylistItem> item = m_player.GetItem();
    // While PFL is on, the PFL source decides about flashing; otherwise it is the source on air.
    // One of the two lookups therefore stays null.
    TRef<ISourceControl> control =
        facts.pfl ? nullptr : m_player.GetOnAirSourceControl();
    TRef<IAudioSource> source = facts.pfl ? m_player.GetPFLSource() : nullptr;
    if (control)
        source = control->GetSource();
    if (!item || !source || !source->GetIsPlaying())
        return color;
    // The phase is worked out from the playing position, not from a count of ticks, so the
    // flashing becomes visible only because RefreshLive asks for the colour again and again.
    if (PlayerFlashPhase(source->GetPosition(), item->GetEffectivePlaybackEnd(),
                         m_player.GetEOFWarning()))
        return m_skin.stateColors[psFlashEOF];
    return color;
}

std::string TBasePlayerForm::GetStateText() { return PlayerStateText(ReadStateFacts()); }

std::string TBasePlayerForm::GetTimeText() {
    TReadBracket<IPlayerControl> lock(&m_player);
    TPlayerTimeFacts facts;
    facts.pfl = m_player.GetPFL();
    const TPlayerState state = m_player.GetState();
    facts.playingOrFading = state == psPlaying || state == psFading;
    facts.hookMode = m_player.GetHookMode();
    // The corrected program clock, not the computer's, so times shown against the clock follow the
    // adjustment.
    facts.now = Instance()->FakeNow();
    TRef<IAudioSource> source;
    if (facts.pfl) {
        source = m_player.GetPFLSource();
    } else if (TRef<ISourceControl> control = m_player.GetOnAirSourceControl()) {
        source = control->GetSource();
    }
    return PlayerTimeText(m_player.GetItem(), source, facts, m_playerOptions, m_displayMode,
                          m_formats);
}

std::string TBasePlayerForm::GetTitleText() {
    TReadBracket<IPlayerControl> lock(&m_player);
    TRef<IPlaylistItem> item = m_player.GetItem();
    // The order of the tests is the priority: no item gives no title even in the error state, then
    // the error message wins, then a dynamic title. With dynamic title "Song" and item title
    // "Stream" the result is "Song [Stream]".
    if (!item)
        return {};
    if (m_player.GetState() == psError)
        return m_player.GetErrorMessage();
    if (!m_dynamicTitle.empty())
        return Format("%s [%s]", m_dynamicTitle, item->GetTitle());
    return item->GetTitle();
}

TTimeValue TBasePlayerForm::GetPosition() {
    TReadBracket<IPlayerControl> lock(&m_player);
    TRef<IAudioSource> source;
    if (m_player.GetPFL())
        source = m_player.GetPFLSource();
    else if (TRef<ISourceControl> control = m_player.GetOnAirSourceControl())
        source = control->GetSource();
    // -1 stands for no usable position: nothing is loaded, or the source cannot be cued. The
    // waveform gets it through OnGetPosition.
    return source && source->IsCueable() ? source->GetPosition() : -1;
}

// Only works out which buttons count as active; nothing changes on screen until DrawButton passes
// the set on to the widgets.
void TBasePlayerForm::UpdateButtonStates() {
    const TPlayerControlOptions options = m_player.GetOptions();
    m_activeButtons = PlayerActiveButtons(m_player.GetState(), m_player.GetPFL(),
                                          options.Contains(poIndependentPFL), options);
}

void TBasePlayerForm::UpdateButtonsEnabled() {
    m_enabledButtons = PlayerEnabledButtons(m_player.GetState(), m_player.GetPFL(),
                                            m_player.GetOptions().Contains(poIndependentPFL));
}

void TBasePlayerForm::DrawButton(TPlayerButton button) {
    TSkinnedButton* target = m_buttons[button];
    if (!target)
        return;
    const TPlayerButtonImages& images = PlayerButtonImagesOf(m_skin.buttonSize);
    target->setEnabled(m_enabledButtons.Contains(button));
    target->SetSkin(&m_skin.buttonSkins[button], images.normal.get(), images.disabled.get());
    target->SetActive(m_activeButtons.Contains(button));
    target->update();
}

void TBasePlayerForm::UpdateDisplay() {
    ++m_displayUpdates;
    TPlayerStateFacts facts;
    TRef<IPlaylistItem> item;
    std::string artists;
    std::string title;
    TColor color = 0;
    {
        // One bracket around all reads makes texts, colour and button sets describe the same
        // moment. The copies let the lock go before most of the widget work starts.
        TReadBracket<IPlayerControl> lock(&m_player);
        facts = ReadStateFacts();
        item = m_player.GetItem();
        m_caption = m_player.GetCaption();
        artists = item ? item->GetArtistsString() : std::string();
        title = GetTitleText();
        m_timeText = GetTimeText();
        m_stateText = GetStateText();
        color = GetStateColor();
        UpdateButtonStates();
        UpdateButtonsEnabled();
    }
    // Has to be set before the fonts and labels, because SetLabelText picks the font record by
    // this state to decide whether a text is hidden.
    m_displayState = PlayerDisplayState(facts);
    ApplyPanelColor(color);
    ApplyFonts(m_displayState);
    SetLabelText(pfcTitle, title);
    SetLabelText(pfcArtist, artists);
    SetLabelText(pfcName, m_caption);
    SetLabelText(pfcState, m_stateText);
    SetLabelText(pfcTime, m_timeText);
    for (size_t button = 0; button < EnumCount<TPlayerButton>(); ++button)
        DrawButton(static_cast<TPlayerButton>(button));
    if (m_waveform) {
        // While the player is loading, the waveform is given no item, even though the player may
        // already have one.
        const bool shown = m_waveformOptions.Contains(woVisible) && facts.state != psLoading;
        TRef<IPlaylistItem> wanted = shown ? item : nullptr;
        // The item is set only when it is a different object; UpdateDisplay runs on many changes
        // that leave the item alone.
        if (m_waveform->GetItem().get() != wanted.get())
            m_waveform->SetItem(wanted);
    }
    // update only schedules painting. The status line later draws from the members set above, the
    // progress bar reads the player afresh.
    m_progressBar->update();
    m_statusLine->update();
    MoveVolumeSlider();
}

void TBasePlayerForm::ApplyPanelColor(TColor color) {
    // RefreshLive comes here on each live tick, so an unchanged colour returns without a repaint.
    // The extra flag lets the first call through even if its colour equals the initial
    // m_panelColor.
    if (m_panelColorSet && color == m_panelColor)
        return;
    m_panelColor = color;
    m_panelColorSet = true;
    QPalette panelPalette = m_mainPanel->palette();
    panelPalette.setColor(QPalette::Window, ColorToQColor(color));
    m_mainPanel->setPalette(panelPalette);
    m_mainPanel->update();
}

void TBasePlayerForm::ApplyFonts(TPlayerState state) {
    const std::pair<QLabel*, TPlayerFontCategory> labels[] = {{m_titleLabel, pfcTitle},
                                                              {m_artistLabel, pfcArtist},
                                                              {m_nameLabel, pfcName},
                                                              {m_stateLabel, pfcState},
                                                              {m_timeLabel, pfcTime}};
    for (const auto& [label, category] : labels) {
        const TFontRecord& record = m_skin.fonts[state][category];
        label->setFont(FontRecordToQFont(record));
        QPalette labelPalette = label->palette();
        labelPalette.setColor(QPalette::WindowText, PlayerFontColor(record));
        label->setPalette(labelPalette);
    }
}

QLabel* TBasePlayerForm::LabelOf(TPlayerFontCategory category) const {
    switch (category) {
    case pfcName: return m_nameLabel;
    case pfcTime: return m_timeLabel;
    case pfcTitle: return m_titleLabel;
    case pfcArtist: return m_artistLabel;
    case pfcState: return m_stateLabel;
    }
    // Reached only with a value outside the enum.
    return m_titleLabel;
}

void TBasePlayerForm::SetLabelText(TPlayerFontCategory category, const std::string& text) {
    // A font of size below 1 hides its text.
    const bool hidden = m_skin.fonts[m_displayState][category].Size < 1;
    LabelOf(category)->setText(hidden ? QString() : ToQString(text));
}

void TBasePlayerForm::MoveVolumeSlider() {
    // The slider runs downwards: 0 dB gives fraction 1 and position 0, silence gives
    // kVolumeSliderMax. Volumes above 0 dB are clamped and also show as position 0.
    const double fraction = std::clamp(DBToLinear(m_player.GetVolume()), 0.0, 1.0);
    m_movingSlider = true;
    m_volumeSlider->setValue(kVolumeSliderMax -
                             static_cast<int>(std::lround(fraction * kVolumeSliderMax)));
    m_movingSlider = false;
}

void TBasePlayerForm::VolumeSliderMoved(int position) {
    // Reverses MoveVolumeSlider: position 0 is fraction 1 or 0 dB, the middle is 0.5 or about -6
    // dB.
    const double fraction = 1.0 - static_cast<double>(position) / kVolumeSliderMax;
    const double dB = LinearToDB(fraction);
    m_player.SetVolume(static_cast<float>(dB));
    QToolTip::showText(QCursor::pos(), ToQString(Format("%.1f dB", dB)), m_volumeSlider);
}

// --- Live refresh

void TBasePlayerForm::RefreshLive() {
    {
        // Limited to what changes as time passes; title, fonts, buttons and waveform item wait for
        // UpdateDisplay.
        TReadBracket<IPlayerControl> lock(&m_player);
        m_timeText = GetTimeText();
        m_stateText = GetStateText();
        ApplyPanelColor(GetStateColor());
    }
    SetLabelText(pfcState, m_stateText);
    SetLabelText(pfcTime, m_timeText);
    m_progressBar->update();
    m_statusLine->update();
}

void TBasePlayerForm::TimerTick() {
    // A backtime depends on the clock, so in that mode the panel refreshes even when nothing
    // plays.
    bool live = m_displayMode == dmBacktime;
    TRef<IAudioSource> source;
    {
        TReadBracket<IPlayerControl> lock(&m_player);
        if (TRef<ISourceControl> control = m_player.GetOnAirSourceControl())
            source = control->GetSource();
        const bool pfl = m_player.GetPFL();
        // A source that merely stands loaded does not count as live unless PFL is on, which spares
        // idle panels the repainting.
        live = live || (source && (pfl || source->GetIsPlaying())) ||
               (pfl && m_player.GetPFLSource());
    }
    if (live)
        RefreshLive();
    // Called on idle ticks too, outside the bracket.
    UpdateDynamicTitle();
}

void TBasePlayerForm::UpdateDynamicTitle() {
    std::string title;
    if (TRef<ISourceControl> control = m_player.GetOnAirSourceControl())
        if (TRef<IAudioSource> source = control->GetSource())
            if (source->GetCapabilities().Contains(ascDynamicTitle))
                title = source->GetDynamicTitle();
    // Comparing first keeps the label untouched on most ticks. When the source goes away or offers
    // no dynamic title, the text is empty and the item's own title comes back.
    if (title == m_dynamicTitle)
        return;
    m_dynamicTitle = title;
    SetLabelText(pfcTitle, GetTitleText());
}

// --- Painting

void TBasePlayerForm::PaintStatus(QPainter& painter, const QRect& rect) {
    const int baseline = rect.bottom() - kPlayerStatusBaseline;
    // Returns the width it used, or 0 when the font size hides the text, so that the next text can
    // be placed after it.
    auto draw = [&](const TFontRecord& record, const std::string& text, int x) {
        if (record.Size < 1 || text.empty())
            return 0;
        const QFont font = FontRecordToQFont(record);
        painter.setFont(font);
        painter.setPen(PlayerFontColor(record));
        painter.drawText(QPoint(x, baseline), ToQString(text));
        return QFontMetrics(font).horizontalAdvance(ToQString(text));
    };
    const auto& fonts = m_skin.fonts[m_displayState];
    // When an XML layout shows the name label, caption and state are not painted here. Otherwise a
    // caption 60 pixels wide puts the state text at 2 + 60 + 16 = 78.
    if (!m_caption.empty() && m_nameLabel->isHidden()) {
        const int captionWidth = draw(fonts[pfcName], m_caption, 2);
        draw(fonts[pfcState], m_stateText, 2 + captionWidth + kPlayerStatusGap);
    }
    // Cleared first, so that no clickable area is left behind when the time is not drawn.
    m_timeRect = QRect();
    const TFontRecord& timeFont = fonts[pfcTime];
    if (timeFont.Size < 1 || m_timeText.empty())
        return;
    const QFont font = FontRecordToQFont(timeFont);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(ToQString(m_timeText));
    const int x = rect.right() - 4 - width;
    draw(timeFont, m_timeText, x);
    // The baseline is where the letters stand, so the area starts one ascent above it.
    // StatusMouseDown and the double click test against this rectangle.
    m_timeRect = QRect(x, baseline - metrics.ascent(), width, metrics.height());
}

void TBasePlayerForm::PaintProgressBar(QPainter& painter, const QRect& rect) {
    // Painting happens later than the update that asked for it, so the source is looked up again
    // under a lock of its own.
    TReadBracket<IPlayerControl> lock(&m_player);
    TRef<IAudioSource> source;
    if (m_player.GetPFL())
        source = m_player.GetPFLSource();
    else if (TRef<ISourceControl> control = m_player.GetOnAirSourceControl())
        source = control->GetSource();
    DrawItemProgressBar(m_player.GetItem().get(), Instance().get(), source.get(), false,
                        m_player.GetHookMode(), m_progressBarOptions, m_skin.progressBarColors, rect,
                        painter);
}

// --- Mouse

void TBasePlayerForm::ButtonClick(TPlayerButton button) {
    // The bracket spans the whole click, so reading the options, changing one and writing them
    // back in toggle is one step for the player.
    TUpdateBracket<IPlayerControl> bracket(&m_player);
    auto toggle = [this](TPlayerControlOption option) {
        TPlayerControlOptions options = m_player.GetOptions();
        if (options.Contains(option))
            options.Exclude(option);
        else
            options.Include(option);
        m_player.SetOptions(options);
    };
    switch (button) {
    case btnStart: m_player.ExecutePlayerCommand(pcStart); break;
    case btnStop: m_player.ExecutePlayerCommand(pcStop); break;
    case btnPause: m_player.ExecutePlayerCommand(pcPause); break;
    case btnClose: m_player.ExecutePlayerCommand(pcClose); break;
    case btnPFL: m_player.ExecutePlayerCommand(pcPFLOnOff); break;
    case btnLoop: toggle(poLoopAudio); break;
    case btnHook: toggle(poHookMode); break;
    case btnFadeOut: m_player.ExecutePlayerCommand(pcFadeOut); break;
    case btnPrevious: m_player.ExecutePlayerCommand(pcPrevious); break;
    case btnNext: m_player.ExecutePlayerCommand(pcNext); break;
    case btnReset: m_player.ExecutePlayerCommand(pcReset); break;
    case btnJump: break;
    }
}

void TBasePlayerForm::PanelMouseDown(Qt::KeyboardModifiers modifiers, const QPoint& globalPos) {
    // A configured click command takes the press, and then no drag can start; holding Shift goes
    // round the command and makes dragging possible.
    if (m_clickCommand != pcNone && !(modifiers & Qt::ShiftModifier)) {
        m_player.ExecutePlayerCommand(m_clickCommand);
        return;
    }
    if (m_playerOptions.Contains(poDragging) && m_player.GetItem()) {
        // This only notes the starting point. The drag begins in eventFilter once the mouse has
        // moved far enough.
        m_dragArmed = true;
        m_dragStart = globalPos;
    }
}

void TBasePlayerForm::StatusMouseDown(QMouseEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // With a click command set, a press on the time needs Shift to count as a click on the time.
    // The press is only noted here; the mode changes on release.
    if (m_timeRect.contains(event->position().toPoint()) && (m_clickCommand == pcNone || shift)) {
        m_timeClick = true;
        return;
    }
    PanelMouseDown(event->modifiers(), event->globalPosition().toPoint());
}

bool TBasePlayerForm::eventFilter(QObject* watched, QEvent* event) {
    try {
        auto* mouse = dynamic_cast<QMouseEvent*>(event);
        const bool left = mouse && mouse->button() == Qt::LeftButton;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (!left)
                break;
            if (watched == m_statusLine) {
                StatusMouseDown(mouse);
            } else if (watched == m_waveform) {
                // The waveform handles its own mouse input. Only one that is read-only and without
                // mouse navigation lets the press count as a panel press too, and it still
                // receives the event itself.
                if (m_waveformOptions.Contains(woReadOnly) &&
                    !m_waveformOptions.Contains(woMouseNavigation))
                    PanelMouseDown(mouse->modifiers(), mouse->globalPosition().toPoint());
                return false;
            } else if (dynamic_cast<QWidget*>(watched) != m_buttonRow) {
                PanelMouseDown(mouse->modifiers(), mouse->globalPosition().toPoint());
            }
            // Other watched widgets do not see the press any more. That includes the button row,
            // where a press between the buttons does nothing.
            return watched != m_waveform;
        case QEvent::MouseButtonRelease:
            if (left && watched == m_statusLine && m_timeClick)
                SetDisplayMode(NextPlayerDisplayMode(m_displayMode));
            // Any release that gets here ends both the noted click and an armed drag, whichever
            // button or widget it came from.
            m_timeClick = false;
            m_dragArmed = false;
            break;
        // Qt sends press, release, double click, release. The first release has already moved to
        // the next mode, which is overwritten here, and as the second press arrives as a double
        // click, m_timeClick stays false and the last release changes nothing.
        case QEvent::MouseButtonDblClick:
            if (left && watched == m_statusLine && m_timeRect.contains(mouse->position().toPoint()) &&
                (m_clickCommand == pcNone || (mouse->modifiers() & Qt::ShiftModifier))) {
                SetDisplayMode(dmBacktime);
                return true;
            }
            break;
        case QEvent::MouseMove:
            // The distance is horizontal plus vertical: 6 pixels across and 5 down make 11, which
            // passes Qt's default of 10. Small jitters during a click stay below it.
            if (m_dragArmed && (mouse->buttons() & Qt::LeftButton) &&
                (mouse->globalPosition().toPoint() - m_dragStart).manhattanLength() >=
                    QApplication::startDragDistance()) {
                // Disarmed before exec, which runs an event loop of its own until the drop; more
                // mouse moves must not start a second drag.
                m_dragArmed = false;
                if (QMimeData* data = m_dragPanel->CreateDragMimeData()) {
                    auto* drag = new QDrag(this);
                    drag->setMimeData(data);
                    drag->exec(Qt::CopyAction, Qt::CopyAction);
                }
                return true;
            }
            break;
        default: break;
        }
    } catch (...) {
        // After an error the event still goes to the base class, as if the panel had not handled
        // it.
        LogHandlerError("mouse");
    }
    return TBaseInstanceForm::eventFilter(watched, event);
}

// --- Drops

bool TBasePlayerForm::AcceptsProviderDrag(IDragDataProvider& provider) {
    if (!provider.SupportsDragData(IPlaylist::IID))
        return false;
    auto list = Supports<IPlaylist>(provider.GetDragData(IPlaylist::IID));
    if (!list || list->GetCount() == 0)
        return false;
    bool accept = false;
    // Only the first item of the list is put to the player; it decides for the whole drag.
    m_player.CanOpen(list->GetItem(0), accept);
    return accept;
}

void TBasePlayerForm::HandleDragOver(QDropEvent* event) {
    IDragDataProvider* provider =
        event->mimeData() ? IDragDataProvider::FromDragData(*event->mimeData()) : nullptr;
    bool accept = false;
    try {
        accept = provider && AcceptsProviderDrag(*provider);
    } catch (...) {
        // A failing check counts as a refusal, since accept is still false.
        LogHandlerError("drag");
    }
    if (accept) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TBasePlayerForm::dragEnterEvent(QDragEnterEvent* event) { HandleDragOver(event); }

void TBasePlayerForm::dragMoveEvent(QDragMoveEvent* event) { HandleDragOver(event); }

void TBasePlayerForm::dropEvent(QDropEvent* event) {
    // The check is repeated at the drop, because the player may have changed since the last mouse
    // move. It also ensures that the provider fetched below is not null.
    HandleDragOver(event);
    if (!event->isAccepted())
        return;
    try {
        IDragDataProvider* provider = IDragDataProvider::FromDragData(*event->mimeData());
        DropItems(Supports<IPlaylist>(provider->GetDragData(IPlaylist::IID)), event->modifiers());
    } catch (...) {
        LogHandlerError("drop");
    }
}

void TBasePlayerForm::showEvent(QShowEvent* event) {
    TBaseInstanceForm::showEvent(event);
    // The target is made at the first show; later shows keep it.
    if (m_dropTarget)
        return;
    m_dropTarget = new TPlaylistDropTarget(Instance(), this);
    m_dropTarget->OnAccept = [this](TPlaylistDropTarget&, const TRef<IPlaylistItem>& item,
                                    bool& accept) { m_player.CanOpen(item, accept); };
    m_dropTarget->OnDrop = [this](TPlaylistDropTarget&, const TRef<IPlaylistItem>& item) {
        try {
            m_player.Open(item, nullptr);
        } catch (...) {
            // Loading was asked for by the user, so its failure appears in a message box, where
            // other handlers only write to the log.
            ShowLoadError();
        }
    };
}

void TBasePlayerForm::ShowLoadError() {
    std::string text = "unknown error";
    try {
        // Rethrows the exception being handled to get at its text, so this may be called only from
        // inside a catch block; elsewhere the bare throw would end the program.
        throw;
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
    }
    MessageDlgEx(Format(_("Error loading player: %s"), text), mtError, _("Error"), {_("OK")}, 0,
                 0);
}

void TBasePlayerForm::LogHandlerError(const char* where) {
    std::string text = std::string("Player panel (") + where + "): ";
    try {
        // Depends on a current exception just as ShowLoadError does, so it too belongs only in
        // catch blocks.
        throw;
    } catch (const std::exception& e) {
        text += e.what();
    } catch (...) {
        text += "unknown error";
    }
    if (TRef<ILogger> logger = Instance()->GetLogger())
        logger->SystemLog(lcError, text);
}

// --- Popup menu

void TBasePlayerForm::PopupMenuPopup() {
    const bool hasItem = static_cast<bool>(m_player.GetItem());
    m_pflAction->setVisible(ExtraPFLAvailable());
    m_pflAction->setEnabled(hasItem);
    m_propertiesAction->setEnabled(hasItem);
}

void TBasePlayerForm::contextMenuEvent(QContextMenuEvent* event) {
    // The entries are brought up to date just before the menu opens, so nothing else needs to
    // track them as the player changes.
    PopupMenuPopup();
    m_popupMenu->popup(event->globalPos());
}

void TBasePlayerForm::ShowPFL() {
    TRef<IPlaylistItem> item = m_player.GetItem();
    if (!item)
        return;
    ShowExtraPFL(this, Instance(), item, nullptr, m_player.GetState() == psPlaying);
}

// If ShowItemPropertiesWindow returns false, the edit dialog takes its place.
void TBasePlayerForm::ShowProperties() {
    // A window of its own, so the panel goes on while the item is edited.
    if (TRef<IPlaylistItem> item = m_player.GetItem())
        if (!ShowItemPropertiesWindow(this, Instance(), item, nullptr))
            ShowEditPlaylistItemDialog(this, Instance(), item, nullptr, false);
}

QWidget* TBasePlayerForm::StatusLine() const { return m_statusLine; }
QWidget* TBasePlayerForm::ProgressBar() const { return m_progressBar; }

// --- Messages

void TBasePlayerForm::HandleMessage(const TMessageRef& message) {
    TBaseInstanceForm::HandleMessage(message);
    try {
        // The remote controller is observed too, but its messages end here: only the base class
        // call above sees them.
        if (message->GetSender() != m_player.GetObjectID())
            return;
        const std::string type = message->GetMessageType();
        if (type == "CHANGE") {
            // The change bits come just before the player's PLAYERCONTROL_CHANGE.
            m_lastChange = message->GetDataCount() > 0 ? message->GetData(0).AsLongWord() : 0;
        } else if (type == "PLAYERCONTROL_CHANGE") {
            // Taking the bits also clears them, so a change notice without a CHANGE before it
            // gives 0 and leads to a full update.
            const TChangeFlags flags = std::exchange(m_lastChange, 0);
            // The comparison is exact: 2 alone moves just the slider, while 3, volume plus another
            // bit, updates the whole panel.
            if (flags == kVolumeChangeOnly) {
                MoveVolumeSlider();
                return;
            }
            UpdateDisplay();
        } else if (type == "PLAYERCONTROL_ITEMCHANGE") {
            UpdateDisplay();
        } else if (type == "PLAYERCONTROL_PFLON") {
            OpenPFLCueEditor();
        } else if (type == "PLAYERCONTROL_PFLOFF") {
            ClosePFLCueEditor();
        }
    } catch (...) {
        LogHandlerError(message->GetMessageType().c_str());
    }
}

// --- The PFL cue editor

TBaseCueEditorForm* TBasePlayerForm::PFLCueEditor() const { return m_cueEditor.data(); }

void TBasePlayerForm::OpenPFLCueEditor() {
    // At most one editor is open at a time. PFL is asked again because it may have been switched
    // off since the message was sent.
    if (!m_playerOptions.Contains(poCueEditor) || m_cueEditor || !m_player.GetPFL())
        return;
    TRef<IPlaylistItem> item = m_player.GetItem();
    if (!item || !item->IsCueable())
        return;
    auto formClass = Supports<IInstanceFormClass>(FindBestFactoryClass(Instance(), kCueEditorFormCategoryID));
    if (!formClass)
        return;
    auto* editor = dynamic_cast<TBaseCueEditorForm*>(formClass->CreateForm(nullptr, Instance()));
    if (!editor)
        return;
    m_cueEditor = editor;
    // This form deletes the editor itself, in ClosePFLCueEditor or the destructor, so closing the
    // window must not do it as well.
    editor->setAttribute(Qt::WA_DeleteOnClose, false);
    editor->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    editor->LoadCueData(item);
    editor->setWindowTitle(QStringLiteral("PFL ") + editor->windowTitle());
    editor->SetExportVisible(m_playerOptions.Contains(poPFLSaveButtons));
    TRef<ISourceControl> control = m_player.GetPFLSourceControl();
    editor->SetSourceControl(control);
    // The control is captured by value, so the editor keeps getting the one it was opened with,
    // whatever the player uses later.
    editor->OnWantSourceControl = [control](TBaseCueEditorForm*, TRef<ISourceControl>& out) { out = control; };
    // Closing the window ends PFL. The player's PLAYERCONTROL_PFLOFF message then leads to
    // ClosePFLCueEditor, which does the cleaning up.
    editor->OnClose = [this](TBaseCueEditorForm*) {
        if (m_player.GetPFL())
            m_player.SetPFL(false);
    };
    // Only the height is kept between uses; ClosePFLCueEditor writes it.
    if (TRef<IConfiguration> config = Instance()->GetConfig())
        editor->resize(editor->width(), config->ReadInteger(ccPreferences, "CueEditor", "Height", editor->height()));
    editor->show();
}

void TBasePlayerForm::ClosePFLCueEditor() {
    if (!m_cueEditor)
        return;
    if (TRef<IConfiguration> config = Instance()->GetConfig())
        config->WriteInteger(ccPreferences, "CueEditor", "Height", m_cueEditor->height());
    TBaseCueEditorForm* editor = m_cueEditor.data();
    // The member is cleared and OnClose removed before hiding, so nothing the editor does from
    // here on can switch PFL or be taken for an open editor.
    m_cueEditor = nullptr;
    editor->OnClose = nullptr;
    editor->hide();
    // Deletion is left to the event loop, so the editor is not destroyed underneath one of its own
    // handlers.
    editor->deleteLater();
}

} // namespace kestrova
