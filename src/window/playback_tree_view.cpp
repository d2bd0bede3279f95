/*
 * Shows one playlist as a tree of rows with time, title, duration, ramp, end and link columns, and
 * keeps it in step with the playlist and its players. Messages from the queue reach HandleMessage,
 * which rebuilds, reinitializes or repaints rows. Row state, color and fonts are computed on
 * demand and cached in the node's own data, so code that changes their inputs has to drop those
 * caches. A 50 ms timer refreshes what moves with playback: countdown cells, progress bars and the
 * overlay text. Painting reads the same per-row data that the height measurement fills in.
 */
#include "window/playback_tree_view.h"

#include "core/base_list.h"
#include "core/contracts/factory.h"
#include "core/contracts/logger.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/contracts/playlist_item_metadata.h"
#include "core/enum_names.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/format_date_time.h"
#include "core/inline_data.h"
#include "core/ramp_countdown.h"
#include "core/strings_adapter.h"
#include "core/time_text.h"
#include "core/translate.h"
#include "core/vcl_message_queue.h"
#include "gui/icons/png_store.h"
#include "gui/options/option_sets.h"
#include "gui/qt_colors.h"
#include "gui/qt_text.h"
#include "gui/views/sync_list_nodes.h"
#include "gui/widgets/item_progress_bar.h"
#include "playlist/playlist.h"
#include "playlist/playlist_item.h"
#include "window/playback_row_painter.h"
#include "window/window_errors.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <functional>

namespace kestrova {
namespace {

constexpr int kPlaybackCommentIndent = 18;
constexpr const char* kPlaybackUnderrunFormat = "hh:n!n:ss";
constexpr TColor kPlaybackUnderrunColor = 0x0000C0;

// Gives null when the node's object is not a playlist item, so callers test the result before they
// use it.
TRef<IPlaylistItem> PlaybackItemOf(const TListNode& node) {
    return Supports<IPlaylistItem>(node.item);
}

TRef<IPlaylistItemMetadata> PlaybackMetadataOf(const TListNode& node) {
    return Supports<IPlaylistItemMetadata>(node.metadata);
}

// Splits at commas and swallows the blanks around them: "50 , *,0" gives "50", "*" and "0". Blanks
// at the very start or end of the text stay in the entries.
QStringList PlaybackSplitList(const std::string& text) {
    // Splitting an empty string would give a list with one empty entry. Returning no entries lets
    // ApplyColumnLayout tell a missing setting from a given one.
    if (text.empty())
        return {};
    return ToQString(text).split(QRegularExpression(QStringLiteral("\\s*,\\s*")));
}

// Drops empty lines before joining, so a row with no state text but the time 12:00 shows "12:00"
// and not a blank line above it.
QString PlaybackJoinLines(const QStringList& lines) {
    QStringList shown;
    for (const QString& line : lines)
        if (!line.isEmpty())
            shown.append(line);
    return shown.join(QLatin1Char('\n'));
}

} // namespace

TPlaybackTreeView::TPlaybackTreeView(QWidget* parent, const TInstanceRef& instance,
                                     const TRef<TPlaybackControl>& control)
    : TPersistentListTreeView(parent, instance), m_control(control),
      m_playlist(static_cast<IPlaylist*>(control.get())) {
    // The base class is told under which message names this list reports changes. HandleMessage
    // compares against the same three strings, so both places must change together.
    SetChangeMessage("PLAYLIST_CHANGE");
    SetListItemChangeMessage("PLAYLIST_ITEMCHANGE");
    SetListMetadataChangeMessage("PLAYLIST_METADATACHANGE");
    m_regions = instance->GetRegions();
    // These colors and the overlay font below are starting values. LoadSkin passes them to the
    // configuration as defaults and reads the result back into the same fields, so they must be
    // set before ReadOptions runs.
    m_progressBarColors = DefaultProgressBarColors(palette());
    m_overlayFont = TFontRecord{"Arial", 144, kPlaylistFontBold, 0x0000FF};
    // setItemDelegate does not take ownership. The delegate lives as long as the view because the
    // view is also passed as its QObject parent.
    m_delegate = new TPlaybackRowDelegate(*this, this);
    setItemDelegate(m_delegate);
    // Heights differ from row to row with comments, progress bars and underrun warnings, so Qt may
    // not measure one row and reuse its height for the rest.
    setUniformRowHeights(false);
    setAllColumnsShowFocus(true);
    setAutoScroll(true);
    // The columns must exist before ReadOptions sizes, hides and moves header sections by column
    // number.
    Model().SetColumnCount(kColumnCount);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(true);
    connect(header(), &QHeaderView::sectionMoved, this, [this] {
        // Every row is measured again in its new layout.
        ReinitAllRows();
    });
    // Options are read before SetList below, so the list is attached when formats, rules and row
    // options are already known. SetGUIOptions allows for the missing list by testing List().
    ReadOptions();
    BuildPopupMenu();
    CompileCommandPatterns();
    // Screen readers get this view's own objects, whose children are its rows.
    InstallTreeAccessibleFactory();
    // The player index counts from zero and the spoken name from one: index 0 is read out as
    // "Playlist 1".
    setAccessibleName(ToQString(Format(_("Playlist %d"), m_control->GetIndex() + 1)));
    connect(&Model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& under, int first, int last) {
                RowsInserted(under, first, last);
            });
    connect(&Model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& under, int first, int last) {
                RowsAboutToBeRemoved(under, first, last);
            });
    // The view hears the instance's broadcasts (the remote controller's commands among them),
    // its playlist and the players it has now.
    ListQueue().SetCatchAll(true);
    // The observed players are remembered as plain pointers. The destructor compares them with the
    // players present then and does not dereference the stored ones.
    for (int32_t i = 0; i < m_control->GetPlayerCount(); ++i) {
        IObservable* player = &m_control->GetPlayer(i);
        ListQueue().Observe(player);
        m_observedPlayers.push_back(player);
    }
    SetList(TRef<IBaseList>(static_cast<IBaseList*>(m_playlist.get())));
    UpdateHiddenRows();
    // An interval of 50 ms gives about 20 refreshes a second. The timer is started last, when list
    // and rows are in place, because UpdateOverlay reads both.
    m_refreshTimer.setInterval(50);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        // Qt does not support exceptions leaving a slot, so a failure in one refresh is logged
        // here and the timer goes on to the next tick.
        try {
            UpdateOverlay();
        } catch (...) {
            LogHandlerError("refresh");
        }
    });
    m_refreshTimer.start();
}

TPlaybackTreeView::~TPlaybackTreeView() {
    // Stopped first so that no refresh can run while the view is being taken apart.
    m_refreshTimer.stop();
    // Only players the playlist still has: a player it let go of is no longer observed anyway.
    for (int32_t i = 0; i < m_control->GetPlayerCount(); ++i) {
        IObservable* player = &m_control->GetPlayer(i);
        // A player that joined the playlist after construction is not in the remembered list and
        // was not observed by the constructor, so it is passed over.
        if (std::find(m_observedPlayers.begin(), m_observedPlayers.end(), player) !=
            m_observedPlayers.end())
            ListQueue().StopObserving(player);
    }
}

void TPlaybackTreeView::LogHandlerError(const char* where) {
    LogWindowHandlerError(Instance(), "Playlist view", where);
}

// Drains the queue on the caller's thread: DeliverOne is called until it reports nothing
// delivered. Handlers that post to the same queue while this runs extend the loop.
void TPlaybackTreeView::DeliverPendingMessages() {
    while (ListQueue().DeliverOne() > 0) {
    }
}

// --- Options and skin

void TPlaybackTreeView::ReadOptions() {
    // The section name uses the index counted from zero, so the first playlist reads "Playlist0",
    // although its accessible name says 1.
    const std::string section = "Playlist" + std::to_string(m_control->GetIndex());
    TPlaylistGUIOptions options = kPlaylistGUIOptionsDefault;
    if (TRef<IConfiguration> config = Instance()->GetConfig()) {
        options = ReadPlaylistGUIOptions(*config, ccGUI, section, kPlaylistGUIOptionsDefault);
        m_progressBarOptions = ReadProgressBarOptions(*config, ccGUI, section, "ProgressBar",
                                                      kProgressBarOptionsDefault);
        m_durationFormat = config->ReadString(ccGUI, "General", "TimeFormatDuration", "nn:ss");
        m_rampFormat = config->ReadString(ccGUI, "General", "TimeFormatRamp", "ss");
        // The two overlay formats fall back to the plain ramp and duration formats just read, so
        // those have to be read first. With TimeFormatRamp "ss" and no overlay key, the overlay
        // uses "ss" too.
        m_rampOverlayFormat =
            config->ReadString(ccGUI, "General", "TimeFormatRampOverlay", m_rampFormat);
        m_eofOverlayFormat =
            config->ReadString(ccGUI, "General", "TimeFormatEOFWarningOverlay", m_durationFormat);
        m_clockFormat = config->ReadString(ccGUI, "General", "ClockFormat", "tt");
        m_rampSeparator = config->ReadString(ccGUI, "General", "RampSeparator", "/");
    }
    // Sets an even starting width and lets the title take the remaining space. Explicit widths
    // from the skin replace this in ApplyColumnLayout, which LoadSkin calls further down.
    for (int column = 0; column < kColumnCount; ++column)
        header()->resizeSection(column, 60);
    header()->setSectionResizeMode(colTitle, QHeaderView::Stretch);
    // Called with the defaults even when there is no configuration, so that m_guiOptionsSet and
    // the header state are established in either case. LoadSkin, by contrast, returns at once
    // without one.
    SetGUIOptions(options);
    LoadSkin({"Playlist", section});
}

void TPlaybackTreeView::SetGUIOptions(TPlaylistGUIOptions value) {
    // The first call counts as a change whatever the value, because m_guiOptions holds no chosen
    // value until then.
    const bool expandChanged = !m_guiOptionsSet || value.Contains(plgoExpandContainers) !=
                                                       m_guiOptions.Contains(plgoExpandContainers);
    m_guiOptions = value;
    m_guiOptionsSet = true;
    // Subtree rows are built or folded only with a list attached; during construction there is
    // none yet. The new options are already stored at this point because RebuildRows reads them.
    if (expandChanged && List()) {
        if (value.Contains(plgoExpandContainers))
            RebuildRows();
        else
            CollapseTopLevelRows();
    }
    // Rows are reinitialized before the underrun rows are added or removed, and the listener is
    // told last, when the view already shows the new options.
    ApplyGUIOptions();
    UpdateUnderrunRows();
    if (OnOptionsChange)
        OnOptionsChange(*this);
}

void TPlaybackTreeView::SetProgressBarOptions(TProgressBarOptions value) {
    m_progressBarOptions = value;
    ApplyGUIOptions();
}

// Measures a sample text in the duration font that the rules give for an empty set of row facts,
// then adds 8 pixels of margin and 24 more if time is the main column. It depends on m_rules, so
// LoadSkin asks for it again after loading the rules.
int TPlaybackTreeView::TimeColumnWidth() {
    const QFontMetrics metrics(
        QFont(QStringLiteral("Arial"), m_rules.RowFont({}, plfcDuration).size));
    return metrics.horizontalAdvance(QStringLiteral("@@0:00:00")) + 8 +
           (m_mainColumn == colTime ? 24 : 0);
}

void TPlaybackTreeView::ApplyGUIOptions() {
    header()->setVisible(m_guiOptions.Contains(plgoColumnHeaders));
    // Widths that came from a ColWidths setting stay as configured; otherwise the time column
    // follows its font.
    if (!m_columnWidthsFixed)
        header()->resizeSection(colTime, TimeColumnWidth());
    const bool subtrees = m_guiOptions.Contains(plgoExpandContainers);
    setRootIsDecorated(subtrees);
    setItemsExpandable(subtrees);
    // Walks the top-level rows. Comments of item rows go back to the option's setting here, so a
    // row opened or closed by hand loses that choice whenever options are applied.
    for (auto& row : Model().Root()->children) {
        if (row->kind != kNodeKindItem)
            continue;
        auto& data = PlaybackNodeOf(*row);
        if (data.hasCommentButton)
            data.commentExpanded = m_guiOptions.Contains(plgoExpandComments);
        ReinitRow(*row);
    }
    // Hiding played items is one of the options too, so the hidden flags are worked out again from
    // the new set.
    UpdateHiddenRows();
    viewport()->update();
}

// Takes three comma lists. Widths "50, *, 0" give column 0 a width of 50, make column 1 the
// stretching main column and hide column 2. Entries that are not numbers and negative widths leave
// their column alone; surplus entries are ignored.
void TPlaybackTreeView::ApplyColumnLayout(const std::string& widths, const std::string& hidden,
                                          const std::string& order) {
    const QStringList widthList = PlaybackSplitList(widths);
    if (!widthList.isEmpty()) {
        m_columnWidthsFixed = true;
        // The title column was set to stretch in ReadOptions, and a stretching section takes its
        // size from the header. All columns become freely sizable first, and then the "*" entry
        // alone is given the stretch mode.
        for (int column = 0; column < kColumnCount; ++column)
            header()->setSectionResizeMode(column, QHeaderView::Interactive);
        for (int column = 0; column < std::min<int>(kColumnCount, widthList.size()); ++column) {
            const QString& entry = widthList[column];
            if (entry == QLatin1String("*")) {
                m_mainColumn = column;
                // A "*" overrides a MainColumn key, because LoadSkin reads that key before it
                // calls this method.
                m_mainColumnFixed = true;
                header()->setSectionResizeMode(column, QHeaderView::Stretch);
                continue;
            }
            bool ok = false;
            const int width = entry.toInt(&ok);
            if (!ok)
                continue;
            if (width == 0)
                setColumnHidden(column, true);
            else if (width > 0)
                header()->resizeSection(column, width);
        }
    }
    for (const QString& entry : PlaybackSplitList(hidden)) {
        bool ok = false;
        const int column = entry.toInt(&ok);
        if (ok && column >= 0 && column < kColumnCount)
            setColumnHidden(column, true);
    }
    const QStringList orderList = PlaybackSplitList(order);
    // Places are filled from left to right, with column numbers translated to their present
    // position for each move. Order "1,0" puts column 1 in place 0, then column 0 in place 1.
    // Moves emit sectionMoved, which reinitializes the rows through the constructor's connection.
    for (int place = 0; place < std::min<int>(kColumnCount, orderList.size()); ++place) {
        bool ok = false;
        const int column = orderList[place].toInt(&ok);
        if (ok && column >= 0 && column < kColumnCount)
            header()->moveSection(header()->visualIndex(column), place);
    }
}

// Reads the look of the view from the given sections and then rebuilds what depends on it. Many
// present values serve as defaults, so keys that are absent keep what an earlier load or the
// constructor set.
void TPlaybackTreeView::LoadSkin(const TStringArray& sections) {
    TRef<IConfiguration> config = Instance()->GetConfig();
    if (!config)
        return;
    const char* skin = "skin";
    ReadProgressBarColorsEx(*config, skin, sections, m_progressBarColors, m_progressBarColors);
    m_backgroundColor = config->ReadColorEx(skin, sections, "BackgroundColor",
                                            QColorToColor(palette().color(QPalette::Base)));
    m_selectedFontColor = config->ReadColorEx(skin, sections, "SelectedFontColor", 0xFFFFFF);
    TTreeColors treeColors;
    treeColors.FocusedSelectionColor = QColorToColor(palette().color(QPalette::Highlight));
    treeColors.UnfocusedSelectionColor =
        QColorToColor(palette().color(QPalette::Inactive, QPalette::Highlight));
    treeColors.HotColor = QColorToColor(palette().color(QPalette::Highlight));
    treeColors.DisabledColor = QColorToColor(palette().color(QPalette::Disabled, QPalette::Text));
    // The current grid color goes in as the default and comes back from the same field after the
    // read, so a skin without this key leaves it unchanged.
    treeColors.GridLineColor = m_gridColor;
    ReadTreeColors(*config, skin, sections, treeColors);
    m_gridColor = treeColors.GridLineColor;
    m_gridLines = config->ReadOnOffEx(skin, sections, "GridLines", true);
    m_vertGridLines = config->ReadOnOffEx(skin, sections, "VertGridLines", false);
    m_gridSolid = QString::compare(ToQString(config->ReadStringEx(skin, sections, "GridLineStyle",
                                                                  "dotted")),
                                   QStringLiteral("solid"), Qt::CaseInsensitive) == 0;
    QPalette colors = palette();
    ApplyTreeColors(treeColors, colors);
    colors.setColor(QPalette::Base, ColorToQColor(m_backgroundColor));
    setPalette(colors);
    // The default -2 lies outside the accepted range, so a missing key leaves the main column as
    // it is. A value of -1 selects the title column, and 0 up to kColumnCount - 1 select that
    // column.
    const int mainColumn = config->ReadIntegerEx(skin, sections, "MainColumn", -2);
    if (mainColumn >= -1 && mainColumn < kColumnCount) {
        m_mainColumn = mainColumn < 0 ? colTitle : mainColumn;
        m_mainColumnFixed = true;
    }
    m_progressBarHeight = config->ReadIntegerEx(skin, sections, "ProgressBarHeight", 28);
    m_progressBarMargin = config->ReadIntegerEx(skin, sections, "ProgressBarMargin", 8);
    m_hideSelection = config->ReadOnOffEx(skin, sections, "HideSelection", false);
    m_titlePercentage = config->ReadIntegerEx(skin, sections, "TitlePercentage", 50);
    m_iconSize = config->ReadIntegerEx(skin, sections, "IconSize", 0);
    config->ReadFontEx(skin, sections, "Overlay", m_overlayFont);
    // Read as text first, because a color value alone could not tell "no background" from a real
    // color. The color is parsed only when the key holds something.
    const std::string background =
        config->ReadStringEx(skin, sections, "OverlayBackgroundColor", "");
    m_overlayHasBackground = !background.empty();
    if (m_overlayHasBackground)
        m_overlayBackground = config->ReadColorEx(skin, sections, "OverlayBackgroundColor", 0);
    m_overlayOutlineWidth = config->ReadIntegerEx(skin, sections, "OverlayOutlineWidth", 2);
    m_overlayOutlineColor = config->ReadColorEx(skin, sections, "OverlayOutlineColor", 0xFFFFFF);
    m_overlayPosition = config->ReadStringEx(skin, sections, "OverlayPosition", "C");
    m_overlayPaddingX = config->ReadIntegerEx(skin, sections, "OverlayPaddingX", 0);
    m_overlayPaddingY = config->ReadIntegerEx(skin, sections, "OverlayPaddingY", 0);
    m_defaultRowColor = config->ReadColorEx(skin, sections, "RowColor", 0xFFFFFF);
    ApplyColumnLayout(config->ReadStringEx(skin, sections, "ColWidths", ""),
                      config->ReadStringEx(skin, sections, "HideColumns", ""),
                      config->ReadStringEx(skin, sections, "ColumnOrder", ""));
    // Rule keys in the order they stand, the later section after the earlier.
    m_rules.Clear();
    TRef<IStrings> values = config->ReadSectionValuesEx(skin, sections);
    // The loop condition also tests values, so a null result leaves the rule set empty. Values are
    // fetched by position and not by name, so repeated keys keep their own values.
    for (int32_t i = 0; values && i < values->GetCount(); ++i) {
        const std::string name = values->GetName(i);
        if (!name.empty())
            m_rules.Add(name, values->GetValueFromIndex(i));
    }
    // Rows may hold colors and fonts computed from the previous rules; they are reset here so that
    // the next paint asks the new rules.
    ReinitAllRows();
    if (!m_columnWidthsFixed)
        header()->resizeSection(colTime, TimeColumnWidth());
}

// --- Rows

void TPlaybackTreeView::RebuildNodes() { RebuildRows(); }

// Brings the rows into line with the playlist under a read bracket, so that the list is read as
// one consistent state. Underrun rows come after the item rows, since they are placed among them,
// and the hidden flags last, so that they cover the rows just added.
void TPlaybackTreeView::RebuildRows() {
    if (!m_playlist)
        return;
    {
        TReadBracket<IBaseList> read(static_cast<IBaseList*>(m_playlist.get()));
        SyncListNodes(Model(), selectionModel(), Model().Root(), *m_playlist, false);
        // Containers are filled only while the option is on. The subtree step works on the
        // top-level rows that SyncListNodes has just matched to the playlist.
        if (m_guiOptions.Contains(plgoExpandContainers)) {
            SyncPlaylistSubtrees(Model(), selectionModel(), Model().Root(), m_regions.get());
            ExpandNewSubtrees(Model().Root());
        }
    }
    UpdateUnderrunRows();
    UpdateHiddenRows();
}

// Opens a row the first time it is found with children and remembers that in expandedOnce. A row
// the user has closed since then is not opened again by the next rebuild.
void TPlaybackTreeView::ExpandNewSubtrees(TListNode* parent) {
    for (auto& child : parent->children) {
        auto& data = PlaybackNodeOf(*child);
        if (child->children.empty()) {
            // A row that has lost its children starts over: if it is filled again later, it opens
            // once more.
            data.expandedOnce = false;
            continue;
        }
        if (!data.expandedOnce) {
            data.expandedOnce = true;
            expand(Model().IndexOf(child.get()));
        }
        ExpandNewSubtrees(child.get());
    }
}

// Folds the top-level rows and clears expandedOnce through their whole subtrees, so that
// ExpandNewSubtrees opens them all again when the option is switched back on.
void TPlaybackTreeView::CollapseTopLevelRows() {
    for (auto& row : Model().Root()->children) {
        collapse(Model().IndexOf(row.get()));
        std::function<void(TListNode*)> forget = [&](TListNode* node) {
            PlaybackNodeOf(*node).expandedOnce = false;
            for (auto& child : node->children)
                forget(child.get());
        };
        forget(row.get());
    }
}

void TPlaybackTreeView::UpdateUnderrunRows() {
    if (m_guiOptions.Contains(plgoUnderruns)) {
        // The callback resets the cached values of the rows handed to it and tells the model, so
        // that they are measured and painted from their current metadata.
        UpdatePlaylistUnderrunRows(Model(), [this](TListNode* row) {
            PlaybackNodeOf(*row).DropCaches();
            Model().NodeChanged(row);
        });
        return;
    }
    auto& rows = Model().Root()->children;
    // Runs from the end because RemoveNode takes the row out of the very vector being walked.
    // Going forward would skip the row after each removed one.
    for (size_t i = rows.size(); i-- > 0;)
        if (rows[i]->kind == kNodeKindUnderrun)
            Model().RemoveNode(rows[i].get());
}

// Hides rows whose item is in history. With the top-only option, a played row below the first
// unplayed one stays visible: for played, played, waiting, played, the first two are hidden and
// the last is shown. Without that option all three played rows are hidden.
void TPlaybackTreeView::UpdateHiddenRows() {
    const bool hide = m_guiOptions.Contains(plgoHidePlayedItems);
    const bool onlyTop = m_guiOptions.Contains(plgoHidePlayedItemsTop);
    bool unplayedSeen = false;
    auto& rows = Model().Root()->children;
    for (size_t i = 0; i < rows.size(); ++i) {
        bool visible = true;
        if (hide) {
            const auto metadata = PlaybackMetadataOf(*rows[i]);
            // A row without metadata counts as unplayed, so it stays visible and ends the played
            // block at the top.
            const bool played = metadata && metadata->GetState() == pisHistory;
            visible = !played || (unplayedSeen && onlyTop);
            if (!played)
                unplayedSeen = true;
        }
        // isRowHidden equal to visible means that the flag is wrong. Setting it only then spares
        // the tree a new layout for rows that are already right.
        if (isRowHidden(static_cast<int>(i), {}) == visible)
            setRowHidden(static_cast<int>(i), {}, !visible);
    }
}

// Attaches this view's own data to a new node after the base class has prepared it. The data is
// handed over in the last step, so an item row that fails for want of metadata is left without it.
// The methods here that call PlaybackNodeOf count on this having run.
void TPlaybackTreeView::InitNode(TListNode& node) {
    TPersistentListTreeView::InitNode(node);
    auto data = std::make_unique<TPlaybackNode>();
    data->kind = node.kind == kNodeKindUnderrun ? pnkUnderrun
                 : node.kind == kNodeKindRegion ? pnkRegion
                                                : pnkItem;
    if (data->kind == pnkItem) {
        if (!node.metadata)
            throw Exception("InitRow: no metadata");
        const auto item = PlaybackItemOf(node);
        if (item && !item->GetComment().empty()) {
            data->hasCommentButton = true;
            data->commentExpanded = m_guiOptions.Contains(plgoExpandComments);
        }
    }
    node.data = std::move(data);
}

// Brings a row's comment button up to date, drops its cached values and tells the model. A comment
// that was there before keeps its open or closed state; one that has just appeared takes the state
// the option asks for.
void TPlaybackTreeView::ReinitRow(TListNode& node) {
    auto& data = PlaybackNodeOf(node);
    if (node.kind == kNodeKindItem) {
        const auto item = PlaybackItemOf(node);
        const bool hasComment = item && !item->GetComment().empty();
        if (!data.hasCommentButton && hasComment) {
            data.hasCommentButton = true;
            data.commentExpanded = m_guiOptions.Contains(plgoExpandComments);
        } else if (data.hasCommentButton && !hasComment) {
            data.hasCommentButton = false;
            data.commentExpanded = false;
        }
    }
    data.DropCaches();
    Model().NodeChanged(&node);
    // The rows below take their state from this one.
    std::function<void(TListNode*)> below = [&](TListNode* parent) {
        // Nested rows derive their state from the top-level row, as GetRowState shows, so their
        // cached values are dropped at all depths along with the parent's.
        for (auto& child : parent->children) {
            PlaybackNodeOf(*child).DropCaches();
            below(child.get());
        }
    };
    below(&node);
    if (!node.children.empty())
        Model().NodeChanged(node.children.front().get(), true);
}

// Visits the whole tree. ReinitRow already drops the caches below a row, but the comment button of
// a nested row is brought up to date only by its own call.
void TPlaybackTreeView::ReinitAllRows() {
    std::function<void(TListNode*)> reinit = [&](TListNode* below) {
        for (auto& child : below->children) {
            ReinitRow(*child);
            reinit(child.get());
        }
    };
    reinit(Model().Root());
}

void TPlaybackTreeView::SetCommentExpanded(TListNode& node, bool expanded) {
    auto& data = PlaybackNodeOf(node);
    // Returns early when nothing changes, so the model is not told and the row is not measured
    // again without cause.
    if (!data.hasCommentButton || data.commentExpanded == expanded)
        return;
    data.commentExpanded = expanded;
    Model().NodeChanged(&node);
}

// Counts the ancestors below the invisible root: 0 for a top-level row, 1 for an item inside a
// container, 2 for one nested deeper still.
int TPlaybackTreeView::Level(const TListNode& node) const {
    int level = 0;
    for (const TListNode* parent = node.parent; parent && parent->parent; parent = parent->parent)
        ++level;
    return level;
}

// Climbs until the parent is the root, the one node without a parent. A top-level row returns
// itself.
TListNode* TPlaybackTreeView::TopLevelRow(const TListNode& node) const {
    const TListNode* row = &node;
    while (row->parent && row->parent->parent)
        row = row->parent;
    return const_cast<TListNode*>(row);
}

// Accepts an index out of range, -1 included, and answers null. Callers can therefore pass a
// cached playerIndex or the result of PlayerOfSender without checking it first.
TOrdinaryPlayerControl* TPlaybackTreeView::PlayerAt(int32_t index) {
    if (index < 0 || index >= m_control->GetPlayerCount())
        return nullptr;
    return &m_control->GetPlayer(index);
}

// Gives -1 for a sender that is not one of this playlist's players. The view hears foreign
// broadcasts as well, so this is how they are told apart.
int TPlaybackTreeView::PlayerOfSender(TObjectID sender) {
    for (int32_t i = 0; i < m_control->GetPlayerCount(); ++i)
        if (m_control->GetPlayer(i).GetObjectID() == sender)
            return i;
    return -1;
}

// Searches item rows at the top level only; nested items and underrun rows are not found by this.
TListNode* TPlaybackTreeView::FindTopLevelRowByID(TObjectID id) {
    for (auto& row : Model().Root()->children) {
        if (row->kind != kNodeKindItem)
            continue;
        auto observable = Supports<IObservable>(row->item);
        if (observable && observable->GetObjectID() == id)
            return row.get();
    }
    return nullptr;
}

TListNode* TPlaybackTreeView::FindTopLevelRowOfItem(IPlaylistItem* item) {
    if (!item)
        return nullptr;
    // Compares interface pointers, so it finds the row of that very object and not of an equal
    // copy elsewhere.
    for (auto& row : Model().Root()->children)
        if (row->kind == kNodeKindItem && PlaybackItemOf(*row).get() == item)
            return row.get();
    return nullptr;
}

// Works out a row's state once and keeps it in the node. It also fills playerIndex and, for region
// rows, regionIndex, which is why several methods call it and ignore the result. When an item's
// player or metadata changes, ReinitRow must run or the old answer stays.
TPlayerState TPlaybackTreeView::GetRowState(const TListNode& node) {
    auto& data = PlaybackNodeOf(node);
    if (data.stateComputed)
        return data.state;
    // Cleared before the cases below, since only a top-level item that is in the list can have a
    // player.
    data.playerIndex = -1;
    if (node.kind == kNodeKindUnderrun) {
        data.state = psUnderrun;
    } else if (node.kind == kNodeKindRegion) {
        data.state = psRegion;
        data.regionIndex = static_cast<int>(node.word2);
    } else if (node.parent != Model().Root()) {
        // A nested row has no player state of its own: it counts as history when its top-level row
        // does and as empty otherwise.
        data.state = GetRowState(*TopLevelRow(node)) == psHistory ? psHistory : psEmpty;
    } else {
        const auto item = PlaybackItemOf(node);
        const auto metadata = PlaybackMetadataOf(node);
        TPlaylistRowPlayer row;
        // The row may briefly outlive its item's place in the playlist. Then the remaining facts
        // keep their defaults, and PlaylistRowState decides from those.
        row.inList = item && metadata && m_control->IndexOf(node.item) >= 0;
        if (row.inList) {
            row.itemState = metadata->GetState();
            row.flags = metadata->GetStatusFlags();
            row.player = m_control->GetPlayerOfItem(item);
            if (TOrdinaryPlayerControl* player = PlayerAt(row.player)) {
                row.playerState = player->GetState();
                row.next = player->GetIsNext();
                row.pfl = player->GetPFL();
            } else {
                // GetPlayerOfItem may name no valid player. Storing -1 keeps the row's facts and
                // the cached playerIndex in agreement.
                row.player = -1;
            }
            data.playerIndex = row.player;
        }
        data.state = PlaylistRowState(row);
    }
    data.stateComputed = true;
    return data.state;
}

// Uses the item's position in its own list, counted from zero, and not the row number, so underrun
// rows in between do not disturb the striping. An item not found has index -1; -1 % 2 is -1, so
// the answer is false.
bool TPlaybackTreeView::IsOddRow(const TListNode& node) {
    if (node.kind != kNodeKindItem)
        return false;
    TRef<IPlaylist> list = GetRowList(const_cast<TListNode*>(&node));
    return list && list->IndexOf(node.item) % 2 == 1;
}

TPlaylistRowFacts TPlaybackTreeView::RowFacts(const TListNode& node) {
    TPlaylistRowFacts facts;
    facts.state = GetRowState(node);
    // Region and underrun rows are described to the rules by their state alone; the other facts
    // keep their defaults.
    if (node.kind != kNodeKindItem)
        return facts;
    const auto item = PlaybackItemOf(node);
    facts.odd = IsOddRow(node);
    facts.itemType = item ? item->GetItemType() : pitUnknown;
    facts.category = PlaylistItemCategoryOf(item.get());
    facts.level = Level(node);
    return facts;
}

// Works out the background once per row and caches it. The rules get a color that depends on the
// row: white for regions, a constant for underruns, and for items their own color or the skin's
// default.
TColor TPlaybackTreeView::GetRowColor(const TListNode& node) {
    auto& data = PlaybackNodeOf(node);
    if (data.colorComputed)
        return data.color;
    TColor color = m_defaultRowColor;
    if (node.kind == kNodeKindRegion) {
        color = m_rules.RowColor(RowFacts(node), 0xFFFFFF);
    } else if (node.kind == kNodeKindUnderrun) {
        color = m_rules.RowColor(RowFacts(node), kPlaybackUnderrunColor);
    } else {
        const auto item = PlaybackItemOf(node);
        const bool colored = item && item->GetColored();
        if (colored)
            color = item->GetColor();
        // An item with its own color bypasses the rules only while plgoFixedItemColors is on.
        // Without that option its color is handed to the rules, which have the last word.
        if (!colored || !m_guiOptions.Contains(plgoFixedItemColors))
            color = m_rules.RowColor(RowFacts(node), color);
    }
    data.color = color;
    data.colorComputed = true;
    return color;
}

const TPlaybackRowFont& TPlaybackTreeView::GetRowFont(const TListNode& node,
                                                      TPlaylistFontCategory font,
                                                      bool focusAware) {
    // One slot per font category, filled at first use. What is stored is the rule's own color;
    // selection and focus are looked at on each call, because they change without the caches being
    // dropped.
    auto& slot = PlaybackNodeOf(node).fonts[static_cast<size_t>(font)];
    if (!slot) {
        const TPlaylistRowFont spec = m_rules.RowFont(RowFacts(node), font);
        TPlaybackRowFont built;
        built.font = FontRecordToQFont(TFontRecord{spec.name, spec.size, spec.style, spec.color});
        built.color = spec.color;
        slot = built;
    }
    if (focusAware && hasFocus() && IsNodeSelected(&node)) {
        static thread_local TPlaybackRowFont selected;
        selected = *slot;
        selected.color = m_selectedFontColor;
        return selected;
    }
    return *slot;
}

// True for a top-level item whose player is playing, fading, at its end or in PFL. RowHeight and
// PaintTitleCell both ask this, so the space reserved and the bar drawn follow the same test.
bool TPlaybackTreeView::RowShowsProgressBar(const TListNode& node) {
    if (node.kind != kNodeKindItem || node.parent != Model().Root())
        return false;
    // Called for its side effect: it makes sure playerIndex is filled. The player's state is then
    // read live and not taken from the cached row state.
    GetRowState(node);
    TOrdinaryPlayerControl* player = PlayerAt(PlaybackNodeOf(node).playerIndex);
    if (!player)
        return false;
    const TPlayerState state = player->GetState();
    return player->GetPFL() || state == psPlaying || state == psFading || state == psEOF;
}

// Measures the comment wrapped to the width left in the title column. With a column of 300, an
// indentation of 20, level 0, all three options on and an icon of 32, the width is 300 - 9 - 20 -
// 20 - 40 = 211. The icon size must already be set, so RowHeight sets it before calling this.
int TPlaybackTreeView::CommentHeight(const TListNode& node) {
    const auto item = PlaybackItemOf(node);
    if (!item)
        return 0;
    const int level = Level(node);
    int width = columnWidth(colTitle) - 9;
    if (m_guiOptions.Contains(plgoExpandContainers))
        width -= indentation() * (level + 1);
    if (m_guiOptions.Contains(plgoCommentButtons))
        width -= indentation();
    if (m_guiOptions.Contains(plgoIcons))
        width -= PlaybackNodeOf(node).iconSize + 8;
    const QFontMetrics metrics(GetRowFont(node, plfcComment, false).font);
    // The width is kept at 1 or more for very narrow columns. The huge height is merely a bound
    // that wrapped text will not reach.
    return metrics
        .boundingRect(QRect(0, 0, std::max(width, 1), 1 << 20), Qt::TextWordWrap,
                      ToQString(item->GetComment()))
        .height();
}

// Adds up the parts that PaintTitleCell stacks in a row: text, warning, comment and progress bar.
// A change to the spacing in one of the two has to be made in the other as well, or parts will
// overlap or be cut off.
int TPlaybackTreeView::RowHeight(const TListNode& node) {
    const int title = QFontMetrics(GetRowFont(node, plfcTitle, false).font).height();
    if (node.kind != kNodeKindItem)
        return title + 8;
    const int artist = QFontMetrics(GetRowFont(node, plfcArtist, false).font).height();
    int height = m_guiOptions.Contains(plgoExtended) ? title + artist + 10
                                                     : std::max(title, artist) + 8;
    auto& data = PlaybackNodeOf(node);
    // Without a fixed size the icon takes the text height rounded down to a multiple of 8, at most
    // 64. With title 15 and artist 13, the extended layout gives 38 and an icon of 32; the
    // one-line layout gives 23 and an icon of 16. This happens before bar and comment are added,
    // so the icon does not grow with them.
    data.iconSize = m_iconSize >= 1 ? m_iconSize : std::min(64, height / 8 * 8);
    if (m_progressBarOptions.Contains(pboEnabled) && RowShowsProgressBar(node))
        height += m_progressBarHeight + 4;
    if (data.hasCommentButton && data.commentExpanded)
        height += CommentHeight(node) + 4;
    const auto metadata = PlaybackMetadataOf(node);
    // The warning line appears inside the item's row only while underruns have no rows of their
    // own. The extra 8 pixels match the step PaintTitleCell makes below the warning.
    if (metadata && metadata->GetCalculatedDuration(cdtUnderrun) > 0 &&
        !m_guiOptions.Contains(plgoUnderruns))
        height += QFontMetrics(GetRowFont(node, plfcWarning, false).font).height() + 8;
    return height;
}

// Delivers the calculated start or a negative marker: -1 for unknown and -2 for an item flagged as
// overflow. TimeText turns these into "?" and "-".
void TPlaybackTreeView::GetRowStartTime(const TListNode& node, TDateTime& start) {
    if (node.parent && node.parent != Model().Root()) {
        // A nested row's start is an offset from its parent: parent at 10:00:00 and offset
        // 00:03:00 give 10:03:00. A negative marker from above is passed down unchanged, because
        // adding to it would turn it into a false time.
        GetRowStartTime(*node.parent, start);
        const auto metadata = PlaybackMetadataOf(node);
        if (start.Value >= 0 && node.kind == kNodeKindItem && metadata)
            start = start + metadata->GetStartTime(sttCalculated);
        return;
    }
    const auto metadata = PlaybackMetadataOf(node);
    if (!metadata) {
        start = TDateTime(-1);
        return;
    }
    if (metadata->GetStatusFlags().Contains(pisfOverflow)) {
        start = TDateTime(-2);
        return;
    }
    const TDateTime calculated = metadata->GetStartTime(sttCalculated);
    start = calculated.Value >= 0 ? calculated : TDateTime(-1);
}

// Loads the item's own icon scaled to fit the given size and keeps it in the node. File name, data
// hash and size together form the cache key, so a changed icon or row height leads to a new load.
void TPlaybackTreeView::LoadRowIcon(const TListNode& node, int size) {
    auto& data = PlaybackNodeOf(node);
    const auto item = PlaybackItemOf(node);
    const std::string file = item ? item->GetIconFilename() : std::string();
    TRef<IInlineData> data_ = item ? item->GetIconData() : nullptr;
    const bool inlined = data_ && data_->HasData();
    const std::string hash = inlined ? data_->GetHash() : std::string();
    if (file == data.customIconFile && hash == data.customIconHash && size == data.customIconSize)
        return;
    data.customIcon = QImage();
    // The key is stored before loading is tried. A file that cannot be read is therefore not
    // opened again at each paint, but only when its name, hash or size changes.
    data.customIconFile = file;
    data.customIconHash = hash;
    data.customIconSize = size;
    if (file.empty() || size <= 0)
        return;
    // Embedded data takes precedence over the file of that name. It is held as Base64 text and has
    // to be decoded before Qt can recognize the image format.
    QImage image;
    if (inlined)
        image.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(data_->GetBase64String())));
    else
        image.load(ToQString(file));
    // Any load error leaves the row without an icon of its own.
    if (!image.isNull())
        data.customIcon = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// --- What cells show

QString TPlaybackTreeView::StateText(const TListNode& node) {
    if (node.kind != kNodeKindItem)
        return {};
    const auto item = PlaybackItemOf(node);
    // Fills playerIndex for the lookup below. State, PFL and next are then taken from the player
    // itself, so the text shows its present condition.
    GetRowState(node);
    TPlaylistStateTextFacts facts;
    facts.isBreak = Supports<IBreakPlaylistItem>(item) != nullptr;
    facts.isCommand = Supports<ICommandPlaylistItem>(item) != nullptr;
    if (TOrdinaryPlayerControl* player = PlayerAt(PlaybackNodeOf(node).playerIndex)) {
        facts.hasPlayer = true;
        facts.playerState = player->GetState();
        facts.pfl = player->GetPFL();
        facts.next = player->GetIsNext();
        facts.caption = player->GetCaption();
    }
    facts.automation = m_control->GetAutomation();
    facts.withPlayerName = m_guiOptions.Contains(plgoPlayerName);
    return ToQString(PlaylistStateText(facts));
}

// Gives an underrun row its clock time, and an item row its start time if plgoBacktiming is on. An
// overflow start shows as "-" and an unknown one as "?".
QString TPlaybackTreeView::TimeText(const TListNode& node) {
    if (node.kind == kNodeKindUnderrun) {
        const auto metadata = PlaybackMetadataOf(node);
        if (!metadata)
            return {};
        TDateTime start = metadata->GetStartTime(sttCalculated);
        // For a fixed start that is waited for, the stored start is the end of the gap. Taking off
        // the gap's length gives its beginning: 12:00:00 with an underrun of 90 seconds shows
        // 11:58:30.
        if (metadata->GetStatusFlags().Contains(pisfFixedStartWait))
            start = start - TimeValueToDateTime(metadata->GetCalculatedDuration(cdtUnderrun));
        return ToQString(FormatDateTimeEx("tt", start));
    }
    if (node.kind != kNodeKindItem || !m_guiOptions.Contains(plgoBacktiming))
        return {};
    TDateTime start(-1);
    GetRowStartTime(node, start);
    if (start.Value == -2)
        return QStringLiteral("-");
    if (start.Value != -1)
        return ToQString(FormatDateTimeEx(m_clockFormat, start));
    return QStringLiteral("?");
}

// Picks the icon by precedence: history, then error, then the item's own icon, then one for its
// type. For an own icon the result is the file name itself, which PaintTitleCell compares to know
// that the loaded image is to be drawn.
std::string TPlaybackTreeView::RowIconName(const TListNode& node) {
    const auto item = PlaybackItemOf(node);
    const auto metadata = PlaybackMetadataOf(node);
    if (node.kind != kNodeKindItem || !item)
        return {};
    if (GetRowState(node) == psHistory)
        return "icon_history";
    if (metadata && metadata->GetStatusFlags().Contains(pisfError))
        return "icon_error";
    if (!item->GetIconFilename().empty()) {
        auto& data = PlaybackNodeOf(node);
        // Before the row has been measured iconSize may be 0, and LoadRowIcon refuses that. A load
        // at size 1 is enough to learn whether the icon is readable; the real size replaces it
        // later because size is part of the cache key.
        LoadRowIcon(node, std::max(data.iconSize, 1));
        if (!data.customIcon.isNull())
            return item->GetIconFilename();
    }
    return "itemtype_" + GetEnumNameWithoutPrefix(item->GetItemType());
}

// Top-level items only. An item that is not linked itself but is still flagged as part of a chain
// gets the end-of-chain icon.
std::string TPlaybackTreeView::LinkIconName(const TListNode& node) {
    const auto item = PlaybackItemOf(node);
    if (node.kind != kNodeKindItem || node.parent != Model().Root() || !item)
        return {};
    if (item->GetOptions().Contains(pioLinked))
        return "icon_linked";
    const auto metadata = PlaybackMetadataOf(node);
    if (metadata && metadata->GetStatusFlags().Contains(pisfInLinkChain))
        return "icon_endofchain";
    return "icon_notlinked";
}

// Builds the full text of a cell, with several lines joined where the cell shows several parts.
// The display role serves this text, while the title and time cells are painted from their
// separate parts.
QString TPlaybackTreeView::CellText(const TListNode& node, int column) {
    const auto item = PlaybackItemOf(node);
    const auto metadata = PlaybackMetadataOf(node);
    const bool truncate = m_guiOptions.Contains(plgoTruncateTime);
    if (node.kind == kNodeKindRegion) {
        // The region number is checked against 255 before it is converted to a signed value, then
        // against the number of regions. A row that names a region no longer there shows an empty
        // title.
        if (column != colTitle || !m_regions || node.word2 > 255 ||
            static_cast<int32_t>(node.word2) >= m_regions->GetCount())
            return {};
        return ToQString(m_regions->GetItem(static_cast<int32_t>(node.word2)));
    }
    if (node.kind == kNodeKindUnderrun) {
        if (column == colTime)
            return TimeText(node);
        if (column == colTitle)
            return ToQString(_("Underrun"));
        if (column == colDuration && metadata)
            return ToQString(FormatTimeValue(m_durationFormat, truncate,
                                             metadata->GetCalculatedDuration(cdtUnderrun)));
        return {};
    }
    if (!item)
        return {};
    GetRowState(node);
    TOrdinaryPlayerControl* player = PlayerAt(PlaybackNodeOf(node).playerIndex);
    switch (column) {
    case colTime: return PlaybackJoinLines({StateText(node), TimeText(node)});
    case colTitle: {
        QStringList lines;
        if (metadata && metadata->GetCalculatedDuration(cdtUnderrun) > 0 &&
            !m_guiOptions.Contains(plgoUnderruns))
            lines.append(ToQString(Format(_("Underrun: %s"),
                                          FormatTimeValue(kPlaybackUnderrunFormat, true,
                                                          metadata->GetCalculatedDuration(
                                                              cdtUnderrun)))));
        QString first = ToQString(item->GetTitle());
        QString second = ToQString(item->GetArtistsString());
        if (m_guiOptions.Contains(plgoSwapArtistTitle))
            std::swap(first, second);
        lines.append(first);
        lines.append(second);
        const auto& data = PlaybackNodeOf(node);
        if (data.hasCommentButton && data.commentExpanded)
            lines.append(ToQString(item->GetComment()));
        return PlaybackJoinLines(lines);
    }
    case colDuration: {
        if (Supports<IBreakPlaylistItem>(item)) {
            // The first break has no break above it: its time since one is unknown.
            const TDateTime since =
                metadata ? metadata->GetStartTime(sttSinceLastBreak) : TDateTime(-1);
            if (!m_guiOptions.Contains(plgoBreakDuration) || since.Value < 0)
                return {};
            return ToQString(FormatTimeValue(m_durationFormat, truncate,
                                             DateTimeToTimeValue(since)));
        }
        // Counts down while the source plays: with the display end at 200 seconds and the position
        // at 185, the cell shows 15 seconds. A source that is not playing falls through to the
        // full duration.
        if (m_guiOptions.Contains(plgoShowPosition) && player) {
            TRef<IAudioSource> source = player->GetSource();
            if (source && source->GetIsPlaying())
                return ToQString(FormatTimeValue(
                    m_durationFormat, truncate,
                    item->GetEffectiveDisplayEnd() - source->GetPosition()));
        }
        const TTimeValue duration = item->GetEffectiveDisplayDuration();
        // A length of zero leaves the cell empty unless plgoAlwaysShowDuration asks for a zero to
        // be shown.
        if (duration > 0)
            return ToQString(FormatTimeValue(m_durationFormat, truncate, duration));
        if (m_guiOptions.Contains(plgoAlwaysShowDuration))
            return ToQString(FormatTimeValue(m_durationFormat, truncate, 0));
        return {};
    }
    case colRamp: {
        // Without plgoShowPosition the source stays null, so the ramp text is formed from the item
        // alone and does not follow playback.
        TRef<IAudioSource> source;
        if (m_guiOptions.Contains(plgoShowPosition) && player)
            source = player->GetSource();
        return ToQString(FormatRampTimes(item, source, m_rampFormat,
                                         m_guiOptions.Contains(plgoNearestRamp), truncate,
                                         m_guiOptions.Contains(plgoAlwaysShowRamp),
                                         m_rampSeparator));
    }
    case colEnd: return ToQString(item->GetEndType());
    case colLink: return ToQString(LinkIconName(node));
    default: return {};
    }
}

QVariant TPlaybackTreeView::NodeData(const TListNode& node, int column, int role) {
    // Qt asks for data from inside its own layout and paint code, which exceptions must not pass
    // through. A failing cell is logged and answered with an empty value.
    try {
        switch (role) {
        case Qt::DisplayRole: return CellText(node, column);
        case kStateTextRole: return column == colTime ? StateText(node) : QString();
        case kTimeTextRole: return column == colTime ? TimeText(node) : QString();
        case kImageRole:
            if (column == colTitle && m_guiOptions.Contains(plgoIcons))
                return ToQString(RowIconName(node));
            if (column == colLink)
                return ToQString(LinkIconName(node));
            return QString();
        case Qt::BackgroundRole: return ColorToQColor(GetRowColor(node));
        case Qt::CheckStateRole: {
            const auto& data = PlaybackNodeOf(node);
            // Returning no value, as opposed to Unchecked, is what tells Qt views that the cell
            // has no check box at all.
            if (column != colTitle || !data.hasCommentButton ||
                !m_guiOptions.Contains(plgoCommentButtons))
                return {};
            return static_cast<int>(data.commentExpanded ? Qt::Checked : Qt::Unchecked);
        }
        default: return {};
        }
    } catch (...) {
        LogHandlerError("data");
        return {};
    }
}

// Handles the check state of the title cell for rows with a comment button. Other roles and cells
// are refused with false, which tells the caller that nothing was stored.
bool TPlaybackTreeView::SetNodeData(TListNode& node, int column, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || column != colTitle || !PlaybackNodeOf(node).hasCommentButton)
        return false;
    // The button only ever toggles between unchecked and checked.
    SetCommentExpanded(node, value.toInt() != Qt::Unchecked);
    return true;
}

Qt::ItemFlags TPlaybackTreeView::NodeFlags(const TListNode& node, int column) {
    Qt::ItemFlags flags = TPersistentListTreeView::NodeFlags(node, column);
    // Underrun and region rows are not playlist entries, so they cannot start a drag. The rest of
    // the flags come from the base class.
    if (node.kind != kNodeKindItem)
        flags &= ~Qt::ItemIsDragEnabled;
    if (column == colTitle && PlaybackNodeOf(node).hasCommentButton &&
        m_guiOptions.Contains(plgoCommentButtons))
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant TPlaybackTreeView::HeaderData(int column, int role) {
    // The captions stand in the order of the column constants and must be changed with them. They
    // are stored untranslated and translated at each call.
    static const char* const kCaptions[kColumnCount] = {"Time", "Title/Artist", "Duration",
                                                        "Ramp", "End",  "Link"};
    if (role != Qt::DisplayRole || column < 0 || column >= kColumnCount)
        return {};
    return ToQString(_(kCaptions[column]));
}

// --- Messages

void TPlaybackTreeView::HandleMessage(const TMessageRef& message) {
    try {
        const std::string type = message->GetMessageType();
        const TObjectID sender = message->GetSender();
        // The queue catches broadcasts from other senders too, so playlist messages count only
        // when they carry this playlist's own object ID.
        const bool fromList = sender == m_control->GetObjectID();
        if (type == "PLAYLIST_CHANGE") {
            // A change message without data is treated as a change of content, the case that leads
            // to a full rebuild.
            if (fromList)
                HandlePlaylistChange(message->GetDataCount() > 0 ? message->GetData(0).AsLongWord()
                                                                 : cdBLContent);
        } else if (type == "PLAYLIST_ITEMCHANGE") {
            if (fromList && message->GetDataCount() > 0)
                HandleItemChange(message->GetData(0).AsInt64(),
                                 message->GetDataCount() > 1 ? message->GetData(1).AsLongWord()
                                                             : 0);
        } else if (type == "PLAYLIST_METADATACHANGE") {
            if (fromList && message->GetDataCount() > 0)
                HandleMetadataChange(message->GetData(0).AsInt64());
        } else if (type == "CHANGE") {
            // A player's change bits precede its PLAYERCONTROL_CHANGE.
            if (PlayerOfSender(sender) >= 0)
                m_lastPlayerChange[sender] =
                    message->GetDataCount() > 0 ? message->GetData(0).AsLongWord() : 0;
        } else if (type == "PLAYERCONTROL_CHANGE") {
            HandlePlayerChange(message);
        } else if (type == "PLAYERCONTROL_START") {
            HandlePlayerStart(message);
        } else if (type == "EXECUTE" && message->GetDataCount() > 0) {
            ExecuteCommand(message->GetData(0).AsString());
        }
    } catch (...) {
        LogHandlerError(message->GetMessageType().c_str());
    }
}

void TPlaybackTreeView::HandlePlaylistChange(TChangeFlags flags) {
    // Compares for equality and does not test a bit: only when start times are the sole change is
    // a repaint of the time column enough. It suffices because TimeText reads start times from the
    // metadata at each call and does not cache them.
    if (flags == TPlaylist::kStartTimesChanged) {
        RepaintColumn(colTime);
        return;
    }
    if (flags & cdBLContent)
        RebuildRows();
    RepaintColumn(colTime);
    UpdateHiddenRows();
    UpdateUnderrunRows();
    UpdateOverlay();
}

// Finds the row by object ID and updates it. An item without a top-level row, such as one inside a
// container, is ignored here.
void TPlaybackTreeView::HandleItemChange(TObjectID id, TChangeFlags flags) {
    TListNode* row = FindTopLevelRowByID(id);
    if (!row)
        return;
    constexpr TChangeFlags kReinit = TPlaylistItem::kCommentChanged |
                                     TPlaylistItem::kColorChanged |
                                     TPlaylistItem::kMetadataChanged | TPlaylistItem::kIconChanged;
    // These changes affect the comment button or the cached color and icon, so the row's own data
    // must be reset. For other changes it is enough to tell the model.
    if (flags & kReinit)
        ReinitRow(*row);
    Model().NodeChanged(row);
    // A change to a container may mean that its contents changed, so the subtrees are brought into
    // line again. The row pointer is not used after the rebuild, which may remove nodes.
    if (Supports<IContainerPlaylistItem>(row->item) ||
        Supports<IRegionContainerPlaylistItem>(row->item))
        RebuildRows();
}

// The cached state depends on the item's metadata, so the row is reset before hidden and underrun
// rows are worked out. Those two run even if no row matches the ID.
void TPlaybackTreeView::HandleMetadataChange(TObjectID id) {
    if (TListNode* row = FindTopLevelRowByID(id))
        ReinitRow(*row);
    UpdateHiddenRows();
    UpdateUnderrunRows();
}

void TPlaybackTreeView::HandlePlayerChange(const TMessageRef& message) {
    const TObjectID sender = message->GetSender();
    const int32_t ownPlayer = PlayerOfSender(sender);
    if (ownPlayer < 0)
        return;
    const auto last = m_lastPlayerChange.find(sender);
    // When volume was the player's sole change, no row looks different. Skipping it avoids
    // resetting rows over and over while a fader moves.
    if (last != m_lastPlayerChange.end() && last->second == TPlayerControl::kVolumeChanged)
        return;
    const int32_t index =
        message->GetDataCount() > 2 ? static_cast<int32_t>(message->GetData(2).AsInteger())
                                    : ownPlayer;
    TOrdinaryPlayerControl* player = PlayerAt(index);
    const TRef<IPlaylistItem> item = player ? player->GetItem() : nullptr;
    for (auto& row : Model().Root()->children) {
        if (row->kind != kNodeKindItem)
            continue;
        // Catches both the row that had the player and the row that has it now. If player 0 goes
        // from item A to item B, A is found by its cached playerIndex of 0 and B by comparing the
        // item.
        if (PlaybackNodeOf(*row).playerIndex == index ||
            (item && PlaybackItemOf(*row).get() == item.get()))
            ReinitRow(*row);
    }
}

void TPlaybackTreeView::HandlePlayerStart(const TMessageRef& message) {
    if (!m_guiOptions.Contains(plgoScrollIntoView))
        return;
    TOrdinaryPlayerControl* player = PlayerAt(PlayerOfSender(message->GetSender()));
    if (!player)
        return;
    if (TListNode* row = FindTopLevelRowOfItem(player->GetItem().get()))
        scrollTo(Model().IndexOf(row), QAbstractItemView::PositionAtCenter);
    UpdateOverlay();
}

void TPlaybackTreeView::RepaintColumn(int column) {
    if (isColumnHidden(column))
        return;
    viewport()->update(QRect(columnViewportPosition(column), 0, columnWidth(column),
                             viewport()->height()));
}

void TPlaybackTreeView::RepaintCell(const TListNode& node, int column) {
    // A row that is hidden, scrolled away or inside a closed container may have no valid
    // rectangle, and then there is nothing to repaint.
    const QRect rect = visualRect(Model().IndexOf(&node, column));
    if (rect.isValid())
        viewport()->update(rect);
}

// --- Live refresh and overlay

void TPlaybackTreeView::UpdateOverlay() {
    // None of these four options on means that nothing on screen moves with playback, so the tick
    // ends before it takes the read bracket.
    if (!m_progressBarOptions.Contains(pboEnabled) && !m_guiOptions.Contains(plgoShowPosition) &&
        !m_guiOptions.Contains(plgoRampOverlay) && !m_guiOptions.Contains(plgoEOFWarningOverlay))
        return;
    std::vector<std::string> parts;
    {
        // Held while players and items are read, so the playlist stays consistent through the
        // loop.
        TReadBracket<IBaseList> read(static_cast<IBaseList*>(m_playlist.get()));
        for (int32_t i = 0; i < m_control->GetPlayerCount(); ++i) {
            TOrdinaryPlayerControl& player = m_control->GetPlayer(i);
            const TPlayerState state = player.GetState();
            const TRef<IPlaylistItem> item = player.GetItem();
            TListNode* row = FindTopLevelRowOfItem(item.get());
            if (m_guiOptions.Contains(plgoEOFWarningOverlay) && state == psEOF) {
                parts.push_back("EOF");
            } else if (state == psPlaying || state == psFading) {
                TRef<IAudioSource> source = player.GetSource();
                if (m_guiOptions.Contains(plgoRampOverlay) && source && source->IsCueable()) {
                    std::string ramp = FormatRampTimes(
                        item, source, m_rampOverlayFormat, m_guiOptions.Contains(plgoNearestRamp),
                        m_guiOptions.Contains(plgoTruncateTime), false, m_rampSeparator);
                    if (!ramp.empty())
                        parts.push_back(ramp);
                }
                const TTimeValue warning = player.GetEOFWarning();
                if (m_guiOptions.Contains(plgoEOFWarningOverlay) && warning > 0 && source &&
                    source->GetIsPlaying() && item) {
                    const TTimeValue end = item->GetEffectiveDisplayEnd();
                    const TTimeValue position = source->GetPosition();
                    // With an end of 200 seconds and a warning of 10, position 189 adds nothing,
                    // 195 adds "-" and the remaining 5 seconds, and 201 adds "EOF". At exactly 200
                    // the countdown shows zero.
                    if (position > end)
                        parts.push_back("EOF");
                    else if (position > end - warning)
                        parts.push_back("-" + FormatTimeValue(m_eofOverlayFormat,
                                                              m_guiOptions.Contains(plgoTruncateTime),
                                                              end - position));
                }
                if (m_guiOptions.Contains(plgoShowPosition) && row && item &&
                    item->GetDuration() > 0) {
                    // Only the moving cells are repainted and not the whole row. The ramp cell
                    // joins in when the item has a cue position for ptRamp1 above zero.
                    RepaintCell(*row, colDuration);
                    if (item->GetCuePosition(ptRamp1) > 0)
                        RepaintCell(*row, colRamp);
                }
            }
            if (m_progressBarOptions.Contains(pboEnabled) && row &&
                (player.GetPFL() || state == psPlaying || state == psFading))
                RepaintCell(*row, colTitle);
        }
    }
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : " / ") + part;
    // The text is compared first because a change repaints the whole viewport, to clear the old
    // overlay along with drawing the new one. An unchanged countdown costs no repaint between its
    // steps.
    if (text != m_overlayText) {
        m_overlayText = text;
        if (text.empty())
            m_overlayRect = QRectF();
        viewport()->update();
    }
}

void TPlaybackTreeView::paintEvent(QPaintEvent* event) {
    try {
        TPersistentListTreeView::paintEvent(event);
        if (!m_overlayText.empty()) {
            // The second painter is opened after the base class has finished, because a widget can
            // have only one active painter at a time. Coming last also puts the overlay on top of
            // the rows.
            QPainter painter(viewport());
            PaintOverlay(painter);
        }
    } catch (...) {
        LogHandlerError("paint");
    }
}

// Turns the text into a path, so that it can be measured exactly, filled and outlined. The
// position is a set of compass letters: "NE" means top right, and an axis without a letter is
// centered, as with the default "C".
void TPlaybackTreeView::PaintOverlay(QPainter& painter) {
    const QFont font = FontRecordToQFont(m_overlayFont);
    const QString text = ToQString(m_overlayText);
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF bounds = path.boundingRect();
    const QString position = ToQString(m_overlayPosition).toUpper();
    const QSize area = viewport()->size();
    qreal x = (area.width() - bounds.width()) / 2;
    qreal y = (area.height() - bounds.height()) / 2;
    if (position.contains(QLatin1Char('W')))
        x = m_overlayPaddingX;
    else if (position.contains(QLatin1Char('E')))
        x = area.width() - bounds.width() - m_overlayPaddingX;
    if (position.contains(QLatin1Char('N')))
        y = m_overlayPaddingY;
    else if (position.contains(QLatin1Char('S')))
        y = area.height() - bounds.height() - m_overlayPaddingY;
    // Text is added with its baseline at y = 0, so the bounds start above zero. Subtracting left
    // and top puts the visible edge at x and y: in an area 400 wide, text 100 wide starts at 150.
    path.translate(x - bounds.left(), y - bounds.top());
    m_overlayRect = path.boundingRect();
    painter.setRenderHint(QPainter::Antialiasing);
    // With a background the outline is left out and the text is filled over the box.
    if (m_overlayHasBackground) {
        painter.fillRect(m_overlayRect, ColorToQColor(m_overlayBackground));
        painter.fillPath(path, ColorToQColor(m_overlayFont.Color));
        return;
    }
    painter.fillPath(path, ColorToQColor(m_overlayFont.Color));
    if (m_overlayOutlineWidth > 0)
        painter.strokePath(path, QPen(ColorToQColor(m_overlayOutlineColor), m_overlayOutlineWidth));
}

// Scrolling may move pixels already on the screen, and the overlay would travel along with them.
// The full repaint puts it back in its place.
void TPlaybackTreeView::scrollContentsBy(int dx, int dy) {
    TPersistentListTreeView::scrollContentsBy(dx, dy);
    // The overlay stands still over moving rows.
    if (!m_overlayText.empty())
        viewport()->update();
}

// --- Cell painting

void TPlaybackTreeView::PaintIcon(QPainter& painter, const QRect& rect, const std::string& name,
                                  bool blended) {
    if (name.empty() || rect.height() <= 0)
        return;
    // Icons are requested by the height of the target rectangle and drawn at its top left corner,
    // so callers pass square rectangles of the wanted size.
    const QImage& image = GetImage(name, rect.height(), false, blended);
    if (!image.isNull())
        painter.drawImage(rect.topLeft(), image);
}

void TPlaybackTreeView::PaintCell(QPainter& painter, const QRect& rect, const TListNode& node,
                                  int column, bool selected) {
    // The content fills the whole cell, so the grid lines have to be drawn after it or they would
    // be covered.
    PaintCellContent(painter, rect, node, column, selected);
    if (!m_gridLines && !m_vertGridLines)
        return;
    QPen pen(ColorToQColor(m_gridColor));
    pen.setStyle(m_gridSolid ? Qt::SolidLine : Qt::DotLine);
    painter.setPen(pen);
    // The content may have left antialiasing on, which would blur lines one pixel wide.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (m_gridLines)
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    if (m_vertGridLines)
        painter.drawLine(rect.topRight(), rect.bottomRight());
}

void TPlaybackTreeView::PaintCellContent(QPainter& painter, const QRect& rect,
                                         const TListNode& node, int column, bool selected) {
    const bool focused = hasFocus();
    // A selected row gets the highlight if the view has focus, or if the skin does not hide
    // selection without it. Otherwise it is filled with its normal row color.
    if (selected && (focused || !m_hideSelection))
        painter.fillRect(rect, palette().color(focused ? QPalette::Active : QPalette::Inactive,
                                               QPalette::Highlight));
    else
        painter.fillRect(rect, ColorToQColor(GetRowColor(node)));
    const QRect text = rect.adjusted(2, 2, -2, -2);
    auto useFont = [&](TPlaylistFontCategory category, bool focusAware) {
        const TPlaybackRowFont& font = GetRowFont(node, category, focusAware);
        painter.setFont(font.font);
        painter.setPen(ColorToQColor(font.color));
    };
    // Region rows paint a title and nothing else; the background filled above covers their
    // remaining cells.
    if (node.kind == kNodeKindRegion) {
        if (column == colTitle) {
            useFont(plfcTitle, true);
            painter.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                             CellText(node, colTitle));
        }
        return;
    }
    if (node.kind == kNodeKindUnderrun) {
        if (column == colTime) {
            useFont(plfcBacktiming, true);
            const QFontMetrics metrics(painter.font());
            const int field = metrics.horizontalAdvance(QStringLiteral("22:22:22"));
            const int size = metrics.height();
            // Centers icon, gap and time as one block. In a cell 120 wide with an icon of 16 and a
            // time field of 60, the left edge is (120 - 16 - 4 - 60) / 2 = 20 from the cell's
            // edge.
            const int left = rect.left() + (rect.width() - size - 4 - field) / 2;
            const int top = rect.top() + (rect.height() - size) / 2;
            PaintIcon(painter, QRect(left, top, size, size), "timing_warning", false);
            painter.drawText(QRect(left + size + 4, top, field, size), Qt::AlignCenter,
                             TimeText(node));
        } else if (column == colTitle) {
            useFont(plfcTitle, true);
            painter.drawText(rect.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             CellText(node, colTitle));
        } else if (column == colDuration) {
            useFont(plfcDuration, true);
            painter.drawText(rect.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter,
                             CellText(node, colDuration));
        }
        return;
    }
    switch (column) {
    case colTime: PaintTimeCell(painter, rect, node, selected); break;
    case colTitle: PaintTitleCell(painter, rect, node, selected); break;
    case colDuration: {
        const auto item = PlaybackItemOf(node);
        useFont(plfcDuration, true);
        if (item && Supports<IBreakPlaylistItem>(item)) {
            QFont bold = painter.font();
            // Breaks show their time in bold. The change is made on a copy, so the cached font of
            // the row stays as it is.
            bold.setBold(true);
            painter.setFont(bold);
        }
        painter.drawText(rect.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter,
                         CellText(node, colDuration));
        break;
    }
    case colRamp:
        useFont(plfcRamp, true);
        painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, CellText(node, colRamp));
        break;
    case colEnd:
        useFont(plfcEnding, true);
        painter.drawText(text, Qt::AlignCenter, CellText(node, colEnd));
        break;
    case colLink: {
        const std::string name = LinkIconName(node);
        const int size = std::min(rect.height(), rect.width());
        PaintIcon(painter,
                  QRect(rect.left() + (rect.width() - size) / 2,
                        rect.top() + (rect.height() - size) / 2, size, size),
                  name, false);
        break;
    }
    default: break;
    }
}

// Paints player name or state and start time, inside a box in the player's color if that option is
// on. With a time to show, the state line appears only in the extended layout; without a time, the
// state is centered alone.
void TPlaybackTreeView::PaintTimeCell(QPainter& painter, const QRect& rect, const TListNode& node,
                                      bool selected) {
    GetRowState(node);
    const bool playerColors = m_guiOptions.Contains(plgoPlayerColors);
    TOrdinaryPlayerControl* player = PlayerAt(PlaybackNodeOf(node).playerIndex);
    // With player colors on, the text color must not switch to the selection color, because it has
    // to match the box drawn behind it.
    const TPlaybackRowFont& nameFont = GetRowFont(node, plfcPlayerName, !playerColors);
    QColor textColor = ColorToQColor(nameFont.color);
    if (playerColors && player) {
        const TPlayerState state = player->GetState();
        // A loaded, playing, fading or paused player fills the box with its color. In other states
        // the box is only outlined and the text takes the player's color; under a selection the
        // highlight then shows through.
        const bool active = state == psLoaded || state == psPlaying || state == psFading ||
                            state == psPaused;
        QPainterPath box;
        box.addRoundedRect(QRectF(rect.adjusted(1, 1, -2, -2)), 4, 4);
        if (active) {
            painter.fillPath(box, ColorToQColor(player->GetColor()));
            painter.setPen(ColorToQColor(m_playerBorderColor));
        } else {
            if (!selected)
                painter.fillPath(box, ColorToQColor(GetRowColor(node)));
            painter.setPen(ColorToQColor(player->GetColor()));
            textColor = ColorToQColor(player->GetColor());
        }
        painter.drawPath(box);
    }
    const QString state = StateText(node);
    const QString time = TimeText(node);
    QRect area = rect.adjusted(2, 2, -2, -2);
    painter.setFont(nameFont.font);
    painter.setPen(textColor);
    if (time.isEmpty()) {
        painter.drawText(area, Qt::AlignCenter, state);
        return;
    }
    if (m_guiOptions.Contains(plgoExtended) && !state.isEmpty()) {
        const int height = QFontMetrics(nameFont.font).height();
        painter.drawText(QRect(area.left(), area.top() + 2, area.width(), height),
                         Qt::AlignHCenter | Qt::AlignTop, state);
        // Moves the top below the state line, so the time is centered in what is left of the cell.
        area.setTop(area.top() + 2 + height);
    }
    const TPlaybackRowFont& timeFont =
        GetRowFont(node, plfcBacktiming, !(player && playerColors));
    const QFontMetrics metrics(timeFont.font);
    const int size = metrics.height();
    // The field is measured from the present time in the configured clock format, so its width
    // follows that format and the font.
    const int field = metrics.horizontalAdvance(
        ToQString(FormatDateTimeEx(m_clockFormat, Now())));
    const bool topLevel = node.parent == Model().Root();
    // Nested rows have no timing icon, so their block is the time field alone. With an icon of 16,
    // a field of 50 and an area 116 wide, the block is 70 and starts 23 from the left.
    const int block = (topLevel ? size + 4 : 0) + field;
    const int left = area.left() + (area.width() - block) / 2;
    const int top = area.top() + (area.height() - size) / 2;
    if (topLevel) {
        const auto item = PlaybackItemOf(node);
        const auto metadata = PlaybackMetadataOf(node);
        if (item) {
            std::string timing = "timing_" + GetEnumNameWithoutPrefix(item->GetTiming());
            std::transform(timing.begin(), timing.end(), timing.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            PaintIcon(painter, QRect(left, top, size, size), timing,
                      metadata && metadata->GetStatusFlags().Contains(pisfOverflow));
        }
    }
    painter.setFont(timeFont.font);
    painter.setPen(player && playerColors ? textColor : ColorToQColor(timeFont.color));
    painter.drawText(QRect(left + (topLevel ? size + 4 : 0), top, field, size), Qt::AlignCenter,
                     time);
}

// Expects the full title cell and not the inset text area. Both the drawing and the test for a
// click need the same rectangle for the button to respond where it is seen.
QRect TPlaybackTreeView::CommentButtonRect(const QRect& titleCell) const {
    const int box = style()->pixelMetric(QStyle::PM_IndicatorWidth);
    return {titleCell.left() + 2, titleCell.top() + 4, box, box};
}

// Paints from left to right comment button, icon and text, and within the text from top to bottom
// warning, title and artist, and comment, with the bar at the bottom. textArea is the space still
// free and shrinks after each part, so the order of the blocks matters.
void TPlaybackTreeView::PaintTitleCell(QPainter& painter, const QRect& rect, const TListNode& node,
                                       bool) {
    const auto item = PlaybackItemOf(node);
    const auto metadata = PlaybackMetadataOf(node);
    if (!item)
        return;
    auto& data = PlaybackNodeOf(node);
    QRect area = rect.adjusted(2, 2, -2, -2);
    if (m_guiOptions.Contains(plgoCommentButtons)) {
        QStyleOptionViewItem check;
        check.initFrom(this);
        if (data.hasCommentButton) {
            check.rect = CommentButtonRect(rect);
            check.state = (data.commentExpanded ? QStyle::State_On : QStyle::State_Off) |
                          QStyle::State_Enabled;
            style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, &painter, this);
        }
        // The indent applies to rows without a button as well, so the titles line up down the
        // column.
        area.setLeft(area.left() + kPlaybackCommentIndent);
    }
    const bool bar = m_progressBarOptions.Contains(pboEnabled) && RowShowsProgressBar(node);
    QRect textArea = area;
    // Reserves the bar's height and a gap of 4, the same amount RowHeight added. Icon and text are
    // then laid out in the space above the bar.
    if (bar)
        textArea.setBottom(textArea.bottom() - m_progressBarHeight - 4);
    if (m_guiOptions.Contains(plgoIcons) && data.iconSize > 0) {
        const int size = data.iconSize;
        const QRect icon(textArea.left(), textArea.top() + (textArea.height() - size) / 2, size,
                         size);
        data.iconRect = icon;
        // This call may load the item's own icon into the node, so it has to come before
        // customIcon is tested.
        const std::string name = RowIconName(node);
        // An image loaded earlier can still be in the node when the row now calls for the history
        // or error icon. Comparing the name keeps it from being drawn in their place.
        if (!data.customIcon.isNull() && name == item->GetIconFilename())
            painter.drawImage(icon.topLeft(), data.customIcon);
        else
            PaintIcon(painter, icon, name, false);
        const TPlaylistItemStatusFlags flags =
            metadata ? metadata->GetStatusFlags() : TPlaylistItemStatusFlags{};
        std::string badge;
        // An error on a played item shows as a badge because its main icon is already the history
        // one. On other items RowIconName makes the error the main icon. An empty badge name draws
        // nothing.
        if (GetRowState(node) == psHistory && flags.Contains(pisfError))
            badge = "icon_error";
        else if (flags.Contains(pisfPrebufferError))
            badge = "prebuffer_error";
        else if (flags.Contains(pisfPrebuffering))
            badge = "prebuffer_running";
        else if (node.parent == Model().Root() && m_control->IndexOf(node.item) >= 0 &&
                 m_control->GetSourceControl(m_control->IndexOf(node.item)))
            badge = "prebuffer_ok";
        // The badge takes a third of the icon in its lower right corner: 16 pixels on an icon of
        // 48. QRect's right() and bottom() name the last pixel inside, hence the + 1.
        const int badgeSize = size / 3;
        PaintIcon(painter,
                  QRect(icon.right() - badgeSize + 1, icon.bottom() - badgeSize + 1, badgeSize,
                        badgeSize),
                  badge, false);
        textArea.setLeft(icon.right() + 1 + 8);
    }
    if (metadata && metadata->GetCalculatedDuration(cdtUnderrun) > 0 &&
        !m_guiOptions.Contains(plgoUnderruns)) {
        const TPlaybackRowFont& warning = GetRowFont(node, plfcWarning, true);
        const int height = QFontMetrics(warning.font).height();
        PaintIcon(painter, QRect(textArea.left(), textArea.top(), height, height),
                  "timing_warning", false);
        painter.setFont(warning.font);
        painter.setPen(ColorToQColor(warning.color));
        painter.drawText(QRect(textArea.left() + height + 4, textArea.top(), textArea.width(),
                               height),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         ToQString(Format(_("Underrun: %s"),
                                          FormatTimeValue(kPlaybackUnderrunFormat, true,
                                                          metadata->GetCalculatedDuration(
                                                              cdtUnderrun)))));
        // Steps down by the warning's height plus 8, as RowHeight counted it.
        textArea.setTop(textArea.top() + height + 8);
    }
    QString first = ToQString(item->GetTitle());
    QString second = ToQString(item->GetArtistsString());
    TPlaylistFontCategory firstFont = plfcTitle;
    TPlaylistFontCategory secondFont = plfcArtist;
    if (m_guiOptions.Contains(plgoSwapArtistTitle)) {
        // Fonts are exchanged along with the texts, so the artist keeps the artist font when it is
        // shown first.
        std::swap(first, second);
        std::swap(firstFont, secondFont);
    }
    const TPlaybackRowFont& one = GetRowFont(node, firstFont, true);
    const TPlaybackRowFont& two = GetRowFont(node, secondFont, true);
    if (m_guiOptions.Contains(plgoExtended)) {
        const int h1 = QFontMetrics(one.font).height();
        const int h2 = QFontMetrics(two.font).height();
        painter.setFont(one.font);
        painter.setPen(ColorToQColor(one.color));
        painter.drawText(QRect(textArea.left(), textArea.top(), textArea.width(), h1),
                         Qt::AlignLeft | Qt::AlignVCenter, first);
        painter.setFont(two.font);
        painter.setPen(ColorToQColor(two.color));
        painter.drawText(QRect(textArea.left(), textArea.top() + h1, textArea.width(), h2),
                         Qt::AlignLeft | Qt::AlignVCenter, second);
        textArea.setTop(textArea.top() + h1 + h2);
    } else {
        const int height = std::max(QFontMetrics(one.font).height(), QFontMetrics(two.font).height());
        const QRect line(textArea.left(), textArea.top(), textArea.width(), height);
        painter.setFont(one.font);
        painter.setPen(ColorToQColor(one.color));
        if (second.isEmpty()) {
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, first);
        } else {
            // Splits the line by percentage and leaves a gap of 4 around the split. From left edge
            // 10 with width 400 and 50 percent, the split is at 210: the first text ends at 208
            // and the second starts at 212.
            const int split = line.left() + line.width() * m_titlePercentage / 100;
            painter.drawText(QRect(line.left(), line.top(), split - 2 - line.left(), height),
                             Qt::AlignLeft | Qt::AlignVCenter, first);
            painter.setFont(two.font);
            painter.setPen(ColorToQColor(two.color));
            painter.drawText(QRect(split + 2, line.top(), line.right() - split - 2, height),
                             Qt::AlignLeft | Qt::AlignVCenter, second);
        }
        textArea.setTop(textArea.top() + height);
    }
    if (data.hasCommentButton && data.commentExpanded) {
        const TPlaybackRowFont& comment = GetRowFont(node, plfcComment, true);
        painter.setFont(comment.font);
        painter.setPen(ColorToQColor(comment.color));
        painter.drawText(textArea.adjusted(0, 2, 0, 0), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                         ToQString(item->GetComment()));
    }
    if (bar) {
        TOrdinaryPlayerControl* player = PlayerAt(data.playerIndex);
        if (!player)
            return;
        const TPlayerState state = player->GetState();
        const bool onAir = state == psPlaying || state == psFading || state == psEOF;
        // An on-air player shows the position of its main source. In any other state the bar is
        // there because of PFL, so the PFL source is used; if both apply, on air wins.
        TRef<IAudioSource> source = onAir ? player->GetSource() : player->GetPFLSource();
        const QRect barRect(rect.left() + 3, rect.bottom() - m_progressBarHeight - 1,
                            rect.width() - 6, m_progressBarHeight);
        DrawItemProgressBar(item.get(), Instance().get(), source.get(), false,
                            player->GetHookMode(), m_progressBarOptions, m_progressBarColors,
                            barRect, painter);
    }
}

// --- Selection and positions

TRef<IPlaylistItem> TPlaybackTreeView::GetFocusedItem() {
    TListNode* node = FocusedNode();
    return node && node->kind == kNodeKindItem ? PlaybackItemOf(*node) : nullptr;
}

// Answers the list that a row belongs to: a container's own list for nested rows is left to
// PlaylistRowList. The result is null if that list is not a playlist.
TRef<IPlaylist> TPlaybackTreeView::GetRowList(TListNode* node) {
    return Supports<IPlaylist>(PlaylistRowList(Model(), m_playlist, node));
}

TRef<IBaseList> TPlaybackTreeView::GetNodeList(TListNode* node) {
    return PlaylistRowList(Model(), m_playlist, node);
}

// Judges by the first selected row. With no selection the result is null.
TRef<IPlaylist> TPlaybackTreeView::GetSelectedList() {
    const std::vector<TListNode*> selected = SelectedNodes();
    return selected.empty() ? nullptr : GetRowList(selected.front());
}

// Collects the selected items with their metadata in a new playlist and leaves the list itself
// unchanged. Underrun and region rows in the selection are passed over.
TRef<IPlaylist> TPlaybackTreeView::GetSelectedItems() {
    TRef<IPlaylist> result = Instance()->GetFactory()->CreatePlaylist();
    for (TListNode* node : SelectedNodes())
        if (node->kind == kNodeKindItem)
            result->AddWithMetadata(node->item, node->metadata);
    return result;
}

// Removes the selected items from the list of the first selected one and returns those that were
// really deleted. Items from another list are not found there, so they stay where they are and are
// missing from the result.
TRef<IPlaylist> TPlaybackTreeView::DeleteSelectedItems() {
    TRef<IPlaylist> result = Instance()->GetFactory()->CreateTemporaryPlaylist();
    std::vector<TListNode*> selected;
    for (TListNode* node : SelectedNodes())
        if (node->kind == kNodeKindItem)
            selected.push_back(node);
    if (selected.empty())
        return result;
    TRef<IBaseList> list = GetNodeList(selected.front());
    if (!list)
        return result;
    // The rows go away while the list changes: what they hold is taken first.
    std::vector<std::pair<TRef<IInterface>, TRef<IInterface>>> entries;
    for (TListNode* node : selected)
        entries.emplace_back(node->item, node->metadata);
    // Groups the deletions into one update of the list, so they are announced together at the end
    // of the bracket.
    TUpdateBracket<IBaseList> update(list.get());
    for (const auto& [item, metadata] : entries) {
        // The index is looked up anew for each item, because every deletion moves the entries
        // behind it.
        const int32_t index = list->IndexOf(item);
        if (index >= 0 && list->Delete(index))
            result->AddWithMetadata(item, metadata);
    }
    return result;
}

// Turns a row and a drop mode into a target list and an index. The rules need to know which
// containers stand open, which only the view can tell, so that question is passed along as a
// callback.
bool TPlaybackTreeView::GetInsertPosition(TListNode* node, TDropMode mode, int32_t& index,
                                          TRef<IBaseList>& targetList) {
    TPlaylistInsertRules rules;
    rules.subtrees = m_guiOptions.Contains(plgoExpandContainers);
    rules.isExpanded = [this](TListNode* row) { return isExpanded(Model().IndexOf(row)); };
    return PlaylistInsertPosition(Model(), m_playlist, node, mode, rules, index, targetList);
}

bool TPlaybackTreeView::GetFocusedInsertPosition(int32_t& index, TRef<IBaseList>& targetList) {
    return GetInsertPosition(FocusedNode(), dmAbove, index, targetList);
}

bool TPlaybackTreeView::SupportsDragData(const TGUID& iid) { return iid == IPlaylist::IID; }

TRef<IInterface> TPlaybackTreeView::GetDragData(const TGUID& iid) {
    // SupportsDragData names IPlaylist as the one type offered; a request for another type is
    // answered with an exception and not with null.
    if (iid != IPlaylist::IID)
        throw Exception(_("Invalid data type"));
    return TRef<IInterface>(static_cast<IInterface*>(GetSelectedItems().get()));
}

// --- Drag and drop

void TPlaybackTreeView::InsertList(const TRef<IPersistentList>& target, int32_t index,
                                   Qt::KeyboardModifiers shift,
                                   const TRef<IPersistentList>& source) {
    InsertPlaylistCopy(Instance(), TRef<IBaseList>(target.get()), index,
                       (shift & Qt::ShiftModifier) != 0, TRef<IBaseList>(source.get()));
}

bool TPlaybackTreeView::AcceptsForeignDrop(const QMimeData&) {
    // Data of other programs is taken; what holds no local file inserts nothing.
    return static_cast<bool>(List());
}

void TPlaybackTreeView::ForeignDrop(const QMimeData& data, const TRef<IBaseList>& target,
                                    int32_t index, Qt::KeyboardModifiers shift) {
    // Data without addresses, or with none that LocalFilesPlaylist turns into a list, ends here
    // and leaves the target unchanged.
    if (!data.hasUrls())
        return;
    if (TRef<IPlaylist> files = LocalFilesPlaylist(Instance(), data.urls()))
        InsertPlaylistCopy(Instance(), target, index, (shift & Qt::ShiftModifier) != 0,
                           TRef<IBaseList>(static_cast<IBaseList*>(files.get())));
}

void TPlaybackTreeView::startDrag(Qt::DropActions supportedActions) {
    try {
        // One underrun or region row in the selection cancels the whole drag, so a part of the
        // selection is not carried off without the rest.
        for (TListNode* node : SelectedNodes())
            if (node->kind != kNodeKindItem)
                return;
        TPersistentListTreeView::startDrag(supportedActions);
    } catch (...) {
        LogHandlerError("drag");
    }
}

void TPlaybackTreeView::dragMoveEvent(QDragMoveEvent* event) {
    try {
        TPersistentListTreeView::dragMoveEvent(event);
    } catch (...) {
        // Ignoring the event tells Qt that nothing can be dropped here, so a failure in the check
        // does not leave the position marked as accepted.
        event->ignore();
        LogHandlerError("drag");
    }
}

void TPlaybackTreeView::dropEvent(QDropEvent* event) {
    try {
        TPersistentListTreeView::dropEvent(event);
    } catch (...) {
        // The drag source learns in this way that the drop was not taken, which matters for a
        // move, where the source may remove its items after success.
        event->ignore();
        LogHandlerError("drop");
    }
}

} // namespace kestrova
