#pragma once
// TBasePlayerForm: the panel that shows and operates one player: its name, state, item title
// and artist, a large time with ramp countdown, a status line, the item progress bar, an
// optional waveform, a peak meter, a volume slider and up to twelve buttons. Coloured by the
// player's state, laid out normally or by a skin's XML layout, it takes items dragged from the
// program's views and files dropped from other programs, and can itself be dragged. The
// playlist and cart player panels derive from it. GUI thread only.

#include "core/contracts/playlist.h"
#include "gui/base_instance_form.h"
#include "gui/options/option_enums.h"
#include "gui/options/option_values.h"
#include "gui/views/drag_data_provider.h"
#include "gui/widgets/button_skin.h"
#include "playout/player_interface.h"
#include "window/player_drag_panel.h"
#include "window/player_panel_skin.h"
#include "window/player_state_rules.h"
#include "window/player_time_text.h"

#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QMenu;
class QAction;
class QSlider;
class QMimeData;

namespace kestrova {

class TBaseCueEditorForm;
class TPeakmeter;
class TPlayerPaintBox;
class TPlaylistDropTarget;
class TPNGImageList;
class TSkinnedButton;
class TWaveformDisplay;

class TBasePlayerForm : public TBaseInstanceForm {
    KESTROVA_FORM(TBasePlayerForm)
public:
    static constexpr int kVolumeSliderMax = 100;
    static constexpr int kTimerInterval = 50; // ms

    using TLayoutChangeEvent = std::function<void(TBasePlayerForm& sender)>;

    TBasePlayerForm(QWidget* owner, const TInstanceRef& instance, IPlayerControl& player);
    ~TBasePlayerForm() override;

    void FormCreate() override;
    void HandleMessage(const TMessageRef& message) override;

    IPlayerControl& Player() const { return m_player; }
    const std::string& Section() const { return m_section; }

    // Options
    TPlayerOptions PlayerOptions() const { return m_playerOptions; }
    // Stores the set and applies what it says to the buttons, the line order and the slider;
    // the callers update the display and tell the layout change.
    void SetPlayerOptions(TPlayerOptions value);
    TProgressBarOptions ProgressBarOptions() const { return m_progressBarOptions; }
    void SetProgressBarOptions(TProgressBarOptions value);
    TWaveformOptions WaveformOptions() const { return m_waveformOptions; }
    void SetWaveformOptions(TWaveformOptions value);
    TPeakmeterOptions PeakmeterOptions() const { return m_peakmeterOptions; }
    void SetPeakmeterOptions(TPeakmeterOptions value);
    TPlayerButtons Buttons() const { return m_playerButtons; }
    TPlayerDisplayMode DisplayMode() const { return m_displayMode; }
    void SetDisplayMode(TPlayerDisplayMode value);
    TPlayerCommand ClickCommand() const { return m_clickCommand; }
    void SetClickCommand(TPlayerCommand value) { m_clickCommand = value; }
    const TPlayerTimeFormats& TimeFormats() const { return m_formats; }

    // Appearance
    const TPlayerPanelSkin& Skin() const { return m_skin; }
    bool XMLLayoutLoaded() const { return m_xmlLayoutLoaded; }

    // What the panel shows, as computed now.
    virtual TColor GetStateColor();
    virtual std::string GetStateText();
    std::string GetTimeText();
    std::string GetTitleText();
    // The playing source's position; -1 when there is none.
    TTimeValue GetPosition();
    TPlayerButtons ActiveButtons() const { return m_activeButtons; }
    TPlayerButtons EnabledButtons() const { return m_enabledButtons; }

    void UpdateDisplay();
    // What the update timer runs.
    void TimerTick();
    // A left-button press on a button.
    void ButtonClick(TPlayerButton button);
    // The items dropped onto the panel; nothing in the base.
    virtual void DropItems(const TRef<IPlaylist>& items, Qt::KeyboardModifiers modifiers) {}

    // The parts, for layouts, hosts and tests.
    TSkinnedButton* Button(TPlayerButton button) const { return m_buttons[button]; }
    QWidget* MainPanel() const { return m_mainPanel; }
    QWidget* ButtonRow() const { return m_buttonRow; }
    QWidget* StatusLine() const;
    QWidget* ProgressBar() const;
    QLabel* TitleLabel() const { return m_titleLabel; }
    QLabel* ArtistLabel() const { return m_artistLabel; }
    QLabel* NameLabel() const { return m_nameLabel; }
    QLabel* StateLabel() const { return m_stateLabel; }
    QLabel* TimeLabel() const { return m_timeLabel; }
    QSlider* VolumeSlider() const { return m_volumeSlider; }
    TPeakmeter* Peakmeter() const { return m_peakmeter; }
    TWaveformDisplay* WaveformDisplay() const { return m_waveform; }
    QWidget* WaveformPanel() const { return m_waveformPanel; }
    TPlayerDragPanel& DragPanel() { return *m_dragPanel; }
    TPlaylistDropTarget* DropTarget() const { return m_dropTarget; }
    QMenu* PopupMenu() const { return m_popupMenu; }
    QAction* PFLAction() const { return m_pflAction; }
    QAction* PropertiesAction() const { return m_propertiesAction; }
    QTimer& UpdateTimer() { return m_timer; }
    // Where the time was last painted in the status line.
    QRect TimeRect() const { return m_timeRect; }
    // How often the whole display was updated (a volume change moves only the slider).
    int DisplayUpdateCount() const { return m_displayUpdates; }
    // Whether a press has armed a drag of the panel, which starts once the mouse moves on.
    bool DragArmed() const { return m_dragArmed; }
    // Fills the popup menu's states as showing it does.
    virtual void PopupMenuPopup();

    TLayoutChangeEvent OnLayoutChange;

    // The height the panel needs: the XML layout's, or the sum of its parts.
    friend int CalcPlayerFormHeight(TBasePlayerForm& panel);

    // The cue editor open while the player pre-listens (poCueEditor), or null.
    TBaseCueEditorForm* PFLCueEditor() const;

protected:
    // What the subclasses set in their constructors, before the creation reads the settings.
    void SetSection(std::string value) { m_section = std::move(value); }
    void SetDefaults(TPlayerOptions options, TPlayerButtons buttons, TWaveformOptions waveform);
    void SetFontDefaults(TPlayerFontCategory category, const TFontRecord& font);

    // The skin sections, read in order (a later one winning); the base reads "Player".
    virtual void LoadAppearance();
    void LoadSkin(const TStringArray& sections);
    virtual void DrawButton(TPlayerButton button);
    virtual void UpdateButtonStates();
    virtual void UpdateButtonsEnabled();
    void SetActiveButtons(TPlayerButtons value) { m_activeButtons = value; }
    void SetEnabledButtons(TPlayerButtons value) { m_enabledButtons = value; }

    // The facts of the player's state, read in one bracket.
    TPlayerStateFacts ReadStateFacts();
    // A press on the panel (not on the time): the click command, or the start of a drag.
    void PanelMouseDown(Qt::KeyboardModifiers modifiers, const QPoint& globalPos);
    // Whether a drag of the program's own data may land here; the base asks CanOpen.
    virtual bool AcceptsProviderDrag(IDragDataProvider& provider);
    // Shows "Error loading player: %s" for the exception being handled.
    void ShowLoadError();
    void FireLayoutChange();
    void LogHandlerError(const char* where);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateParts();
    void CreateButtons();
    void PlaceParts();
    void LoadXMLLayout();
    void ApplyFonts(TPlayerState state);
    QLabel* LabelOf(TPlayerFontCategory category) const;
    void SetLabelText(TPlayerFontCategory category, const std::string& text);
    void ApplyPanelColor(TColor color);
    void MoveVolumeSlider();
    void VolumeSliderMoved(int position);
    void PaintStatus(QPainter& painter, const QRect& rect);
    void PaintProgressBar(QPainter& painter, const QRect& rect);
    void StatusMouseDown(QMouseEvent* event);
    void UpdateDynamicTitle();
    void RefreshLive();
    void ShowPFL();
    void ShowProperties();
    void HandleDragOver(QDropEvent* event);
    TPNGImageList* ButtonImages(bool disabled);
    void OpenPFLCueEditor();
    void ClosePFLCueEditor();

    IPlayerControl& m_player;
    // Freed later, never inside its own close: closing it ends PFL, whose message frees it.
    QPointer<TBaseCueEditorForm> m_cueEditor;
    std::string m_section = "Player";
    TPlayerOptions m_playerOptions = kPlayerOptionsDefault;
    TPlayerButtons m_playerButtons = kPlayerButtonsDefault;
    TWaveformOptions m_waveformOptions = kPlayerWaveformOptionsDefault;
    TProgressBarOptions m_progressBarOptions = kProgressBarOptionsDefault;
    TPeakmeterOptions m_peakmeterOptions = kPeakmeterOptionsDefault;
    TPlayerDisplayMode m_displayMode = kPlayerDisplayModeDefault;
    TPlayerTimeFormats m_formats;
    TPlayerCommand m_clickCommand = pcNone;
    TPlayerPanelSkin m_skin;
    std::array<TSkinnedButton*, EnumCount<TPlayerButton>()> m_buttons{};
    TPlayerButtons m_activeButtons;
    TPlayerButtons m_enabledButtons;
    bool m_xmlLayoutLoaded = false;
    int m_layoutHeight = 0;
    std::string m_dynamicTitle;
    QRect m_timeRect;
    TColor m_panelColor = 0;
    bool m_panelColorSet = false;

    // The display state of the last update, for the status line and the timer.
    TPlayerState m_displayState = psEmpty;
    std::string m_caption;
    std::string m_stateText;
    std::string m_timeText;

    QWidget* m_mainPanel = nullptr;
    QWidget* m_innerPanel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_artistLabel = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_stateLabel = nullptr;
    QLabel* m_timeLabel = nullptr;
    QWidget* m_waveformPanel = nullptr;
    TWaveformDisplay* m_waveform = nullptr;
    TPlayerPaintBox* m_progressBar = nullptr;
    TPlayerPaintBox* m_statusLine = nullptr;
    QWidget* m_peakmeterPanel = nullptr;
    TPeakmeter* m_peakmeter = nullptr;
    QWidget* m_buttonRow = nullptr;
    QSlider* m_volumeSlider = nullptr;
    bool m_movingSlider = false;
    std::unique_ptr<TPlayerDragPanel> m_dragPanel;
    TPlaylistDropTarget* m_dropTarget = nullptr;
    QMenu* m_popupMenu = nullptr;
    QAction* m_pflAction = nullptr;
    QAction* m_propertiesAction = nullptr;
    QTimer m_timer;
    TChangeFlags m_lastChange = 0;
    int m_displayUpdates = 0;
    bool m_timeClick = false;
    bool m_dragArmed = false;
    QPoint m_dragStart;
};

int CalcPlayerFormHeight(TBasePlayerForm& panel);

} // namespace kestrova
