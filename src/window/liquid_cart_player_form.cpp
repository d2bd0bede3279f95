/*
 * Shows one tile as a single caption label and keeps it in step with the item's click target. The
 * constructor fetches the target, FormCreate settles the two colours, builds the caption and
 * starts observing the target. From then on a click and a message from the target both end in
 * UpdateDisplay, which reads title and playing state afresh. FormCreate has to run before
 * UpdateDisplay, as the caption is null until then.
 */
#include "window/liquid_cart_player_form.h"

#include "core/message_queue.h"
#include "gui/qt_colors.h"
#include "gui/qt_text.h"
#include "playout/player_control.h"
#include "window/player_panel_skin.h"
#include "window/window_errors.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace kestrova {

TLiquidCartPlayerForm::TLiquidCartPlayerForm(QWidget* owner, const TRef<ILiquidCartwallItem>& item,
                                             const TInstanceRef& instance)
    : TBaseInstanceForm(owner, instance), m_item(item) {
    if (!m_item)
        throw Exception("TLiquidCartPlayerForm: no tile");
    m_target = m_item->GetClickTarget();
}

TLiquidCartPlayerForm::~TLiquidCartPlayerForm() {
    if (TMessageQueue* queue = MessageQueue())
        queue->StopObserving(m_target.get());
}

void TLiquidCartPlayerForm::FormCreate() {
    TBaseInstanceForm::FormCreate();
    // The cart players' playing colour, from the same skin sections as the cart wall's pads.
    TPlayerPanelSkin skin;
    m_idleColor = QColorToColor(palette().color(QPalette::Button));
    // These presets go in before Load, so the skin has the last word; only the playing entry is
    // read back.
    skin.stateColors.fill(m_idleColor);
    skin.stateColors[psPlaying] = TPlayerControl::kInitialColor;
    skin.Load(*Instance()->GetConfig(), {"Player", "Cartwall"});
    m_playingColor = skin.stateColors[psPlaying];

    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_caption = new QLabel(this);
    // A raised edge, so that a tile stands out from the panel and from the tiles it overlaps.
    m_caption->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setWordWrap(true);
    // The label fills the whole form, so mouse events have to pass through it to reach the form's
    // own mousePressEvent.
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_caption);
    MessageQueue()->Observe(m_target.get());
    UpdateDisplay();
}

void TLiquidCartPlayerForm::UpdateDisplay() {
    TRef<IPlaylistItem> item = m_item->GetPlaylistItem();
    m_caption->setText(item ? ToQString(item->GetTitle()) : QString());
    // The Window role shows because FormCreate turned on autoFillBackground. m_idleColor came from
    // the Button role, which stays untouched here.
    QPalette colors = palette();
    colors.setColor(QPalette::Window,
                    ColorToQColor(m_target->GetIsPlaying() ? m_playingColor : m_idleColor));
    setPalette(colors);
}

void TLiquidCartPlayerForm::Click() {
    m_target->Click();
    UpdateDisplay();
}

void TLiquidCartPlayerForm::HandleMessage(const TMessageRef& message) {
    TBaseInstanceForm::HandleMessage(message);
    if (message->GetSender() != m_target->GetObjectID())
        return;
    try {
        UpdateDisplay();
    } catch (...) {
        LogWindowHandlerError(Instance(), "Free-layout cart player", "change");
    }
}

void TLiquidCartPlayerForm::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        TBaseInstanceForm::mousePressEvent(event);
        return;
    }
    event->accept();
    // An exception must not escape from an event handler into Qt, so it ends in the log.
    try {
        Click();
    } catch (...) {
        LogWindowHandlerError(Instance(), "Free-layout cart player", "click");
    }
}

} // namespace kestrova
