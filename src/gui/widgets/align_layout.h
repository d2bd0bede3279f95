#pragma once
// TAlignLayout places a panel's controls by side, the way the player skins describe them: Top
// controls first, full width, downward in their order; then Bottom ones, full width, upward so
// that their order reads top to bottom; then Left and Right in the height that is left (Right
// ones so that their order reads left to right); Client controls take the rest. Each control
// keeps its margins. Controls without alignment keep their own position and size. Hidden
// controls take no room.

#include <QLayout>
#include <QMargins>

#include <vector>

namespace kestrova {

enum class TAlign { None, Top, Bottom, Left, Right, Client };

struct TAlignSettings {
    TAlign align = TAlign::None;
    QRect bounds;          // position of an unaligned control; width / height of an aligned one
    QMargins margins{3, 3, 3, 3};
    bool autoSize = false; // the size follows the control's size hint
};

class TAlignLayout : public QLayout {
public:
    explicit TAlignLayout(QWidget* parent = nullptr);
    ~TAlignLayout() override;

    // Adds the control, or changes its settings when it is in the layout already.
    void SetControl(QWidget* control, const TAlignSettings& settings);
    // The settings of a control in the layout; the defaults for any other.
    TAlignSettings Settings(QWidget* control) const;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return static_cast<int>(m_entries.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct TEntry {
        QLayoutItem* item;
        TAlignSettings settings;
    };
    QSize SizeOf(const TEntry& entry) const;

    std::vector<TEntry> m_entries;
};

} // namespace kestrova
