#pragma once
// TEditPlaylistItemForm: the item properties dialog. Its pages (every class registered under
// IEditPlaylistItemPageClass) edit a working copy of the item; OK assigns the copy to the
// caller's item. Besides editing it pre-listens to the copy on the "CueEditor" output, exports
// the copy to the file's tag, its sidecar file or its database, and takes the "EXTRAPFL"
// remote commands. Every open dialog is in one process-wide list (GUI thread, not owning),
// which the functions below work on.

#include "core/contracts/playlist_item.h"
#include "core/contracts/playlist_item_metadata.h"
#include "gui/base_instance_form.h"
#include "playout/source_control.h"

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QPushButton;
class QSlider;
class QTabWidget;
class QTimer;
class QToolButton;

namespace kestrova {

class IDatabase;
class IRemoteController;
class TItemPageSet;
class TBaseEditPlaylistItemPageForm;

// The cue editor page answers this, so that the extra PFL mode opens on it.
// A page class derives from it besides its form base.
class ICueEditorPage {
public:
    KESTROVA_INTERFACE("{C2BC994D-1ADF-4E9C-B5E2-3045B61814D4}");
    virtual ~ICueEditorPage() = default;
};

class TEditPlaylistItemForm : public TBaseInstanceForm {
    KESTROVA_FORM(TEditPlaylistItemForm)
public:
    // 0: properties (the last active page is remembered); 1: an item just made (nothing
    // remembered, nothing pre-listened); 2: extra PFL (pre-listens, opens the cue editor page).
    enum TMode : uint8_t { emProperties = 0, emNewItem = 1, emExtraPFL = 2 };
    static constexpr int kEndMonitorSeconds = 10;

    TEditPlaylistItemForm(QWidget* owner, const TInstanceRef& instance,
                          const TRef<IPlaylistItem>& item,
                          const TRef<IPlaylistItemMetadata>& context, uint8_t mode,
                          bool endMonitor, bool readOnly);
    ~TEditPlaylistItemForm() override;

    void FormCreate() override;
    void HandleMessage(const TMessageRef& message) override;

    // Modal: answers QDialog::Accepted after OK. The caller frees the dialog.
    int ShowModal();
    // The position timer's work: moves the track bar to the control's position.
    void TimerTick();

    // The buttons' and menu entries' work, also for the remote commands.
    void OkClick();
    void CancelClick();
    void ExportTag();
    void ExportKMD();
    void ExportDatabase();
    void PlaybackClick();
    void EndMonClick();

    const TRef<IPlaylistItem>& CallerItem() const { return m_callerItem; }
    const TRef<IPlaylistItem>& WorkingItem() const { return m_workingItem; }
    const TRef<IPlaylistItemMetadata>& WorkingContext() const { return m_workingContext; }
    const TRef<ISourceControl>& SourceControl() const { return m_sourceControl; }
    uint8_t Mode() const { return m_mode; }
    bool IsReadOnly() const { return m_readOnly; }
    // Released dialogs are on their way out: hidden, freed by the event loop.
    bool IsReleased() const { return m_released; }
    TItemPageSet& Pages() const { return *m_pages; }
    // The page of that class, or null.
    TBaseEditPlaylistItemPageForm* FindPage(const std::string& classID) const;
    // The pre-listen control, made when there is none yet.
    TRef<ISourceControl> WantSourceControl();

    // Every dialog open now, oldest first.
    static const std::vector<TEditPlaylistItemForm*>& OpenDialogs();

    // A mode-0 dialog, shown non-modally.
    static TEditPlaylistItemForm* ShowPlaylistItemProperties(
        QWidget* owner, const TInstanceRef& instance, const TRef<IPlaylistItem>& item,
        const TRef<IPlaylistItemMetadata>& context);
    // A mode-2 dialog, shown non-modally, playing from the end with endMonitor.
    static TEditPlaylistItemForm* ShowExtraPFL(QWidget* owner, const TInstanceRef& instance,
                                               const TRef<IPlaylistItem>& item,
                                               const TRef<IPlaylistItemMetadata>& context,
                                               bool endMonitor);
    // Frees the extra PFL dialog (mode 2) of that very item reference; a properties dialog of
    // the same item stays, so a remote command cannot throw away the operator's unsaved edits.
    static void CloseExtraPFL(const TRef<IPlaylistItem>& item);
    // The extra PFL dialog of that very item reference, or null.
    static TEditPlaylistItemForm* FindExtraPFL(const TRef<IPlaylistItem>& item);
    // Closes the item's extra PFL dialog when one is open, else shows one.
    static void ShowEditPlaylistItemForm(QWidget* owner, const TInstanceRef& instance,
                                         const TRef<IPlaylistItem>& item,
                                         const TRef<IPlaylistItemMetadata>& context,
                                         bool endMonitor);

    // After OK of a non-modal dialog; clearing release keeps the dialog open.
    std::function<void(TEditPlaylistItemForm* sender, bool& release)> OnConfirm;
    // First thing when the dialog goes.
    std::function<void(TEditPlaylistItemForm* sender)> OnDestroy;

    QTabWidget* pcMain = nullptr;
    QWidget* pnlButtons = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnExport = nullptr;
    QMenu* mnuExport = nullptr;
    QAction* miExportTag = nullptr;
    QAction* miExportKMD = nullptr;
    QAction* miExportDatabase = nullptr;
    QTimer* timExportButton = nullptr;
    QWidget* pnlPlayback = nullptr;
    QToolButton* btnPlayback = nullptr;
    QToolButton* btnEndMon = nullptr;
    QSlider* tbPlaybackPosition = nullptr;
    QTimer* timPlayback = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateSourceControl();
    void ReleaseSourceControl();
    void UpdatePlaybackButtons();
    void UpdateCaption();
    void TrackBarChange(int value);
    void ExportDone();
    // Stores every page that applies into the working item.
    void StorePages();
    // A non-modal dialog hides and is freed by the event loop; a modal one ends.
    void Release(int result);

    TRef<IPlaylistItem> m_callerItem;
    TRef<IPlaylistItemMetadata> m_callerContext;
    TRef<IPlaylistItem> m_workingItem;
    TRef<IPlaylistItemMetadata> m_workingContext;
    TRef<ISourceControl> m_sourceControl;
    TRef<IDatabase> m_database;
    TRef<IRemoteController> m_remoteController;
    std::unique_ptr<TItemPageSet> m_pages;
    uint8_t m_mode;
    bool m_endMonitor;
    bool m_readOnly;
    bool m_updating = false;
    bool m_modal = false;
    bool m_released = false;
};

// Registers the dialog behind the player panels' extra PFL hooks, their properties entry and
// the list views' modal properties dialog.
void RegisterItemPropertiesDialog();

} // namespace kestrova
