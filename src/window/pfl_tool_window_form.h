#pragma once
// TPFLToolWindowForm ("PFLPlayer"): pre-listens to one item on the output "PFLScreenObject"
// without touching the playlists. An item dropped from the program's views (one row as a clone,
// several as a container of copies, with Shift as a hook container) or from other programs
// starts at once; it can be paused, positioned on a per-mille slider, played to its end or
// ejected. GUI thread only.

#include "core/contracts/playlist.h"
#include "gui/toolwindows/base_tool_window_form.h"

class QLabel;
class QSlider;
class QTimer;
class QToolButton;

namespace kestrova {

class ISourceControl;
class TPlaylistDropTarget;

class TPFLToolWindowForm : public TBaseToolWindowForm {
    KESTROVA_FORM(TPFLToolWindowForm)
public:
    static constexpr int kTimerInterval = 250; // ms

    TPFLToolWindowForm(QWidget* owner, const TInstanceRef& instance);
    ~TPFLToolWindowForm() override;
    static std::string GetClassID() { return "PFLPlayer"; }
    static std::string GetClassDescription() { return _("PFL Player"); }

    void FormCreate() override;

    // Pre-listens to item, ending what was pre-listened before.
    void Load(const TRef<IPlaylistItem>& item);
    // Whether a drag of these rows from the program's views may be dropped here.
    bool AcceptsDraggedItems(const TRef<IPlaylist>& items) const;
    // The item a drop of these rows loads.
    TRef<IPlaylistItem> ItemForDrop(const TRef<IPlaylist>& items, Qt::KeyboardModifiers modifiers);

    void btnPFLStartClick();
    void btnPFLPauseClick();
    void btnPFLEndMonClick();
    void btnPFLCloseClick();
    void tbPFLPositionChange();
    void timPFLTimer();
    void UpdateControls();

    const TRef<ISourceControl>& SourceControl() const { return m_sourceControl; }
    TPlaylistDropTarget* DropTarget() const { return m_dropTarget; }

    QSlider* tbPFLPosition = nullptr;
    QWidget* pnlBottom = nullptr;
    QToolButton* btnPFLStart = nullptr;
    QToolButton* btnPFLPause = nullptr;
    QToolButton* btnPFLEndMon = nullptr;
    QLabel* pnlPFLTime = nullptr;
    QTimer* timPFL = nullptr;
    QToolButton* btnPFLClose = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void HandleDragOver(QDropEvent* event);
    void ReleaseSourceControl();

    TRef<ISourceControl> m_sourceControl;
    TPlaylistDropTarget* m_dropTarget = nullptr;
    bool m_updating = false;
    bool m_firstShow = true;
};

} // namespace kestrova
