/*
 * Shows a list of names as checkable buttons, of which at most one is checked. SetNames builds the
 * buttons anew and drops the selection. Clicks and the program both go through SetCurrentIndex,
 * but only Clicked calls OnSelect.
 */
#include "window/cart_set_buttons.h"

#include "gui/qt_text.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QToolButton>

namespace kestrova {

namespace {
constexpr int kCartSetTabPadding = 8; // pixels above and below a tab's caption
}

TCartSetButtons::TCartSetButtons(QWidget* parent, Qt::Orientation orientation)
    : QWidget(parent), m_orientation(orientation) {
    m_layout = new QBoxLayout(
        orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(orientation == Qt::Horizontal ? 0 : 2);
    // Stays the last entry of the layout, since buttons are inserted before it; it takes the spare
    // room and keeps them together at the start.
    m_layout->addStretch(1);
}

void TCartSetButtons::SetNames(const std::vector<std::string>& names) {
    // Deleting a button also takes it out of the layout. OnSelect runs inside a button's click, so
    // it must not call this.
    for (QAbstractButton* item : m_items) delete item;
    m_items.clear();
    m_current = -1;
    for (const std::string& name : names) {
        QAbstractButton* item;
        if (m_orientation == Qt::Horizontal) {
            auto* tab = new QToolButton(this);
            tab->setToolButtonStyle(Qt::ToolButtonTextOnly);
            tab->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
            item = tab;
        } else {
            item = new QPushButton(this);
        }
        item->setText(ToQString(name));
        item->setCheckable(true);
        item->setFocusPolicy(Qt::NoFocus);
        const int index = static_cast<int>(m_items.size());
        // A click checks or unchecks by itself; the selection is ours to show.
        connect(item, &QAbstractButton::clicked, this, [this, index] { Clicked(index); });
        m_layout->insertWidget(index, item);
        m_items.push_back(item);
    }
}

void TCartSetButtons::SetCurrentIndex(int index) {
    // An index out of range, such as 3 with three buttons, selects none.
    m_current = index >= 0 && index < Count() ? index : -1;
    for (int i = 0; i < Count(); ++i) m_items[static_cast<size_t>(i)]->setChecked(i == m_current);
}

void TCartSetButtons::SetCaptionFont(const QFont& font) {
    setFont(font);
    // Only tabs get a fixed height: a font 16 pixels high gives 16 + 2 * 8 = 32.
    if (m_orientation == Qt::Horizontal)
        setFixedHeight(QFontMetrics(font).height() + 2 * kCartSetTabPadding);
}

void TCartSetButtons::Clicked(int index) {
    const bool changed = index != m_current;
    // Comes first, so OnSelect already sees the new CurrentIndex. It also checks the selected
    // button again when a click on it has just unchecked it.
    SetCurrentIndex(index);
    if (changed && OnSelect)
        OnSelect(index);
}

} // namespace kestrova
