#pragma once
// TProgressPanel: the strip across the main window that shows the progress of the player now on
// air, whichever playlist or cart player it belongs to. GUI thread only.

#include "core/contracts/engine.h"
#include "core/contracts/instance_data.h"
#include "gui/options/option_enums.h"
#include "gui/options/option_values.h"

#include "playout/player_interface.h"

#include <QTimer>
#include <QWidget>

namespace kestrova {

class TProgressPanel : public QWidget {
public:
    static constexpr int kPanelHeight = 32;

    // Reads the options ("gui" "ProgressBar") and colours (skin "ProgressBar") and starts the
    // refresh timer, which runs until the panel is destroyed. The engine must outlive the panel.
    TProgressPanel(QWidget* owner, const TInstanceRef& instance, TRef<IEngine> engine);

    // The timer's work: shows or hides the panel by pboAutoHide and asks for a repaint. The
    // player to show is chosen when painting, since the engine's list holds players only while
    // their owners keep them.
    void Tick();

    QTimer& UpdateTimer() { return m_timer; }
    TProgressBarOptions Options() const { return m_options; }
    const TProgressBarColors& Colors() const { return m_colors; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The first active player (with pboIgnoreCartwall the first that is no cart player); null
    // when there is none. Valid while active is held.
    IPlayerControl* OnAirPlayer(const TInterfaceList& active) const;

    TInstanceRef m_instance;
    TRef<IEngine> m_engine;
    TProgressBarOptions m_options;
    TProgressBarColors m_colors;
    QTimer m_timer;
};

} // namespace kestrova
