/*
 * Plays a single item on its own source control, apart from the playlists, and keeps the window's
 * buttons, slider and time label in step with it. Drops reach Load either through Qt's drag events
 * or through the drop target made at the first show; Load starts a new control and then replaces
 * the old one in m_sourceControl. The button, slider and timer handlers act on that control if
 * there is one and finish with UpdateControls, which derives the look of the window from it.
 * m_updating marks slider changes made by the code, so that they are not taken for a seek by the
 * user.
 */
#include "window/pfl_tool_window_form.h"

#include "core/contracts/audio_device_config.h"
#include "core/contracts/factory.h"
#include "core/contracts/logger.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/time_text.h"
#include "gui/icons/png_store.h"
#include "gui/qt_text.h"
#include "gui/views/drag_data_provider.h"
#include "playout/pfl_source_control.h"
#include "window/playlist_drop_target.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova {

namespace {

constexpr const char* kPFLChannel = "PFLScreenObject";
// Slider steps for a whole duration. The slider's range and the conversions in both directions use
// it, so they stay consistent if it changes.
constexpr int kPFLScale = 1000;
constexpr int kPFLIconHeight = 16;

QToolButton* PFLButton(QWidget* parent, const char* name, const char* icon, const std::string& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(ToQString(hint));
    // An icon that yields a null image leaves the button without one; its tooltip still names it.
    const QImage& image = GetImage(icon, kPFLIconHeight, false, false);
    if (!image.isNull())
        button->setIcon(QIcon(QPixmap::fromImage(image)));
    return button;
}

} // namespace

TPFLToolWindowForm::TPFLToolWindowForm(QWidget* owner, const TInstanceRef& instance)
    : TBaseToolWindowForm(owner, instance) {
    auto* layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(2, 2, 2, 2);
    tbPFLPosition = new QSlider(Qt::Horizontal, pnlMain);
    tbPFLPosition->setObjectName("tbPFLPosition");
    tbPFLPosition->setRange(0, kPFLScale);
    layout->addWidget(tbPFLPosition);
    pnlBottom = new QWidget(pnlMain);
    pnlBottom->setObjectName("pnlBottom");
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    btnPFLStart = PFLButton(pnlBottom, "btnPFLStart", "button_start", _("Play"));
    btnPFLPause = PFLButton(pnlBottom, "btnPFLPause", "button_pause", _("Pause"));
    btnPFLEndMon = PFLButton(pnlBottom, "btnPFLEndMon", "button_jump", _("Play end"));
    btnPFLClose = PFLButton(pnlBottom, "btnPFLClose", "button_close", _("Eject"));
    btnPFLStart->setCheckable(true);
    btnPFLPause->setCheckable(true);
    pnlPFLTime = new QLabel(pnlBottom);
    pnlPFLTime->setObjectName("pnlPFLTime");
    pnlPFLTime->setAlignment(Qt::AlignCenter);
    bottom->addWidget(btnPFLStart);
    bottom->addWidget(btnPFLPause);
    bottom->addWidget(btnPFLEndMon);
    bottom->addWidget(pnlPFLTime, 1);
    bottom->addWidget(btnPFLClose);
    layout->addWidget(pnlBottom);
    // Created stopped; FormCreate starts it once the controls show their first state.
    timPFL = new QTimer(this);
    timPFL->setObjectName("timPFL");
    timPFL->setInterval(kTimerInterval);
    connect(timPFL, &QTimer::timeout, this, [this] { timPFLTimer(); });
    // Start and Pause look pressed as UpdateControls says, whatever a click toggled.
    connect(btnPFLStart, &QToolButton::clicked, this, [this] { btnPFLStartClick(); });
    connect(btnPFLPause, &QToolButton::clicked, this, [this] { btnPFLPauseClick(); });
    connect(btnPFLEndMon, &QToolButton::clicked, this, [this] { btnPFLEndMonClick(); });
    connect(btnPFLClose, &QToolButton::clicked, this, [this] { btnPFLCloseClick(); });
    // valueChanged also fires when the code calls setValue, not just when the user drags, which is
    // why the handler checks m_updating.
    connect(tbPFLPosition, &QSlider::valueChanged, this, [this] { tbPFLPositionChange(); });
    setAcceptDrops(true);
}

// The drop target goes first because its OnDrop captures this form and calls Load; after that the
// control is stopped, so playback does not outlive the window.
TPFLToolWindowForm::~TPFLToolWindowForm() {
    delete m_dropTarget;
    m_dropTarget = nullptr;
    ReleaseSourceControl();
}

// The timer runs from here on whether or not an item is loaded; without one a tick just shows the
// empty state again.
void TPFLToolWindowForm::FormCreate() {
    TBaseToolWindowForm::FormCreate();
    UpdateControls();
    m_firstShow = true;
    timPFL->start();
}

void TPFLToolWindowForm::showEvent(QShowEvent* event) {
    TBaseToolWindowForm::showEvent(event);
    // Qt sends a show event each time the window reappears. The flag limits the setup below to the
    // first one, so a second drop target is not created over the first.
    if (!m_firstShow)
        return;
    m_firstShow = false;
    m_dropTarget = new TPlaylistDropTarget(Instance(), this);
    m_dropTarget->OnAccept = [](TPlaylistDropTarget&, const TRef<IPlaylistItem>&, bool& accept) {
        accept = true;
    };
    m_dropTarget->OnDrop = [this](TPlaylistDropTarget&, const TRef<IPlaylistItem>& item) {
        Load(item);
    };
}

// The new control is created and started before the old one is released. If creation or Play
// throws, m_sourceControl is untouched and the former item stays loaded. Without a device
// configuration, both the device and the region list are passed on as null.
void TPFLToolWindowForm::Load(const TRef<IPlaylistItem>& item) {
    TRef<IAudioDeviceConfig> devices = Instance()->GetDeviceConfig();
    TRef<IPlaybackDevice> device = devices ? devices->GetPlaybackDevice(kPFLChannel) : nullptr;
    TRef<IPlaybackDeviceList> regionDevices = devices ? devices->GetRegionDevices(kPFLChannel) : nullptr;
    TRef<ISourceControl> control(
        TPFLSourceControl::Create(Instance(), item, device, regionDevices).get());
    control->Play();
    ReleaseSourceControl();
    m_sourceControl = control;
    UpdateControls();
}

void TPFLToolWindowForm::ReleaseSourceControl() {
    if (!m_sourceControl)
        return;
    // The member is emptied before Stop is called, so code reached from Stop finds nothing loaded,
    // and an exception from Stop cannot leave the old control in place.
    TRef<ISourceControl> control = std::move(m_sourceControl);
    m_sourceControl = nullptr;
    control->Stop();
}

// Decides by the first row alone: a list whose first row is playable is accepted whatever follows
// it. A null or empty list is refused.
bool TPFLToolWindowForm::AcceptsDraggedItems(const TRef<IPlaylist>& items) const {
    return items && items->GetCount() > 0 && items->GetItem(0) && items->GetItem(0)->IsPlayable();
}

// Expects a list that AcceptsDraggedItems has passed, since the first row is used unchecked. Shift
// is tested before the count, so even a single row becomes a hook container with it.
TRef<IPlaylistItem> TPFLToolWindowForm::ItemForDrop(const TRef<IPlaylist>& items,
                                                    Qt::KeyboardModifiers modifiers) {
    IFactory& factory = *Instance()->GetFactory();
    if (modifiers & Qt::ShiftModifier)
        return TRef<IPlaylistItem>(factory.CreateHookContainer(items).get());
    if (items->GetCount() == 1)
        return Supports<IPlaylistItem>(items->GetItem(0)->Clone());
    TRef<IContainerPlaylistItem> container = factory.CreateContainerPlaylistItem();
    container->GetPlaylist()->Copy(TRef<IPersistentList>(items.get()), true);
    return TRef<IPlaylistItem>(container.get());
}

// Shared by enter, move and drop, so all three follow one rule. The outcome is left in the event's
// accepted flag, which dropEvent reads.
void TPFLToolWindowForm::HandleDragOver(QDropEvent* event) {
    bool accept = false;
    QObject* source = event->source();
    // The source is null when the drag comes from another program, which therefore never counts as
    // coming from this window.
    const bool fromHere = source && (source == this || isAncestorOf(qobject_cast<QWidget*>(source)));
    try {
        accept = !fromHere && AcceptsDraggedItems(DraggedPlaylistOf(event->mimeData()));
    } catch (const std::exception&) {
        // Data that cannot be read counts as a refusal; the exception must not escape into Qt's
        // event handling.
        accept = false;
    }
    if (accept) {
        // Reports a copy to the drag's source whatever action was proposed, so the source is not
        // told that its rows were moved.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TPFLToolWindowForm::dragEnterEvent(QDragEnterEvent* event) { HandleDragOver(event); }

void TPFLToolWindowForm::dragMoveEvent(QDragMoveEvent* event) { HandleDragOver(event); }

void TPFLToolWindowForm::dropEvent(QDropEvent* event) {
    HandleDragOver(event);
    if (!event->isAccepted())
        return;
    // A failure is logged here and goes no further. Since Load replaces the control last, the item
    // loaded before stays in place.
    try {
        Load(ItemForDrop(DraggedPlaylistOf(event->mimeData()), event->modifiers()));
    } catch (const std::exception& e) {
        if (TRef<ILogger> logger = Instance()->GetLogger())
            logger->SystemLog(lcError, Format(_("Error loading PFL item: %s"), e.what()));
    }
}

void TPFLToolWindowForm::btnPFLStartClick() {
    if (m_sourceControl)
        m_sourceControl->Play();
    UpdateControls();
}

void TPFLToolWindowForm::btnPFLPauseClick() {
    if (m_sourceControl)
        m_sourceControl->Pause();
    UpdateControls();
}

void TPFLToolWindowForm::btnPFLEndMonClick() {
    if (m_sourceControl)
        m_sourceControl->EndMon(-1);
    UpdateControls();
}

void TPFLToolWindowForm::btnPFLCloseClick() {
    ReleaseSourceControl();
    UpdateControls();
}

// Turns the slider value into a whole position: with a duration of 187, value 250 gives 46.75, cut
// to 46. Play follows, so moving the slider also resumes a paused item.
void TPFLToolWindowForm::tbPFLPositionChange() {
    if (m_updating || !m_sourceControl || !m_sourceControl->IsCueable())
        return;
    const int p = std::min(tbPFLPosition->value(), kPFLScale);
    m_sourceControl->SetPosition(std::trunc(m_sourceControl->GetDuration() * p / kPFLScale));
    m_sourceControl->Play();
    UpdateControls();
}

void TPFLToolWindowForm::timPFLTimer() {
    // Set before setValue below; otherwise each tick would count as a seek and restart a paused
    // item.
    m_updating = true;
    if (m_sourceControl && m_sourceControl->IsCueable()) {
        // Rounding up here matches the cut in tbPFLPositionChange: position 46 of 187 gives
        // 245.99, so 246, and 246 leads back to 46.
        const TTimeValue position = m_sourceControl->GetPosition();
        const TTimeValue duration = m_sourceControl->GetDuration();
        // A duration not known yet leaves the slider at its start.
        tbPFLPosition->setValue(
            duration > 0 ? static_cast<int>(std::ceil(position / duration * kPFLScale)) : 0);
        // Elapsed and remaining time, whole seconds cut off, the hours kept.
        pnlPFLTime->setText(ToQString(FormatTimeValue("hh:nn:ss", false, position) + " / " +
                                      FormatTimeValue("hh:nn:ss", false, duration - position)));
    }
    UpdateControls();
    m_updating = false;
}

// The previous m_updating is restored at the end rather than cleared, because timPFLTimer calls
// this with the flag already set.
void TPFLToolWindowForm::UpdateControls() {
    const bool updating = m_updating;
    m_updating = true;
    if (m_sourceControl) {
        const bool cueable = m_sourceControl->IsCueable();
        const bool playing = m_sourceControl->IsPlaying();
        btnPFLStart->setEnabled(true);
        btnPFLPause->setEnabled(true);
        btnPFLClose->setEnabled(true);
        tbPFLPosition->setEnabled(cueable);
        btnPFLEndMon->setEnabled(cueable);
        if (!cueable)
            pnlPFLTime->setText("---");
        // Pause looks pressed whenever a loaded item is not playing, for whatever reason.
        // setChecked does not emit clicked, so the click handlers are not run from here.
        btnPFLStart->setChecked(playing);
        btnPFLPause->setChecked(!playing);
    } else {
        for (QWidget* control : std::initializer_list<QWidget*>{btnPFLStart, btnPFLPause,
                                                                btnPFLEndMon, btnPFLClose,
                                                                tbPFLPosition})
            control->setEnabled(false);
        tbPFLPosition->setValue(0);
        btnPFLStart->setChecked(false);
        btnPFLPause->setChecked(false);
        pnlPFLTime->setText(ToQString(_("Drag item here")));
    }
    m_updating = updating;
}

} // namespace kestrova
