#pragma once
// TPlaybackEditBar: the strip of a playlist window in which the one selected item is edited in
// place: its timing (a button opening the timing menu), fixed time and the hourly repetition of
// it, duration, comment and end type, and buttons moving it up or down within its own list.
// Every edit is written to the item at once; the bar is refilled when the item changes.

#include "core/contracts/playlist.h"
#include "core/contracts/playlist_item.h"
#include "core/contracts/playlist_item_metadata.h"

#include <QWidget>

#include <functional>

class QLineEdit;
class QMenu;
class QTimeEdit;

namespace kestrova {

class TSkinnedButton;

class TPlaybackEditBar : public QWidget {
public:
    explicit TPlaybackEditBar(QWidget* parent);

    TSkinnedButton& TimingButton() { return *m_timing; }
    TSkinnedButton& HourlyFixTimeButton() { return *m_hourly; }
    TSkinnedButton& UpButton() { return *m_up; }
    TSkinnedButton& DownButton() { return *m_down; }
    QTimeEdit& FixTimeField() { return *m_fixTime; }
    QTimeEdit& DurationField() { return *m_duration; }
    QLineEdit& CommentField() { return *m_comment; }
    QLineEdit& EndTypeField() { return *m_endType; }
    QMenu& TimingMenu() { return *m_timingMenu; }

    const TRef<IPlaylistItem>& EditItem() const { return m_item; }
    const TRef<IPlaylist>& EditList() const { return m_list; }
    // The item to edit (null for none), with its metadata and the list holding its row; topLevel
    // when that list is the window's playlist. False when nothing changed.
    bool SetEditItem(const TRef<IPlaylistItem>& item, const TRef<IPlaylistItemMetadata>& metadata,
                     const TRef<IPlaylist>& list, bool topLevel);
    // Shows the item's current values.
    void FillEditBar();
    // Up and down follow the item's place in its list.
    void UpdateMoveButtons();

    // The item swaps places with its neighbour before (step -1) or after (step 1) it.
    void MoveEditItem(int step);
    void ChooseTiming(TTiming timing);
    void ToggleHourlyFixTime();
    // Opens the timing menu below the timing button, the edit item's timing checked.
    void PopupTimingMenu();

    // After a move: the window rebuilds its rows and shows the item's row.
    std::function<void(const TRef<IPlaylistItem>&)> OnItemMoved;
    // An edit control's handler failed; the window logs it (nothing is thrown through Qt).
    std::function<void(const char* where)> OnError;

private:
    void ClearFixTime();
    void WriteFixTime();
    void WriteDuration();
    void WriteComment();
    void WriteEndType();
    void Guarded(const char* where, const std::function<void()>& action);
    int32_t EditIndex();

    TSkinnedButton* m_timing = nullptr;
    QTimeEdit* m_fixTime = nullptr;
    TSkinnedButton* m_hourly = nullptr;
    QTimeEdit* m_duration = nullptr;
    QLineEdit* m_comment = nullptr;
    QLineEdit* m_endType = nullptr;
    TSkinnedButton* m_up = nullptr;
    TSkinnedButton* m_down = nullptr;
    QMenu* m_timingMenu = nullptr;

    TRef<IPlaylistItem> m_item;
    TRef<IPlaylistItemMetadata> m_metadata;
    TRef<IPlaylist> m_list;
    bool m_topLevel = false;
    bool m_filling = false; // the bar is being filled: its fields' changes are not edits
};

} // namespace kestrova
