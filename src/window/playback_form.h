#pragma once
// TPlaybackForm: the window of one playout playlist, embedded by the main window: the playlist
// view filling it, a control bar with the automation buttons, the next event's time and the
// item count and end time, an edit bar for the selected item and, with the graphical cueing
// module loaded, the waveform of that item below the edit bar.

#include "core/contracts/event_list.h"
#include "core/contracts/module.h"
#include "gui/base_instance_form.h"
#include "gui/options/option_enums.h"
#include "gui/widgets/button_skin.h"
#include "playout/playback_control.h"
#include "window/playback_control_bar.h"

#include <QTimer>

#include <array>
#include <functional>

namespace kestrova {

class TPlaybackEditBar;
class TPlaybackTreeView;
class TSkinnedButton;
class TWaveformDisplay;

class TPlaybackForm : public TBaseInstanceForm {
    KESTROVA_FORM(TPlaybackForm)
public:
    static constexpr int kTimerInterval = 100;

    // A new form, its create handler run.
    static TPlaybackForm* Create(QWidget* owner, const TInstanceRef& instance,
                                 const TRef<TPlaybackControl>& control);
    TPlaybackForm(QWidget* owner, const TInstanceRef& instance,
                  const TRef<TPlaybackControl>& control);
    ~TPlaybackForm() override;

    void FormCreate() override;
    void HandleMessage(const TMessageRef& iMessage) override;

    // Forwarded from the view: the main window opens the mix editor with the given list.
    std::function<void(TPlaybackForm& sender, const TRef<IPlaylist>&)> OnMixEditor;

    TPlaybackControl& Control() { return *m_control; }
    TPlaybackTreeView& View() { return *m_view; }
    TPlaybackEditBar& EditBar() { return *m_editBar; }
    QWidget& ControlBar() { return *m_controlBar; }
    TSkinnedButton& Button(TControlBarButton button) { return *m_buttons[button]; }
    const TALButtonSkin& Skin(TControlBarButton button) const { return m_skins[button]; }
    // Null without the graphical cueing module.
    TWaveformDisplay* Waveform() { return m_waveform; }
    QWidget* WaveformPanel() { return m_waveformPanel; }
    TControlBarOptions ControlBarOptions() const { return m_options; }
    int DurationMode() const { return m_durationMode; }
    bool EditBarVisible() const { return m_editBarVisible; }
    QTimer& Timer() { return m_timer; }

    void UpdateControlBar();
    void UpdateDurationButton();
    void UpdateEventButton();
    void UpdateEditBar();
    void SetEditBarVisible(bool value);
    // What the window's timer runs: AUTO's flashing and the count box.
    void TimerTick();
    // Delivers what the form's and the view's queues hold now (the GUI thread's own work).
    void DeliverPendingMessages();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControlBar();
    void PlaceControlBar();
    void ButtonClicked(TControlBarButton button);
    void NextClicked();
    void UpdateActiveLooks();
    void ItemMoved(const TRef<IPlaylistItem>& item);
    void LogHandlerError(const char* where);

    TRef<TPlaybackControl> m_control;
    TRef<IEventList> m_eventList;
    TRef<IModule> m_cueingModule;
    TPlaybackTreeView* m_view = nullptr;
    TPlaybackEditBar* m_editBar = nullptr;
    QWidget* m_controlBar = nullptr;
    QWidget* m_mainPanel = nullptr;
    QWidget* m_waveformPanel = nullptr;
    TWaveformDisplay* m_waveform = nullptr;
    std::array<TALButtonSkin, kControlBarButtonCount> m_skins;
    std::array<TSkinnedButton*, kControlBarButtonCount> m_buttons{};
    TControlBarOptions m_options;
    int m_durationMode = 0;
    bool m_editBarVisible = false;
    bool m_nextShift = false; // Shift was held at the last mouse-down on NEXT
    QTimer m_timer;
};

} // namespace kestrova
