#pragma once
// TPlaybackTreeView: the grid in which the operator sees one playout playlist live: one row per
// item with its start time, the player holding it and that player's state, title and artist,
// duration, ramp, end type and link state, coloured and styled by the skin's rules. Containers
// and region containers open into child rows, underruns can be rows of their own, and a large
// countdown overlay can show ramps and ends over the grid. It follows its playlist through the
// messages of the playlist and its players, and takes items dropped onto it. The operator works
// on it through its context menu, keys and clicks, the remote control through "EXECUTE"
// commands addressed to its playlist, and screen readers through its accessible objects.

#include "gui/options/option_enums.h"
#include "gui/options/option_values.h"
#include "core/kestrova_reg_expr.h"
#include "gui/views/persistent_list_tree_view.h"
#include "gui/views/playlist_rows.h"
#include "gui/views/tree_accessible.h"
#include "playout/playback_control.h"
#include "window/playback_node.h"
#include "window/playlist_skin_rules.h"

#include <QTimer>

#include <array>

#include <functional>
#include <map>
#include <string>

namespace kestrova {

class TPlaybackRowDelegate;

class TPlaybackTreeView : public TPersistentListTreeView, public ITreeAccessibleSource {
public:
    enum TColumn { colTime, colTitle, colDuration, colRamp, colEnd, colLink, kColumnCount };
    // Roles beside Qt::DisplayRole: the parts of the time column, and the image names drawn.
    static constexpr int kStateTextRole = Qt::UserRole + 1;
    static constexpr int kTimeTextRole = Qt::UserRole + 2;
    static constexpr int kImageRole = Qt::UserRole + 3;

    using TOptionsChangeEvent = std::function<void(TPlaybackTreeView& sender)>;
    using TMixEditorEvent = std::function<void(TPlaybackTreeView& sender, const TRef<IPlaylist>&)>;

    TPlaybackTreeView(QWidget* parent, const TInstanceRef& instance,
                      const TRef<TPlaybackControl>& control);
    ~TPlaybackTreeView() override;

    TPlaybackControl& Control() { return *m_control; }
    const TRef<IPlaylist>& Playlist() const { return m_playlist; }

    // Options
    TPlaylistGUIOptions GUIOptions() const { return m_guiOptions; }
    void SetGUIOptions(TPlaylistGUIOptions value);
    void ApplyGUIOptions();
    TProgressBarOptions ProgressBarOptions() const { return m_progressBarOptions; }
    void SetProgressBarOptions(TProgressBarOptions value);
    void LoadSkin(const TStringArray& sections);
    const TPlaylistSkinRules& SkinRules() const { return m_rules; }
    bool ColumnWidthsFixed() const { return m_columnWidthsFixed; }

    TOptionsChangeEvent OnOptionsChange;
    TMixEditorEvent OnMixEditor;

    // Rows
    void RebuildRows();
    void UpdateUnderrunRows();
    void UpdateHiddenRows();
    // -2 for an overflowing item, -1 when unknown, else the row's start.
    virtual void GetRowStartTime(const TListNode& node, TDateTime& start);
    TPlayerState GetRowState(const TListNode& node);
    TColor GetRowColor(const TListNode& node);
    const TPlaybackRowFont& GetRowFont(const TListNode& node, TPlaylistFontCategory font,
                                       bool focusAware);
    int RowHeight(const TListNode& node);
    void LoadRowIcon(const TListNode& node, int size);
    // The row's comment button: checked expands the comment.
    void SetCommentExpanded(TListNode& node, bool expanded);
    void ReinitRow(TListNode& node);
    void ReinitAllRows();

    // Selection and positions
    // The focused row's item; null for no row, a region row or an underrun row.
    TRef<IPlaylistItem> GetFocusedItem();
    TRef<IPlaylist> GetSelectedList();
    TRef<IPlaylist> GetSelectedItems();
    TRef<IPlaylist> DeleteSelectedItems();
    TRef<IBaseList> GetNodeList(TListNode* node) override;
    TRef<IPlaylist> GetRowList(TListNode* node);
    bool GetInsertPosition(TListNode* node, TDropMode mode, int32_t& index,
                           TRef<IBaseList>& targetList) override;
    bool GetFocusedInsertPosition(int32_t& index, TRef<IBaseList>& targetList) override;

    // The lowest index in the playlist of any item of list; the playlist's count when none is there.
    int32_t GetLowestSelectedIndex(const TRef<IPlaylist>& list);
    // The focused item row's item with its nearest item sibling before (after) it, in playlist
    // order; an empty playlist when no item row is focused or it has no such sibling.
    TRef<IPlaylist> GetSelectionWithPrevious();
    TRef<IPlaylist> GetSelectionWithNext();

    // Operations of the menu, the keys and the remote commands.
    // Runs an "EXECUTE" command text addressed to this view; false when no pattern matched.
    bool ExecuteCommand(const std::string& command);
    void SelectionPFL();
    void PlaylistPFL();
    // The focused item row's properties dialog (needs kfProperties).
    void ShowFocusedProperties();
    void CreateContainerFromSelection(bool hook);
    void MarkSelectionAsPlayed();
    void RecycleSelection();
    void SkipToSelection();
    // The focused item's extra PFL window: on, off, or toggled.
    enum TExtraPFLSwitch { epOn, epOff, epToggle };
    void SwitchFocusedExtraPFL(TExtraPFLSwitch how);
    void LoadPlaylistFiles();
    void InsertPlaylistFiles();
    void AppendPlaylistFiles();
    void SavePlaylistFile();
    void CheckPlaylistForErrors();
    void Copy() override;
    void Cut() override;
    void Paste() override;

    // The context menu's own entries (the clipboard entries and "Delete" are the base's).
    struct TMenuEntries {
        QAction* PFL = nullptr;
        QAction* MixEditorPrevious = nullptr;
        QAction* MixEditorSelection = nullptr;
        QAction* MixEditorNext = nullptr;
        QAction* MixdownSelection = nullptr;
        QAction* CreateContainer = nullptr;
        QAction* CreateHookContainer = nullptr;
        QMenu* ThisPlaylist = nullptr;
        QAction* Load = nullptr;
        QAction* Insert = nullptr;
        QAction* Append = nullptr;
        QAction* Save = nullptr;
        QAction* PlaylistPFL = nullptr;
        QAction* Mixdown = nullptr;
        QAction* CheckErrors = nullptr;
        QMenu* Options = nullptr;
        QMenu* GUIOptions = nullptr;
        QMenu* ProgressBar = nullptr;
        QAction* Automation = nullptr;
        QAction* MarkAsPlayed = nullptr;
        QAction* SkipToHere = nullptr;
        QAction* Recycle = nullptr;
        QMenu* ItemOptions = nullptr;
        QMenu* Timing = nullptr;
        QAction* MassEdit = nullptr;
        QAction* Properties = nullptr;
    };
    const TMenuEntries& MenuEntries() const { return m_menu; }
    void PopupMenuPopup() override;

    // Screen readers: the view's accessible object, and each row's (made on first demand,
    // kept in the row's record and freed with the row).
    QAccessibleInterface* CreateAccessible() override;
    QAccessibleInterface* RowAccessible(TListNode* node);
    // "Playlist" with one playlist in the engine, else "Playlist <number>".
    QString AccessibleName();
    // The views send their accessibility events to Qt while its platform bridge is active, and
    // to a listener inside the process installed here (an empty one removes it), which hears
    // them also without a bridge. GUI thread only.
    using TAccessibleEventListener = std::function<void(QAccessibleEvent& event)>;
    static void SetAccessibleEventListener(TAccessibleEventListener listener);

    // Drag source: only playlists, only item rows.
    bool SupportsDragData(const TGUID& iid) override;
    TRef<IInterface> GetDragData(const TGUID& iid) override;

    // Live refresh: what the 50 ms timer runs.
    void UpdateOverlay();
    const std::string& OverlayText() const { return m_overlayText; }
    // Where the overlay text was last painted, in viewport coordinates.
    QRectF OverlayRect() const { return m_overlayRect; }
    QTimer& RefreshTimer() { return m_refreshTimer; }

    // Logs the exception being handled: nothing is thrown through Qt's event loop.
    void LogHandlerError(const char* where);
    // The view's queue: what the playlist, its players and the instance post to the view.
    TVCLMessageQueue& MessageQueue() { return ListQueue(); }
    // Delivers every message waiting in the view's queue now (the GUI thread's own work).
    void DeliverPendingMessages();

    // What a cell shows.
    QString StateText(const TListNode& node);
    QString TimeText(const TListNode& node);
    QString CellText(const TListNode& node, int column);
    std::string RowIconName(const TListNode& node);
    std::string LinkIconName(const TListNode& node);

    // Where the comment button of a row lies in its title cell.
    QRect CommentButtonRect(const QRect& titleCell) const;
    // Painting, called by the row delegate.
    void PaintCell(QPainter& painter, const QRect& rect, const TListNode& node, int column,
                   bool selected);

    void InitNode(TListNode& node) override;
    QVariant NodeData(const TListNode& node, int column, int role) override;
    bool SetNodeData(TListNode& node, int column, const QVariant& value, int role) override;
    Qt::ItemFlags NodeFlags(const TListNode& node, int column) override;
    QVariant HeaderData(int column, int role) override;

    int Level(const TListNode& node) const;
    TOrdinaryPlayerControl* PlayerAt(int32_t index);

protected:
    void HandleMessage(const TMessageRef& message) override;
    void RebuildNodes() override;

    void InsertList(const TRef<IPersistentList>& target, int32_t index,
                    Qt::KeyboardModifiers shift, const TRef<IPersistentList>& source) override;
    bool AcceptsForeignDrop(const QMimeData& data) override;
    void ForeignDrop(const QMimeData& data, const TRef<IBaseList>& target, int32_t index,
                     Qt::KeyboardModifiers shift) override;

    bool CanPaste() override;
    void BaseSelectionChanged(const QItemSelection& selected,
                              const QItemSelection& deselected) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

    void startDrag(Qt::DropActions supportedActions) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void ReadOptions();
    void ApplyColumnLayout(const std::string& widths, const std::string& hidden,
                           const std::string& order);
    void CollapseTopLevelRows();
    void ExpandNewSubtrees(TListNode* parent);
    TListNode* TopLevelRow(const TListNode& node) const;
    TListNode* FindTopLevelRowByID(TObjectID id);
    TListNode* FindTopLevelRowOfItem(IPlaylistItem* item);
    TPlaylistRowFacts RowFacts(const TListNode& node);
    bool IsOddRow(const TListNode& node);
    void RepaintColumn(int column);
    void RepaintCell(const TListNode& node, int column);
    void HandlePlaylistChange(TChangeFlags flags);
    void HandleItemChange(TObjectID id, TChangeFlags flags);
    void HandleMetadataChange(TObjectID id);
    void HandlePlayerChange(const TMessageRef& message);
    void HandlePlayerStart(const TMessageRef& message);
    int PlayerOfSender(TObjectID sender);
    int TimeColumnWidth();
    int CommentHeight(const TListNode& node);
    bool RowShowsProgressBar(const TListNode& node);
    void PaintCellContent(QPainter& painter, const QRect& rect, const TListNode& node, int column,
                          bool selected);
    void PaintTimeCell(QPainter& painter, const QRect& rect, const TListNode& node, bool selected);
    void PaintTitleCell(QPainter& painter, const QRect& rect, const TListNode& node, bool selected);
    void PaintIcon(QPainter& painter, const QRect& rect, const std::string& name, bool blended);
    void PaintOverlay(QPainter& painter);

    // Operations
    void BuildPopupMenu();
    void CompileCommandPatterns();
    bool ExecuteOptionCommand(const std::string& command);
    void MoveFocusedItem(int delta);
    void MoveCursor(bool down);
    void FocusOnly(TListNode* node);
    void ShowPFLContainer(const TRef<IPlaylist>& content, const std::string& title);
    bool HasMixdownModule();
    void Mixdown(const TRef<IPlaylist>& list);
    void CallMixEditor(const TRef<IPlaylist>& list);
    // The selected item rows' items and metadata in row order.
    std::vector<TListNode*> SelectedItemRows();
    void InsertPlaylistAtFocus(const TRef<IPlaylist>& list);
    void RunGuarded(const char* where, const std::function<void()>& job);
    void SendAccessibleEvent(TListNode* node, QAccessible::Event type);
    void RowsInserted(const QModelIndex& parent, int first, int last);
    void RowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);

    TRef<TPlaybackControl> m_control;
    TRef<IPlaylist> m_playlist;
    TRef<IStrings> m_regions;
    TPlaybackRowDelegate* m_delegate = nullptr;
    std::vector<IObservable*> m_observedPlayers;
    std::map<TObjectID, TChangeFlags> m_lastPlayerChange;

    TPlaylistGUIOptions m_guiOptions;
    bool m_guiOptionsSet = false;
    TProgressBarOptions m_progressBarOptions = kProgressBarOptionsDefault;
    int m_iconSize = 0;
    int m_progressBarHeight = 28;
    int m_progressBarMargin = 8;
    TProgressBarColors m_progressBarColors;
    TColor m_defaultRowColor = 0xFFFFFF;
    TColor m_playerBorderColor = 0;
    TColor m_selectedFontColor = 0xFFFFFF;
    TColor m_backgroundColor = 0xFFFFFF;
    bool m_hideSelection = false;
    bool m_gridLines = true;
    bool m_vertGridLines = false;
    bool m_gridSolid = false;
    TColor m_gridColor = 0xA0A0A0;
    int m_titlePercentage = 50;
    bool m_columnWidthsFixed = false;
    bool m_mainColumnFixed = false;
    int m_mainColumn = colTitle;
    TFontRecord m_overlayFont;
    TColor m_overlayBackground = 0;
    bool m_overlayHasBackground = false;
    int m_overlayOutlineWidth = 2;
    TColor m_overlayOutlineColor = 0xFFFFFF;
    std::string m_overlayPosition = "C";
    int m_overlayPaddingX = 0;
    int m_overlayPaddingY = 0;
    std::string m_overlayText;
    QRectF m_overlayRect;
    std::string m_durationFormat = "nn:ss";
    std::string m_rampFormat = "ss";
    std::string m_rampOverlayFormat = "ss";
    std::string m_eofOverlayFormat = "nn:ss";
    std::string m_clockFormat = "tt";
    std::string m_rampSeparator = "/";
    TPlaylistSkinRules m_rules;
    QTimer m_refreshTimer;

    TMenuEntries m_menu;
    QPoint m_mouseDownPoint;
    bool m_iconClickPending = false; // the press toggled an extra PFL window: no click follows
    // The command forms of this playlist's number, compiled once.
    enum TCommandPattern {
        cpMoveDown, cpMoveUp, cpCursorUp, cpCursorDown, cpEdit, cpEvents, cpDelete, cpMarkAsPlayed,
        cpRecycle, cpRecycleAll, cpSkipToHere, cpExtraPFLOn, cpExtraPFLOff, cpExtraPFLToggle,
        cpGUIOption, cpProgressBar, cpLoad, cpMixEditorSelection, cpMixEditorPrevious,
        cpMixEditorNext, kCommandPatternCount
    };
    std::array<TKestrovaRegExpr, kCommandPatternCount> m_commandPatterns;
};

} // namespace kestrova
