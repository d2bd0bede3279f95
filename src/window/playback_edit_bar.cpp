/*
 * Shows one playlist item in a row of fields and writes each edit straight back to it, with no
 * separate save step. SetEditItem picks the item and its list; FillEditBar copies the item's
 * values into the fields. Filling sets off the same change signals as typing, so m_filling is set
 * meanwhile and the Write methods return early. Edits run through Guarded, which passes failures
 * to OnError. The move buttons act on the list and look the item's position up afresh each time.
 */
#include "window/playback_edit_bar.h"

#include "window/playback_control_bar.h"

#include "core/base_list.h"
#include "core/enum_names.h"
#include "core/observable.h"
#include "core/translate.h"
#include "gui/icons/png_image_list.h"
#include "gui/qt_text.h"
#include "gui/widgets/item_fillers.h"
#include "gui/widgets/skinned_button.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QTimeEdit>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrova {

namespace {

constexpr int kEditBarButtonSize = 30;
// The last millisecond of the day, the highest value a valid QTime can have.
constexpr int64_t kEditBarMaxMilliseconds = kMSecsPerDay - 1;

// Rounds to milliseconds and limits the result to one day: 93.4567 seconds become 00:01:33.457, 25
// hours become 23:59:59.999 and a negative value becomes midnight.
QTime EditBarTimeOfDay(double seconds) {
    auto ms = static_cast<int64_t>(std::llround(seconds * 1000.0));
    ms = std::clamp<int64_t>(ms, 0, kEditBarMaxMilliseconds);
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

QTimeEdit* NewEditBarTimeField(QWidget* parent) {
    auto* field = new QTimeEdit(parent);
    field->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // Without keyboard tracking, timeChanged waits until typing is finished, by Enter or by
    // leaving the field, so a half-typed time is not written to the item.
    field->setKeyboardTracking(false);
    // ClearFixTime relies on this minimum: Qt shows a field's special text just when the field
    // stands at its minimum.
    field->setMinimumTime(QTime(0, 0, 0));
    return field;
}

TSkinnedButton* NewEditBarButton(QWidget* parent) {
    auto* button = new TSkinnedButton(parent);
    button->setFixedSize(kEditBarButtonSize, kEditBarButtonSize);
    // Clicking a button leaves the keyboard focus in the field being edited.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TPlaybackEditBar::TPlaybackEditBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(3);
    m_timing = NewEditBarButton(this);
    m_timing->setToolTip(ToQString(_("Timing")));
    m_fixTime = NewEditBarTimeField(this);
    m_fixTime->setToolTip(ToQString(_("Fixed time")));
    m_hourly = NewEditBarButton(this);
    m_hourly->setToolTip(ToQString(_("Hourly fixed time")));
    m_duration = NewEditBarTimeField(this);
    m_duration->setToolTip(ToQString(_("Duration")));
    m_comment = new QLineEdit(this);
    m_comment->setPlaceholderText(ToQString(_("Comment")));
    m_endType = new QLineEdit(this);
    m_endType->setPlaceholderText(ToQString(_("End type")));
    m_endType->setMaximumWidth(120);
    m_up = NewEditBarButton(this);
    m_up->setToolTip(ToQString(_("Move up")));
    m_down = NewEditBarButton(this);
    m_down->setToolTip(ToQString(_("Move down")));
    for (QWidget* control : std::initializer_list<QWidget*>{m_timing, m_fixTime, m_hourly,
                                                           m_duration, m_comment})
        layout->addWidget(control);
    layout->setStretchFactor(m_comment, 1);
    layout->addWidget(m_endType);
    layout->addWidget(m_up);
    layout->addWidget(m_down);

    m_timingMenu = new QMenu(this);
    // The group makes the checkable entries exclusive, so the menu marks one timing at a time.
    auto* group = new QActionGroup(m_timingMenu);
    const TPNGImageList& images = TimingImages(16);
    for (size_t i = 0; i < EnumCount<TTiming>(); ++i) {
        const auto timing = static_cast<TTiming>(i);
        QAction* action = m_timingMenu->addAction(images.Icon(static_cast<int>(i)),
                                                  ToQString(TimingCaption(timing)));
        action->setData(static_cast<int>(i));
        action->setCheckable(true);
        group->addAction(action);
        // The timing is captured by value because the loop variable is gone by the time the entry
        // is chosen.
        connect(action, &QAction::triggered, this,
                [this, timing] { Guarded("timing", [&] { ChooseTiming(timing); }); });
    }

    connect(m_timing, &QAbstractButton::clicked, this, [this] { PopupTimingMenu(); });
    connect(m_hourly, &QAbstractButton::clicked, this,
            [this] { Guarded("hourly fixed time", [&] { ToggleHourlyFixTime(); }); });
    connect(m_up, &QAbstractButton::clicked, this,
            [this] { Guarded("up", [&] { MoveEditItem(-1); }); });
    connect(m_down, &QAbstractButton::clicked, this,
            [this] { Guarded("down", [&] { MoveEditItem(1); }); });
    connect(m_fixTime, &QTimeEdit::timeChanged, this,
            [this] { Guarded("fixed time", [&] { WriteFixTime(); }); });
    connect(m_duration, &QTimeEdit::timeChanged, this,
            [this] { Guarded("duration", [&] { WriteDuration(); }); });
    connect(m_comment, &QLineEdit::textChanged, this,
            [this] { Guarded("comment", [&] { WriteComment(); }); });
    connect(m_endType, &QLineEdit::textChanged, this,
            [this] { Guarded("end type", [&] { WriteEndType(); }); });

    // The empty state has to be set up here: a first SetEditItem without an item finds nothing
    // changed and returns before it would do so.
    ClearFixTime();
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_timing, m_fixTime, m_hourly, m_duration, m_comment, m_endType, m_up, m_down})
        control->setEnabled(false);
}

// Stops exceptions from escaping into Qt's signal handling. OnError is called inside the catch
// block, so it can still rethrow the current exception to examine it; if it is not set, the error
// is dropped.
void TPlaybackEditBar::Guarded(const char* where, const std::function<void()>& action) {
    try {
        action();
    } catch (...) {
        if (OnError)
            OnError(where);
    }
}

bool TPlaybackEditBar::SetEditItem(const TRef<IPlaylistItem>& item,
                                   const TRef<IPlaylistItemMetadata>& metadata,
                                   const TRef<IPlaylist>& list, bool topLevel) {
    // Compares identities, not contents. For the same item the fields stay as they are, but its
    // place in the list may have changed, so the move buttons are refreshed.
    if (item.get() == m_item.get() && metadata.get() == m_metadata.get() &&
        list.get() == m_list.get()) {
        UpdateMoveButtons();
        return false;
    }
    m_item = item;
    m_metadata = metadata;
    m_list = list;
    m_topLevel = item && topLevel;
    if (m_item) {
        m_timing->setEnabled(m_topLevel);
        m_comment->setEnabled(true);
        m_endType->setEnabled(true);
        // Duration depends on the item's own capabilities, whereas the fixed time and hourly
        // controls depend on the timing and are enabled in FillEditBar.
        m_duration->setEnabled(m_item->GetCapabilities().Contains(picEditDuration));
        UpdateMoveButtons();
        FillEditBar();
    } else {
        // ClearFixTime restores the flag as it found it, so it is still set for the clear calls
        // after it, which emit textChanged.
        m_filling = true;
        for (QWidget* control : std::initializer_list<QWidget*>{
                 m_timing, m_fixTime, m_hourly, m_duration, m_comment, m_endType, m_up, m_down})
            control->setEnabled(false);
        ClearFixTime();
        m_comment->clear();
        m_endType->clear();
        m_timing->SetImageIndex(-1);
        m_hourly->SetActive(false);
        m_filling = false;
    }
    m_timing->update();
    m_hourly->update();
    m_up->update();
    return true;
}

void TPlaybackEditBar::ClearFixTime() {
    // A time field always holds a time: at its minimum it shows the blank instead.
    const bool filling = std::exchange(m_filling, true);
    // The text must be a space: Qt treats an empty special text as none and would show 00:00:00.
    m_fixTime->setSpecialValueText(QStringLiteral(" "));
    m_fixTime->setTime(m_fixTime->minimumTime());
    m_filling = filling;
}

// Searched on each call, since the list can change between calls. Callers take a negative result
// as nothing to move.
int32_t TPlaybackEditBar::EditIndex() {
    if (!m_item || !m_list)
        return -1;
    return m_list->IndexOf(IBaseList::TItem(m_item.get()));
}

void TPlaybackEditBar::UpdateMoveButtons() {
    const int32_t index = EditIndex();
    m_up->setEnabled(index > 0);
    // The index test comes first because m_list may be null, in which case the index is -1. In a
    // list of three, row 0 can only go down and row 2 only up; a single row can do neither.
    m_down->setEnabled(index >= 0 && index < m_list->GetCount() - 1);
}

void TPlaybackEditBar::FillEditBar() {
    if (!m_item)
        return;
    m_filling = true;
    try {
        const TTiming timing = m_item->GetTiming();
        m_timing->SetImageIndex(static_cast<int>(timing));
        // A fixed time can be edited just for top-level items with hard or soft timing.
        const bool fixed = m_topLevel && (timing == timHard || timing == timSoft);
        m_fixTime->setEnabled(fixed);
        m_hourly->setEnabled(fixed);
        m_hourly->SetActive(m_item->GetOptions().Contains(pioHourlyFixTime));
        const double fix = m_item->GetFixTime().Value;
        // Switches off the blank left by ClearFixTime, so that a fixed time of midnight is
        // readable as 00:00:00.
        m_fixTime->setSpecialValueText(QString());
        // The fraction of the day is the time and the whole part is left out: 45000.75 shows as
        // 18:00:00.
        m_fixTime->setTime(EditBarTimeOfDay((fix - std::floor(fix)) * kSecondsPerDay));
        const QString comment = ToQString(m_item->GetComment());
        // setText moves the cursor to the end and clears the undo history, so it is skipped when
        // the text is already right.
        if (m_comment->text() != comment)
            m_comment->setText(comment);
        // A duration of a day or more is shown cut to the field's limit; m_filling keeps that
        // shortened value from being written back.
        m_duration->setTime(EditBarTimeOfDay(m_item->GetDuration()));
        const QString endType = ToQString(m_item->GetEndType());
        if (m_endType->text() != endType)
            m_endType->setText(endType);
    } catch (...) {
        // Were the flag left set after an exception, the Write methods would ignore later edits.
        m_filling = false;
        throw;
    }
    m_filling = false;
}

// Stores a fraction of a day without a date: 18:00:00 is 64,800,000 of 86,400,000 ms, so 0.75.
// FillEditBar reads it back the same way.
void TPlaybackEditBar::WriteFixTime() {
    if (m_filling || !m_item)
        return;
    m_item->SetFixTime(TDateTime(m_fixTime->time().msecsSinceStartOfDay() /
                                 static_cast<double>(kMSecsPerDay)));
}

void TPlaybackEditBar::WriteDuration() {
    if (m_filling || !m_item)
        return;
    // The item's duration is in seconds: 00:01:30 gives 90,000 ms and is stored as 90.0.
    m_item->SetDuration(m_duration->time().msecsSinceStartOfDay() / 1000.0);
}

// Runs on each keystroke, as textChanged does not wait for the end of typing the way the time
// fields do.
void TPlaybackEditBar::WriteComment() {
    if (m_filling || !m_item)
        return;
    m_item->SetComment(FromQString(m_comment->text()));
}

void TPlaybackEditBar::WriteEndType() {
    if (m_filling || !m_item)
        return;
    m_item->SetEndType(FromQString(m_endType->text()));
}

void TPlaybackEditBar::MoveEditItem(int step) {
    const int32_t index = EditIndex();
    if (index < 0)
        return;
    // Checked again although the buttons are disabled at the ends, because the list may have
    // changed since UpdateMoveButtons last ran.
    const int32_t target = index + step;
    if (target < 0 || target >= m_list->GetCount())
        return;
    {
        // The bracket closes right after the move, so the button update and OnItemMoved come after
        // the list's update has ended.
        TUpdateBracket<IBaseList> update(static_cast<IBaseList*>(m_list.get()));
        m_list->Move(index, target);
    }
    UpdateMoveButtons();
    if (OnItemMoved)
        OnItemMoved(m_item);
}

void TPlaybackEditBar::ChooseTiming(TTiming timing) {
    if (!m_item)
        return;
    m_item->SetTiming(timing);
    // The new timing changes the button's glyph and whether a fixed time can be edited, so the
    // whole bar is filled again from the item.
    FillEditBar();
}

void TPlaybackEditBar::ToggleHourlyFixTime() {
    if (!m_item)
        return;
    // Starts from the item's current options, so the other options are kept and the button's look
    // follows what was written.
    const TPlaylistItemOptions options = WithToggled(m_item->GetOptions(), pioHourlyFixTime);
    m_item->SetOptions(options);
    m_hourly->SetActive(options.Contains(pioHourlyFixTime));
}

void TPlaybackEditBar::PopupTimingMenu() {
    if (!m_item)
        return;
    const int timing = static_cast<int>(m_item->GetTiming());
    // The check marks are set on opening, so they show the timing as it is now, even if it was
    // changed elsewhere. setChecked does not emit triggered, so nothing is written to the item.
    for (QAction* action : m_timingMenu->actions())
        action->setChecked(action->data().toInt() == timing);
    m_timingMenu->popup(m_timing->mapToGlobal(QPoint(0, m_timing->height())));
}

} // namespace kestrova
