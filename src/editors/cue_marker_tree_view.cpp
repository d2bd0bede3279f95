/*
 * Draws one row per shown cue position type, with its colour, caption and time, and lets the user
 * change the positions of one playlist item. The buttons are real child widgets while the rest of
 * a row is painted, so LayoutRows, paintEvent and RowAt all take row positions from RowTop. Button
 * actions go through Execute; wheel and double click reach Nudge, Test or AskPosition directly.
 * Those three use m_item unchecked, so their callers make sure that an item is set. A position of
 * 0 counts as not set.
 */
#include "editors/cue_marker_tree_view.h"

#include "core/cue_positions.h"
#include "core/enum_names.h"
#include "core/enum_table.h"
#include "core/format.h"
#include "core/time_text.h"
#include "core/translate.h"
#include "gui/message_dialog.h"
#include "gui/qt_colors.h"
#include "gui/qt_text.h"

#include <QApplication>
#include <QDrag>
#include <QInputDialog>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace kestrova {

namespace {

// The rows' button geometry: left and width; a left below 0 counts from the view's right edge.
struct TCueButtonPlace {
    int left;
    int width;
};
// Indexed by TCueButtonKind, so the order must match the enum. In a view 800 wide SET starts at
// 800 - 244 = 556 and ends at 646, two before delete at 648.
constexpr std::array<TCueButtonPlace, 6> kCueButtonPlaces = {{
    {150, 30},   // minus
    {322, 30},   // plus
    {374, 100},  // AUTO
    {-244, 90},  // SET
    {-152, 30},  // delete
    {-120, 90},  // TEST
}};
constexpr int kCueButtonTop = 4;
constexpr int kCueButtonHeight = 28;
constexpr int kCueTimeRight = 310;
const QColor kCueButtonHeld(0xA6, 0xCA, 0xF0);   // sky blue
const QColor kCueButtonBorder(0x80, 0x80, 0x80);
const QColor kCueButtonDisabledText(0xC0, 0xC0, 0xC0);

// AUTO exists for three position types; the other kinds appear in each row. A cell without a
// button is null in m_buttons, so loops over the cells have to test for it.
bool CueButtonInRow(TCuePositionType type, TCueButtonKind kind) {
    return kind != cbkAuto || type == ptCueIn || type == ptFadeOut || type == ptCueOut;
}

std::string CueMarkerTimeText(TTimeValue value) {
    return FormatTimeValue("hh:n!n:ss.zzz", true, value);
}

} // namespace

TCueButton::TCueButton(QWidget* parent, TCuePositionType row, TCueButtonKind kind)
    : QAbstractButton(parent), m_row(row), m_kind(kind) {
    // The buttons take no focus when clicked, so keyboard focus stays where it was; wheelEvent
    // depends on that focus.
    setFocusPolicy(Qt::NoFocus);
    // Minus, plus and delete get no text because paintEvent draws them as shapes.
    switch (kind) {
    case cbkAuto: setText(QStringLiteral("AUTO")); break;
    case cbkSet: setText(QStringLiteral("SET")); break;
    case cbkTest: setText(QStringLiteral("TEST")); break;
    default: break;
    }
}

void TCueButton::mousePressEvent(QMouseEvent* event) {
    // Stored before the base call, which emits pressed: the SET handler runs inside that signal
    // and reads the modifiers. For the other buttons this keeps the keys held at the press, even
    // if they are let go before the click.
    m_pressModifiers = event->modifiers();
    QAbstractButton::mousePressEvent(event);
}

void TCueButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // drawRect with a one-pixel pen reaches one pixel past the rectangle's size, so the box is
    // made smaller to keep its right and bottom lines visible.
    const QRect box = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(rect(), isDown() ? kCueButtonHeld : palette().color(QPalette::Button));
    painter.setPen(kCueButtonBorder);
    painter.drawRect(box);
    const QColor ink = isEnabled() ? QColor(Qt::black) : kCueButtonDisabledText;
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(box).center();
    switch (m_kind) {
    case cbkMinus:
    case cbkPlus: {
        // The sign mirrors one triangle: with the centre at x 14.5, plus has its tip at 19.5 and
        // base at 10.5, minus its tip at 9.5 and base at 18.5.
        const double d = m_kind == cbkMinus ? -1 : 1;
        const QPointF arrow[3] = {{c.x() + 5 * d, c.y()}, {c.x() - 4 * d, c.y() - 6}, {c.x() - 4 * d, c.y() + 6}};
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawPolygon(arrow, 3);
        break;
    }
    case cbkDelete:
        painter.setPen(QPen(ink, 2));
        painter.drawLine(QPointF(c.x() - 5, c.y() - 5), QPointF(c.x() + 5, c.y() + 5));
        painter.drawLine(QPointF(c.x() - 5, c.y() + 5), QPointF(c.x() + 5, c.y() - 5));
        break;
    default:
        painter.setPen(ink);
        painter.drawText(box, Qt::AlignCenter, text());
        break;
    }
}

TCueMarkerTreeView::TCueMarkerTreeView(QWidget* parent) : QWidget(parent), m_shown(AllEnumValues<TCuePositionType>()) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumWidth(480);
    for (size_t t = 0; t < m_buttons.size(); ++t) {
        const auto type = static_cast<TCuePositionType>(t);
        for (size_t k = 0; k < 6; ++k) {
            const auto kind = static_cast<TCueButtonKind>(k);
            if (!CueButtonInRow(type, kind))
                continue;
            auto* button = new TCueButton(this, type, kind);
            m_buttons[t][k] = button;
            // SET takes the position at the press, so the operator hears no delay; the others
            // act on the click.
            if (kind == cbkSet)
                connect(button, &QAbstractButton::pressed, this, [this, button] {
                    Execute(button->Row(), button->Kind(), button->PressModifiers());
                });
            else
                connect(button, &QAbstractButton::clicked, this, [this, button] {
                    Execute(button->Row(), button->Kind(), button->PressModifiers());
                });
        }
    }
    LayoutRows();
    UpdateButtons();
}

void TCueMarkerTreeView::SetItem(const TRef<IPlaylistItem>& item) {
    m_item = item;
    UpdateButtons();
    update();
}

void TCueMarkerTreeView::SetShownTypes(TCuePositionTypes types) {
    m_shown = types;
    // A hidden row cannot stay selected, or wheel and drag would act on a type the user does not
    // see. OnSelect is not called for this.
    if (m_hasSelection && !m_shown.Contains(m_selected))
        m_hasSelection = false;
    LayoutRows();
    update();
}

void TCueMarkerTreeView::SetAutoCueAvailable(bool value) {
    m_autoCueAvailable = value;
    UpdateButtons();
}

// A hidden type is ignored. OnSelect fires only when the selection really changes, so selecting
// the same row again is silent.
void TCueMarkerTreeView::Select(TCuePositionType type) {
    if (!m_shown.Contains(type))
        return;
    const bool changed = !m_hasSelection || m_selected != type;
    m_hasSelection = true;
    m_selected = type;
    update();
    if (changed && OnSelect)
        OnSelect(type);
}

bool TCueMarkerTreeView::GetSelectedPositionType(TCuePositionType& oType) {
    if (!m_hasSelection)
        return false;
    oType = m_selected;
    return true;
}

// Ctrl is tested first and wins when Shift is held as well.
double TCueMarkerTreeView::StepFor(Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::ControlModifier)
        return kCtrlStep;
    if (modifiers & Qt::ShiftModifier)
        return kShiftStep;
    return kSmallStep;
}

TCueButton* TCueMarkerTreeView::Button(TCuePositionType type, TCueButtonKind kind) const {
    return m_buttons[type][kind];
}

// Counts the shown types before this one: if types 0, 2 and 3 are shown, type 3 starts at 2 *
// kRowHeight. Hidden types give -1, which callers use as the visibility test.
int TCueMarkerTreeView::RowTop(TCuePositionType type) const {
    if (!m_shown.Contains(type))
        return -1;
    int top = 0;
    for (size_t t = 0; t < static_cast<size_t>(type); ++t)
        if (m_shown.Contains(static_cast<TCuePositionType>(t)))
            top += kRowHeight;
    return top;
}

bool TCueMarkerTreeView::RowAt(int y, TCuePositionType& oType) const {
    for (size_t t = 0; t < m_buttons.size(); ++t) {
        const auto type = static_cast<TCuePositionType>(t);
        const int top = RowTop(type);
        // The lower edge belongs to the next row, so a y value matches one row at most.
        if (top >= 0 && y >= top && y < top + kRowHeight) {
            oType = type;
            return true;
        }
    }
    return false;
}

void TCueMarkerTreeView::LayoutRows() {
    int rows = 0;
    for (size_t t = 0; t < m_buttons.size(); ++t) {
        const auto type = static_cast<TCuePositionType>(t);
        const int top = RowTop(type);
        if (top >= 0)
            ++rows;
        for (size_t k = 0; k < 6; ++k) {
            TCueButton* button = m_buttons[t][k];
            if (!button)
                continue;
            button->setVisible(top >= 0);
            if (top < 0)
                continue;
            const TCueButtonPlace place = kCueButtonPlaces[k];
            const int left = place.left >= 0 ? place.left : width() + place.left;
            button->setGeometry(left, top + kCueButtonTop, place.width, kCueButtonHeight);
        }
    }
    setMinimumHeight(rows * kRowHeight);
}

void TCueMarkerTreeView::UpdateButtons() {
    const bool item = static_cast<bool>(m_item);
    // AUTO needs both the availability flag and the item's own capability; the other buttons need
    // just an item.
    const bool autoCue = item && m_autoCueAvailable && m_item->GetCapabilities().Contains(picAutoCue);
    for (auto& row : m_buttons)
        for (TCueButton* button : row)
            if (button)
                button->setEnabled(button->Kind() == cbkAuto ? autoCue : item);
}

void TCueMarkerTreeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // SET, delete and TEST are placed from the right edge, so they have to move with the width.
    LayoutRows();
}

void TCueMarkerTreeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(16);
    painter.setFont(font);
    for (size_t t = 0; t < m_buttons.size(); ++t) {
        const auto type = static_cast<TCuePositionType>(t);
        const int top = RowTop(type);
        if (top < 0)
            continue;
        const QRect row(0, top, width(), kRowHeight);
        const bool selected = m_hasSelection && m_selected == type;
        painter.fillRect(row, selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::Base));
        const QColor text = selected ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text);
        const QRect square(2, top + 2, 30, 30);
        painter.fillRect(square, ColorToQColor(CuePositionCategoryColor(GetCuePositionCategory(type))));
        painter.setPen(Qt::black);
        painter.drawRect(square.adjusted(0, 0, -1, -1));
        painter.setPen(text);
        painter.drawText(QRect(40, top + 4, 110, kRowHeight - 4), Qt::AlignLeft | Qt::AlignTop,
                         ToQString(EnumCaption(type)));
        if (m_item) {
            const TTimeValue value = m_item->GetCuePosition(type);
            if (value > 0)
                painter.drawText(QRect(180, top + 4, kCueTimeRight - 180, kRowHeight - 4),
                                 Qt::AlignRight | Qt::AlignTop, ToQString(CueMarkerTimeText(value)));
        }
    }
}

void TCueMarkerTreeView::mousePressEvent(QMouseEvent* event) {
    TCuePositionType type;
    if (RowAt(event->position().toPoint().y(), type))
        Select(type);
    m_pressPoint = event->position().toPoint();
    m_pressed = event->button() == Qt::LeftButton && m_hasSelection;
    QWidget::mousePressEvent(event);
}

void TCueMarkerTreeView::mouseMoveEvent(QMouseEvent* event) {
    // A drag starts only past the platform's drag distance, so a slightly shaky click remains a
    // click.
    if (!m_pressed || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before exec, which runs its own event loop until the drop, so one press starts one
    // drag.
    m_pressed = false;
    // In-process only: the waveform asks the drag's source for the type.
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setData(QStringLiteral("application/x-kestrova-cue-position"),
                  QByteArray::number(static_cast<int>(m_selected)));
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}

void TCueMarkerTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    TCuePositionType type;
    if (!m_item || !RowAt(event->position().toPoint().y(), type))
        return;
    Select(type);
    if (event->modifiers() & Qt::ShiftModifier)
        AskPosition(type);
    else
        Test(type);
}

void TCueMarkerTreeView::wheelEvent(QWheelEvent* event) {
    // Over a focused list the wheel scrolls; over an unfocused one it nudges the selected row.
    if (hasFocus() || !m_hasSelection || !m_item || event->angleDelta().y() == 0) {
        // An ignored event travels on to the parent, where a scroll area can use it.
        event->ignore();
        return;
    }
    Nudge(m_selected, event->angleDelta().y() > 0 ? kSmallStep : -kSmallStep);
    event->accept();
}

void TCueMarkerTreeView::Execute(TCuePositionType type, TCueButtonKind kind, Qt::KeyboardModifiers modifiers) {
    if (!m_item)
        return;
    Select(type);
    switch (kind) {
    case cbkMinus: Nudge(type, -StepFor(modifiers)); break;
    case cbkPlus: Nudge(type, StepFor(modifiers)); break;
    case cbkAuto:
        // The button state is refreshed by SetItem and SetAutoCueAvailable, so the item's
        // capability is read afresh at the moment of use.
        if (m_autoCueAvailable && m_item->GetCapabilities().Contains(picAutoCue))
            m_item->AutoSearchPosition(type);
        break;
    case cbkSet:
        // Clamped to the item's length; the inner max keeps the upper bound from falling below 0,
        // which std::clamp does not allow.
        if (OnGetPosition)
            m_item->SetCuePosition(type, std::clamp(OnGetPosition(), 0.0, std::max(0.0, m_item->GetDuration())));
        break;
    // Deleting writes 0, the value for which paintEvent leaves the time blank.
    case cbkDelete: m_item->SetCuePosition(type, 0); break;
    case cbkTest: Test(type); break;
    }
    update();
}

// Starts from the item's current position, so steps add up. A sum of 12.3456 is written as 12.346,
// and stepping past either end stops at 0 or the duration. OnPositionChanged gets the value
// written, not the one requested.
void TCueMarkerTreeView::Nudge(TCuePositionType type, double delta) {
    const TTimeValue duration = std::max(0.0, m_item->GetDuration());
    // Rounded to the millisecond, so that repeated steps do not collect binary fractions.
    const TTimeValue value =
        std::clamp(std::round((m_item->GetCuePosition(type) + delta) * 1000.0) / 1000.0, 0.0, duration);
    m_item->SetCuePosition(type, value);
    update();
    if (OnPositionChanged)
        OnPositionChanged(type, value);
}

void TCueMarkerTreeView::Test(TCuePositionType type) {
    TTimeValue from = m_item->GetCuePosition(type);
    // Cue out is tested from two seconds earlier so that the run up to it is heard: 180 starts at
    // 178, and 1.5 starts at 0. Nothing is written to the item.
    if (type == ptCueOut)
        from = std::max(0.0, from - 2.0);
    if (OnTestPosition)
        OnTestPosition(from);
}

void TCueMarkerTreeView::AskPosition(TCuePositionType type) {
    const std::string caption = EnumCaption(type);
    QInputDialog dialog(this);
    dialog.setWindowTitle(ToQString(caption));
    dialog.setLabelText(ToQString(Format(_("Enter new value for %s:"), caption)));
    dialog.setTextValue(ToQString(CueMarkerTimeText(m_item->GetCuePosition(type))));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::string text = FromQString(dialog.textValue());
    TTimeValue value = 0;
    // A typing slip must not delete the cue point: only a text of duration form is taken.
    if (!TryParseDuration(text, value)) {
        MessageDlgEx(Format(_("\"%s\" is not a valid time."), text), mtError, _("Error"), {_("OK")}, 0, 0);
        return;
    }
    // A valid time beyond the item's end is cut to it: 400 s on a 300 s item becomes 300.
    m_item->SetCuePosition(type, std::clamp(value, 0.0, std::max(0.0, m_item->GetDuration())));
    update();
}

} // namespace kestrova
