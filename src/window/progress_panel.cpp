/*
 * Repaints a strip from a timer with the engine's current on-air player. The constructor reads
 * options, interval and colours once, so later configuration changes do not reach a running panel.
 * Each tick settles visibility and requests a paint; the paint takes a fresh player list, picks
 * one player from it and draws its progress, or an idle box when there is none.
 */
#include "window/progress_panel.h"

#include "core/observable.h"
#include "gui/options/option_sets.h"
#include "gui/qt_colors.h"
#include "gui/widgets/item_progress_bar.h"
#include "playout/cart_player_interface.h"

#include <QPainter>

#include <algorithm>

namespace kestrova {

namespace {

constexpr const char* kProgressPanelSection = "ProgressBar";
constexpr int32_t kProgressPanelDefaultInterval = 100;

} // namespace

TProgressPanel::TProgressPanel(QWidget* owner, const TInstanceRef& instance, TRef<IEngine> engine)
    : QWidget(owner), m_instance(instance), m_engine(std::move(engine)),
      m_options(kGlobalProgressBarOptionsDefault), m_colors(DefaultProgressBarColors(palette())) {
    setFixedHeight(kPanelHeight);
    // Qt no longer clears the background, so both branches of paintEvent must cover the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    int32_t interval = kProgressPanelDefaultInterval;
    if (TRef<IConfiguration> config = m_instance ? m_instance->GetConfig() : nullptr) {
        m_options = ReadProgressBarOptions(*config, ccGUI, kProgressPanelSection, "",
                                           kGlobalProgressBarOptionsDefault);
        interval = config->ReadInteger(ccGUI, kProgressPanelSection, "UpdateInterval",
                                       kProgressPanelDefaultInterval);
        ReadProgressBarColorsEx(*config, "skin", {kProgressPanelSection}, m_colors, m_colors);
    }
    // An interval of 0 would fire on every pass of the event loop and a negative one is invalid,
    // so both become 1 ms.
    m_timer.setInterval(std::max(interval, 1));
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    m_timer.start();
}

// The timer keeps running while the panel is hidden, which is what lets it reappear once a player
// becomes active. Without an engine the visibility is left alone.
void TProgressPanel::Tick() {
    if (m_options.Contains(pboAutoHide) && m_engine)
        setVisible(!m_engine->GetActivePlayers().empty());
    update();
}

IPlayerControl* TProgressPanel::OnAirPlayer(const TInterfaceList& active) const {
    for (const TRef<IInterface>& entry : active) {
        if (m_options.Contains(pboIgnoreCartwall) && Supports<ICartPlayerControl>(entry))
            continue;
        if (TRef<IPlayerControl> player = Supports<IPlayerControl>(entry))
            return player.get();
    }
    return nullptr;
}

void TProgressPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const TInterfaceList active = m_engine ? m_engine->GetActivePlayers() : TInterfaceList{};
    if (IPlayerControl* player = OnAirPlayer(active)) {
        TReadBracket<IPlayerControl> lock(player);
        TRef<IAudioSource> source;
        if (TRef<ISourceControl> control = player->GetOnAirSourceControl())
            source = control->GetSource();
        DrawItemProgressBar(player->GetItem().get(), m_instance.get(), source.get(), false,
                            player->GetHookMode(), m_options, m_colors, rect(), painter);
        return;
    }
    // The border is the outer pixel of the first fill that the second, inset by 1 on each side,
    // leaves uncovered.
    painter.fillRect(rect(), ColorToQColor(m_colors.Border));
    painter.fillRect(rect().adjusted(1, 1, -1, -1), ColorToQColor(m_colors.Idle));
}

} // namespace kestrova
