#pragma once
// TCartSetButtons: the favourite cart sets as a row of tabs or a column of buttons, of which one
// or none is selected. A click on another one tells OnSelect; setting the selection from the
// program tells nothing. GUI thread only.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QBoxLayout;

namespace kestrova {

class TCartSetButtons : public QWidget {
public:
    // Qt::Horizontal: tabs along the top; Qt::Vertical: a column of buttons.
    TCartSetButtons(QWidget* parent, Qt::Orientation orientation);

    void SetNames(const std::vector<std::string>& names);
    int Count() const { return static_cast<int>(m_items.size()); }
    QAbstractButton* Button(int index) const { return m_items.at(static_cast<size_t>(index)); }
    // -1 for none.
    int CurrentIndex() const { return m_current; }
    void SetCurrentIndex(int index);
    // The font of the captions; the tabs' height follows it.
    void SetCaptionFont(const QFont& font);

    std::function<void(int index)> OnSelect;

private:
    void Clicked(int index);

    Qt::Orientation m_orientation;
    QBoxLayout* m_layout = nullptr;
    std::vector<QAbstractButton*> m_items;
    int m_current = -1;
};

} // namespace kestrova
