#pragma once
// TCueMarkerTreeView: one row per cue position type (those of its shown set), each with the
// position's category colour, caption and time, and the buttons that nudge, find, set, delete and
// test it. The cue editors show two of them (favourites and all markers) over the same item. A row
// dragged from the view offers its position type to a waveform (ICuePositionTypeSelector).
// TCueButton: a button of a row that remembers its row and kind and the keys held at its press.

#include "core/contracts/playlist_item.h"
#include "core/item_enums.h"
#include "gui/waveform/cue_position_type_selector.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <functional>

namespace kestrova {

class TCueMarkerTreeView;

enum TCueButtonKind : uint8_t { cbkMinus, cbkPlus, cbkAuto, cbkSet, cbkDelete, cbkTest };

class TCueButton : public QAbstractButton {
public:
    TCueButton(QWidget* parent, TCuePositionType row, TCueButtonKind kind);
    TCuePositionType Row() const { return m_row; }
    TCueButtonKind Kind() const { return m_kind; }
    Qt::KeyboardModifiers PressModifiers() const { return m_pressModifiers; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TCuePositionType m_row;
    TCueButtonKind m_kind;
    Qt::KeyboardModifiers m_pressModifiers;
};

class TCueMarkerTreeView : public QWidget, public ICuePositionTypeSelector {
public:
    static constexpr int kRowHeight = 36;
    static constexpr double kSmallStep = 0.01;
    static constexpr double kShiftStep = 0.1;
    static constexpr double kCtrlStep = 1.0;

    explicit TCueMarkerTreeView(QWidget* parent);

    void SetItem(const TRef<IPlaylistItem>& item);
    const TRef<IPlaylistItem>& Item() const { return m_item; }
    void SetShownTypes(TCuePositionTypes types);
    TCuePositionTypes ShownTypes() const { return m_shown; }
    // Whether AUTO can run at all (an automatic cue engine is registered).
    void SetAutoCueAvailable(bool value);

    bool HasSelection() const { return m_hasSelection; }
    TCuePositionType Selected() const { return m_selected; }
    void Select(TCuePositionType type);
    bool GetSelectedPositionType(TCuePositionType& oType) override;

    // The row's work, also for the remote commands: the step follows the modifiers (Ctrl winning
    // over Shift), the position stays within 0 .. the item's duration.
    void Execute(TCuePositionType type, TCueButtonKind kind, Qt::KeyboardModifiers modifiers = {});
    static double StepFor(Qt::KeyboardModifiers modifiers);

    TCueButton* Button(TCuePositionType type, TCueButtonKind kind) const;
    // The top of a row (rows of types not shown take no room), -1 when hidden.
    int RowTop(TCuePositionType type) const;
    // Asks for the new value of a position (Shift + double-click).
    void AskPosition(TCuePositionType type);

    std::function<TTimeValue()> OnGetPosition;
    std::function<void(TTimeValue)> OnSetPosition;
    std::function<void(TCuePositionType, TTimeValue)> OnPositionChanged;
    std::function<void(TTimeValue)> OnTestPosition;
    std::function<void(TCuePositionType)> OnSelect;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void LayoutRows();
    void UpdateButtons();
    bool RowAt(int y, TCuePositionType& oType) const;
    void Nudge(TCuePositionType type, double delta);
    void Test(TCuePositionType type);

    TRef<IPlaylistItem> m_item;
    TCuePositionTypes m_shown;
    bool m_autoCueAvailable = false;
    bool m_hasSelection = false;
    TCuePositionType m_selected = ptCueIn;
    std::array<std::array<TCueButton*, 6>, EnumCount<TCuePositionType>()> m_buttons{};
    QPoint m_pressPoint;
    bool m_pressed = false;
};

} // namespace kestrova
