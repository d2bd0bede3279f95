/*
 * Runs one playlist window: it builds the control bar, edit bar, optional waveform panel and row
 * view, and keeps them in step with the playback control. Button clicks go through ButtonClicked
 * to the control, the view or the form's own state. Changes come back as queued messages to
 * HandleMessage, which refreshes the bars, while a timer refreshes what depends on the clock. A
 * selection change in the view ends in UpdateEditBar, which feeds both the edit bar and the
 * waveform. FormCreate must have run before the other methods, since they use its widgets without
 * null checks.
 */
#include "window/playback_form.h"

#include "core/contracts/graphical_cueing_module.h"
#include "core/contracts/logger.h"
#include "core/module_lookup.h"
#include "core/translate.h"
#include "core/vcl_message_queue.h"
#include "editors/edit_event_list_form.h"
#include "gui/icons/png_image_list.h"
#include "gui/options/option_sets.h"
#include "gui/qt_text.h"
#include "gui/waveform/waveform_display.h"
#include "gui/widgets/item_fillers.h"
#include "gui/widgets/skinned_button.h"
#include "window/playback_edit_bar.h"
#include "window/playback_tree_view.h"
#include "window/window_errors.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace kestrova {

namespace {

constexpr int kPlaybackFormBarHeight = 30;
constexpr int kPlaybackFormWaveformHeight = 110;

// The captions of the buttons that show text; the others show only their glyph.
const char* PlaybackFormCaption(TControlBarButton button) {
    // ASSIST appears twice because cbbAssistAuto is one button for both modes; UpdateControlBar
    // replaces its caption with AUTO while automation is on.
    switch (button) {
    case cbbAssistAuto: return "ASSIST";
    case cbbAssist: return "ASSIST";
    case cbbAuto: return "AUTO";
    case cbbStop: return "STOP";
    case cbbPlay: return "PLAY";
    case cbbNext: return "NEXT";
    default: return "";
    }
}

// Image index within the control bar images, or -1 for a button without a glyph. The timing button
// also gets -1 here, as its pictures come from a separate image set.
int PlaybackFormGlyph(TControlBarButton button) {
    switch (button) {
    case cbbStop: return cbiAutomationStop;
    case cbbPlay: return cbiAutomationPlay;
    case cbbNext: return cbiAutomationNext;
    case cbbHidePlayedItems: return cbiTrash;
    case cbbEditBar: return cbiEdit;
    case cbbEditHourlyFixTime: return cbiReload;
    case cbbEditUp: return cbiUp;
    case cbbEditDown: return cbiDown;
    default: return -1;
    }
}

} // namespace

TPlaybackForm* TPlaybackForm::Create(QWidget* owner, const TInstanceRef& instance,
                                     const TRef<TPlaybackControl>& control) {
    // The create step runs on the finished object, not in the constructor, because FormCreate is
    // virtual and would not reach an override of a derived class from there.
    return RunFormCreate(new TPlaybackForm(owner, instance, control));
}

TPlaybackForm::TPlaybackForm(QWidget* owner, const TInstanceRef& instance,
                             const TRef<TPlaybackControl>& control)
    : TBaseInstanceForm(owner, instance), m_control(control) {
    // Rejecting a null control here lets the rest of the form dereference m_control without
    // checking it.
    if (!m_control)
        throw Exception("TPlaybackForm: no playback control");
}

TPlaybackForm::~TPlaybackForm() {
    // Ticks end first, then the queue is told to stop observing both objects while the form still
    // holds its references to them. The event list may be null; the control cannot be.
    m_timer.stop();
    if (TMessageQueue* queue = MessageQueue()) {
        if (m_eventList)
            queue->StopObserving(m_eventList.get());
        queue->StopObserving(m_control.get());
    }
}

void TPlaybackForm::FormCreate() {
    TBaseInstanceForm::FormCreate();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // The playlist's index selects its skins and its option entry, so playlist 2 reads its bar
    // options from "ControlBar2".
    const int32_t index = m_control->GetIndex();
    TRef<IConfiguration> config = Instance()->GetConfig();
    // The skins are loaded before the buttons are made, because the buttons are handed pointers
    // into m_skins. The array is a member, so those addresses hold as long as the form's members
    // exist.
    for (int i = 0; i < kControlBarButtonCount; ++i)
        LoadControlBarButtonSkin(m_skins[static_cast<size_t>(i)], static_cast<TControlBarButton>(i),
                                 config.get(), index);
    // May be null. In that case no waveform panel is built, and m_waveform and m_waveformPanel
    // stay null, which later code has to check.
    m_cueingModule = FindModule(Instance(), IGraphicalCueingModule::IID, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    CreateControlBar();
    m_editBar = new TPlaybackEditBar(this);
    m_editBar->OnError = [this](const char* where) { LogHandlerError(where); };
    m_editBar->OnItemMoved = [this](const TRef<IPlaylistItem>& item) { ItemMoved(item); };
    m_editBar->TimingButton().SetSkin(&m_skins[cbbEditTiming], &TimingImages(22),
                                      &DisabledTimingImages());
    m_editBar->HourlyFixTimeButton().SetSkin(&m_skins[cbbEditHourlyFixTime], &ControlBarImages(),
                                             &ControlBarDisabledImages());
    m_editBar->UpButton().SetSkin(&m_skins[cbbEditUp], &ControlBarImages(),
                                  &ControlBarDisabledImages());
    m_editBar->DownButton().SetSkin(&m_skins[cbbEditDown], &ControlBarImages(),
                                    &ControlBarDisabledImages());
    // The edit bar owns these four buttons; entering them in m_buttons lets code that walks the
    // whole array reach them like those of the control bar.
    m_buttons[cbbEditTiming] = &m_editBar->TimingButton();
    m_buttons[cbbEditHourlyFixTime] = &m_editBar->HourlyFixTimeButton();
    m_buttons[cbbEditUp] = &m_editBar->UpButton();
    m_buttons[cbbEditDown] = &m_editBar->DownButton();
    // The timing button is left out since it shows images from TimingImages rather than a fixed
    // control bar glyph.
    for (TControlBarButton button : {cbbEditHourlyFixTime, cbbEditUp, cbbEditDown})
        m_buttons[button]->SetImageIndex(PlaybackFormGlyph(button));
    m_editBar->setVisible(false);

    if (m_cueingModule) {
        m_waveformPanel = new QWidget(this);
        auto* panelLayout = new QVBoxLayout(m_waveformPanel);
        panelLayout->setContentsMargins(0, 0, 0, 0);
        m_waveform = new TWaveformDisplay(m_waveformPanel, Instance());
        panelLayout->addWidget(m_waveform);
        m_waveformPanel->setFixedHeight(kPlaybackFormWaveformHeight);
        m_waveformPanel->setVisible(false);
    }

    m_mainPanel = new QWidget(this);
    auto* mainLayout = new QVBoxLayout(m_mainPanel);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    m_view = new TPlaybackTreeView(m_mainPanel, Instance(), m_control);
    mainLayout->addWidget(m_view);
    // Exceptions are caught inside the slot because they must not travel through Qt's signal
    // dispatch.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        try {
            UpdateEditBar();
        } catch (...) {
            LogHandlerError("selection");
        }
    });
    // The button's look is the inverse of the option: it is active while played items are shown,
    // and inactive while plgoHidePlayedItems is set.
    m_view->OnOptionsChange = [this](TPlaybackTreeView&) {
        m_buttons[cbbHidePlayedItems]->SetActive(
            !m_view->GUIOptions().Contains(plgoHidePlayedItems));
        m_buttons[cbbHidePlayedItems]->update();
    };
    // OnMixEditor is tested at call time, not when connecting, so the owner can set it after the
    // form has been created.
    m_view->OnMixEditor = [this](TPlaybackTreeView&, const TRef<IPlaylist>& list) {
        if (OnMixEditor)
            OnMixEditor(*this, list);
    };

    // Without a configuration the defaults apply; with one, the same defaults are passed along to
    // the read.
    m_options = config ? ReadControlBarOptions(*config, ccGUI, Format("ControlBar%d", index),
                                               kControlBarOptionsDefault)
                       : kControlBarOptionsDefault;
    PlaceControlBar();

    TMessageQueue* queue = MessageQueue();
    queue->Observe(m_control.get());
    // Fetched before UpdateControlBar runs, as the visibility of the event button depends on
    // whether there is an event list.
    m_eventList = m_control->GetEventList();
    if (m_eventList)
        queue->Observe(m_eventList.get());

    UpdateControlBar();
    UpdateDurationButton();
    UpdateEventButton();
    // The edit bar starts without an item, matching its hidden state; UpdateEditBar supplies one
    // once the bar is shown.
    m_editBar->SetEditItem(nullptr, nullptr, nullptr, false);

    m_timer.setInterval(kTimerInterval);
    connect(&m_timer, &QTimer::timeout, this, [this] { TimerTick(); });
    m_timer.start();
}

void TPlaybackForm::CreateControlBar() {
    m_controlBar = new QWidget(this);
    m_controlBar->setObjectName(QStringLiteral("ControlBar"));
    auto* bar = new QHBoxLayout(m_controlBar);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(3);
    // The order of the enumerators matters: those up to cbbEditBar get a widget here, while the
    // edit bar supplies the others. A new enumerator's position therefore decides which bar has to
    // create it.
    for (int i = 0; i <= cbbEditBar; ++i) {
        const auto button = static_cast<TControlBarButton>(i);
        auto* widget = new TSkinnedButton(m_controlBar);
        widget->setObjectName(ToQString(ControlBarButtonName(button) + "Button"));
        widget->setFocusPolicy(Qt::NoFocus);
        widget->setText(QString::fromLatin1(PlaybackFormCaption(button)));
        widget->setFixedHeight(kPlaybackFormBarHeight);
        widget->SetSkin(&m_skins[static_cast<size_t>(i)], &ControlBarImages(),
                        &ControlBarDisabledImages());
        widget->SetImageIndex(PlaybackFormGlyph(button));
        // Widths also follow enumerator order: at least 76 up to cbbAuto, 70 up to cbbNext and 104
        // up to cbbEndTime. The remaining buttons show only a glyph and are fixed at 30, equal to
        // the bar height, which makes them square.
        if (button <= cbbNext)
            widget->setMinimumWidth(button <= cbbAuto ? 76 : 70);
        else if (button <= cbbEndTime)
            widget->setMinimumWidth(104);
        else
            widget->setFixedWidth(kPlaybackFormBarHeight);
        if (button == cbbHidePlayedItems)
            widget->setToolTip(ToQString(_("Show or hide played items")));
        else if (button == cbbEditBar)
            widget->setToolTip(ToQString(_("Show or hide the edit bar")));
        // The stretch takes up the spare width, pushing this button and those after it to the
        // right edge.
        if (button == cbbHidePlayedItems)
            bar->addStretch(1);
        bar->addWidget(widget);
        m_buttons[button] = widget;
        // The button is captured by value, since the loop variable is gone by the time a click
        // arrives.
        connect(widget, &QAbstractButton::clicked, this, [this, button] {
            try {
                ButtonClicked(button);
            } catch (...) {
                LogHandlerError(ControlBarButtonName(button).c_str());
            }
        });
    }
    // The clicked signal carries no modifier keys, so Shift has to be picked up from the mouse
    // press that precedes it.
    m_buttons[cbbNext]->installEventFilter(this);
}

// Lays the parts out from top to bottom: edit bar, waveform panel if there is one, then the view.
// The control bar goes before them or, with cboBottom, after them. Only the view has a stretch
// factor, so it takes the spare height.
void TPlaybackForm::PlaceControlBar() {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    while (layout->count() > 0)
        layout->takeAt(0);
    const bool bottom = m_options.Contains(cboBottom);
    if (!bottom)
        layout->addWidget(m_controlBar);
    layout->addWidget(m_editBar);
    if (m_waveformPanel)
        layout->addWidget(m_waveformPanel);
    layout->addWidget(m_mainPanel, 1);
    if (bottom)
        layout->addWidget(m_controlBar);
    m_controlBar->setVisible(m_options.Contains(cboVisible));
}

bool TPlaybackForm::eventFilter(QObject* watched, QEvent* event) {
    // The state is only noted here; the event still goes on to the base class and the button, so
    // the click happens as usual and NextClicked reads the flag.
    if (watched == m_buttons[cbbNext] && event->type() == QEvent::MouseButtonPress)
        m_nextShift = static_cast<QMouseEvent*>(event)->modifiers().testFlag(Qt::ShiftModifier);
    return TBaseInstanceForm::eventFilter(watched, event);
}

void TPlaybackForm::LogHandlerError(const char* where) {
    LogWindowHandlerError(Instance(), "Playlist window", where);
}

// --- The control bar

void TPlaybackForm::UpdateControlBar() {
    // Visibility depends on the bar options, on whether the control allows automation, on the
    // current mode and on the presence of an event list, so it is worked out again after each
    // playlist change.
    const TControlBarVisibility visible = ControlBarVisibility(
        m_options, m_control->GetOptions().Contains(plcoAllowAutomation),
        m_control->GetAutomation(), m_eventList != nullptr);
    m_buttons[cbbAssistAuto]->setVisible(visible.assistAuto);
    m_buttons[cbbAssist]->setVisible(visible.assist);
    m_buttons[cbbAuto]->setVisible(visible.automation);
    m_buttons[cbbStop]->setVisible(visible.stop);
    m_buttons[cbbPlay]->setVisible(visible.play);
    m_buttons[cbbNext]->setVisible(visible.next);
    m_buttons[cbbEvent]->setVisible(visible.event);
    m_buttons[cbbEndTime]->setVisible(visible.endTime);
    m_buttons[cbbAssistAuto]->setText(m_control->GetAutomation() ? QStringLiteral("AUTO")
                                                                 : QStringLiteral("ASSIST"));
    UpdateActiveLooks();
}

// ASSIST is lit when automation is off, and STOP and PLAY are always opposites. AUTO also depends
// on the current time, which is why TimerTick repeats that one calculation.
void TPlaybackForm::UpdateActiveLooks() {
    const bool automation = m_control->GetAutomation();
    const bool playing = m_control->GetAutomationPlaying();
    m_buttons[cbbAssistAuto]->SetActive(automation);
    m_buttons[cbbAssist]->SetActive(!automation);
    m_buttons[cbbAuto]->SetActive(
        AutoButtonActive(m_options, automation, playing, Instance()->FakeNow()));
    m_buttons[cbbStop]->SetActive(!playing);
    m_buttons[cbbPlay]->SetActive(playing);
    m_buttons[cbbHidePlayedItems]->SetActive(!m_view->GUIOptions().Contains(plgoHidePlayedItems));
    m_buttons[cbbEditBar]->SetActive(m_editBarVisible);
}

void TPlaybackForm::UpdateDurationButton() {
    // The values are collected first and passed together with the mode, so the text and the hint
    // are built from the same set of facts.
    TDurationFacts facts;
    facts.remainingCount = m_control->GetRemainingCount();
    facts.count = m_control->GetCount();
    facts.endTime = m_control->GetEndTime();
    facts.now = Instance()->FakeNow();
    facts.effectiveDuration = m_control->GetEffectiveDuration();
    std::string text, hint;
    DurationButtonText(m_durationMode, facts, text, hint);
    m_buttons[cbbEndTime]->setText(ToQString(text));
    m_buttons[cbbEndTime]->setToolTip(ToQString(hint));
}

void TPlaybackForm::UpdateEventButton() {
    // A time of -1 stands for no next event. It stays in place when there is no event list or when
    // the list has no next item for the current mode.
    TDateTime next(-1.0);
    if (m_eventList) {
        TRef<IEventListItem> event = m_control->GetAutomation()
                                         ? m_eventList->GetNextItemAutomation()
                                         : m_eventList->GetNextItemAssist();
        if (event)
            next = event->GetNextExecution();
    }
    std::string text, hint;
    EventButtonText(next, text, hint);
    m_buttons[cbbEvent]->setText(ToQString(text));
    m_buttons[cbbEvent]->setToolTip(ToQString(hint));
}

// The automation cases only command the control. The new looks are set when HandleMessage receives
// the control's PLAYLIST_CHANGE, not here.
void TPlaybackForm::ButtonClicked(TControlBarButton button) {
    switch (button) {
    case cbbAssistAuto: m_control->SetAutomation(!m_control->GetAutomation()); break;
    case cbbAssist: m_control->SetAutomation(false); break;
    case cbbAuto: m_control->SetAutomation(true); break;
    case cbbStop: m_control->AutomationStop(); break;
    case cbbPlay: m_control->AutomationPlay(); break;
    case cbbNext: NextClicked(); break;
    case cbbEvent:
        if (m_eventList)
            TEditEventListForm::Execute(this, Instance(), m_eventList, m_control->GetIndex());
        break;
    case cbbEndTime:
        // Steps through the modes 0, 1, 2 and back to 0; the text is refreshed at once rather than
        // at the next tick.
        m_durationMode = (m_durationMode + 1) % 3;
        UpdateDurationButton();
        break;
    case cbbHidePlayedItems: {
        const TPlaylistGUIOptions options = WithToggled(m_view->GUIOptions(), plgoHidePlayedItems);
        m_view->SetGUIOptions(options);
        m_buttons[cbbHidePlayedItems]->SetActive(!options.Contains(plgoHidePlayedItems));
        break;
    }
    case cbbEditBar: SetEditBarVisible(!m_editBarVisible); break;
    // The edit bar's own buttons are not connected to this method, so nothing is done for them.
    default: break;
    }
}

void TPlaybackForm::NextClicked() {
    // The bracket lives until the method returns, so it spans whichever of the three calls is
    // made, even if that call throws.
    TUpdateBracket<IBaseList> update(static_cast<IBaseList*>(m_control.get()));
    if (!m_control->GetAutomation())
        m_control->AssistNext();
    else if (m_nextShift)
        m_control->AutomationForceNext();
    else
        m_control->AutomationNext();
}

// Refreshes only the AUTO look and the count box, since both depend on the clock and can change
// without any message arriving. It runs every 100 ms, so work added here should stay light.
void TPlaybackForm::TimerTick() {
    try {
        const bool automation = m_control->GetAutomation();
        m_buttons[cbbAuto]->SetActive(AutoButtonActive(
            m_options, automation, m_control->GetAutomationPlaying(), Instance()->FakeNow()));
        m_buttons[cbbAuto]->update();
        UpdateDurationButton();
    } catch (...) {
        LogHandlerError("timer");
    }
}

// --- The edit bar

void TPlaybackForm::SetEditBarVisible(bool value) {
    // Set before UpdateEditBar is called, which reads the flag: hiding the bar thus also releases
    // its item and empties the waveform, and showing it picks up the current selection.
    m_editBarVisible = value;
    m_editBar->setVisible(value);
    if (m_waveformPanel)
        m_waveformPanel->setVisible(value);
    m_buttons[cbbEditBar]->SetActive(value);
    UpdateEditBar();
}

void TPlaybackForm::UpdateEditBar() {
    TRef<IPlaylistItem> item;
    TRef<IPlaylistItemMetadata> metadata;
    TRef<IPlaylist> list;
    if (m_editBarVisible) {
        const QModelIndexList rows = m_view->selectionModel()->selectedRows();
        // Exactly one selected row is needed. With none or several, or with a row that is not an
        // item, the references stay null and the bar is emptied.
        if (rows.size() == 1) {
            TListNode* node = m_view->Model().NodeAt(rows.front());
            if (node && node->kind == kNodeKindItem) {
                item = Supports<IPlaylistItem>(node->item);
                metadata = Supports<IPlaylistItemMetadata>(node->metadata);
                list = m_view->GetRowList(node);
            }
        }
    }
    // Metadata and list are dropped along with a missing item, so the bar never receives parts of
    // a row it cannot edit.
    if (!item)
        metadata = nullptr, list = nullptr;
    const bool topLevel = list && list.get() == m_view->Playlist().get();
    // SetEditItem comes first in the condition because it has to run even without a waveform. It
    // returns false when nothing changed, so repeated playlist messages do not set the same item
    // on the waveform again.
    if (m_editBar->SetEditItem(item, metadata, list, topLevel) && m_waveform)
        m_waveform->SetItem(item);
}

void TPlaybackForm::ItemMoved(const TRef<IPlaylistItem>& item) {
    m_view->RebuildRows();
    m_view->UpdateHiddenRows();
    // The moved row is a new row: it takes over the selection, so the item stays in the bar.
    TListNode* node = m_view->FindNodeByItem(TRef<IInterface>(item.get()));
    // Without a row for the item there is nothing to select or scroll to.
    if (!node)
        return;
    const QModelIndex index = m_view->Model().IndexOf(node);
    // Selecting the new row fires selectionChanged, and through it UpdateEditBar, so the bar needs
    // no separate refresh here.
    m_view->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(index);
}

// --- Messages

void TPlaybackForm::HandleMessage(const TMessageRef& iMessage) {
    try {
        const std::string type = iMessage->GetMessageType();
        const TObjectID sender = iMessage->GetSender();
        if (type == "PLAYLIST_CHANGE") {
            // Changes of other playlists are ignored.
            if (sender != m_control->GetObjectID())
                return;
            // Walks the whole array without null checks, so FormCreate has to fill every slot.
            for (TSkinnedButton* button : m_buttons)
                button->update();
            UpdateControlBar();
            UpdateDurationButton();
            UpdateEventButton();
            UpdateEditBar();
        } else if (type == "LIST_CHANGE") {
            if (m_eventList && sender == m_eventList->GetObjectID())
                UpdateEventButton();
        } else if (type == "PLAYLIST_ITEMCHANGE" || type == "PLAYLIST_METADATACHANGE") {
            const TRef<IPlaylistItem>& item = m_editBar->EditItem();
            // The first data value is the ID of the changed item. The bar is refilled only if that
            // is the item being edited; the count is checked first because a message may carry no
            // data.
            if (item && iMessage->GetDataCount() > 0 &&
                iMessage->GetData(0).AsInt64() == static_cast<int64_t>(item->GetObjectID()))
                m_editBar->FillEditBar();
        }
    } catch (...) {
        LogHandlerError(iMessage->GetMessageType().c_str());
    }
}

void TPlaybackForm::DeliverPendingMessages() {
    auto* queue = static_cast<TVCLMessageQueue*>(MessageQueue());
    // Handling a message in one queue can post to the other, so both are drained in turn. The
    // limit of three rounds keeps messages that trigger each other from holding the caller here
    // forever.
    for (int round = 0; round < 3; ++round) {
        while (queue && queue->DeliverOne() > 0) {
        }
        m_view->DeliverPendingMessages();
    }
}

} // namespace kestrova
