/*
 * Shows scheduled events as rows of a persistent list view and lets the user switch them on and
 * off. The check box state is kept in the node's word1: it is taken from the event when a node
 * gets its item or the item reports a change, and painting reads word1 instead of the event. A
 * click goes the other way, into word1 and the event together. Texts and times, in contrast, are
 * read from the event whenever they are asked for.
 */
#include "editors/event_list_view.h"

#include "core/contracts/event_list.h"
#include "core/format_date_time.h"
#include "core/translate.h"
#include "gui/qt_text.h"

#include <QHeaderView>

#include <array>

namespace kestrova {
namespace {
// word1 of an event's row: the check box as last shown.
constexpr uint32_t kEventRowChecked = 1;
// There is no width for the fourth column, because the constructor lets the last section stretch
// over the remaining space.
constexpr std::array<int, 3> kEventColumnWidths = {144, 120, 150};
} // namespace

TEventListView::TEventListView(QWidget* parent, const TInstanceRef& instance)
    : TPersistentListTreeView(parent, instance) {
    Model().SetColumnCount(ecCount);
    header()->setStretchLastSection(true);
    for (size_t i = 0; i < kEventColumnWidths.size(); ++i)
        header()->resizeSection(static_cast<int>(i), kEventColumnWidths[i]);
    SetAutoSort(true);
    SortByColumn(ecNextExecution, Qt::AscendingOrder);
}

// The two columns mark a missing time differently: -1 gives an empty text for the next execution,
// while 0 there is a time and is formatted. For the last execution 0 gives the empty text.
QString TEventListView::ExecutionText(double days, bool isNext) {
    if (isNext ? days < 0 : days == 0)
        return {};
    return ToQString(FormatDateTimeEx("ddddd, tt", TDateTime(days)));
}

QString TEventListView::ActionsSummary(const TRef<IInterface>& item) {
    auto event = Supports<IEventListItem>(item);
    TRef<IActionList> actions = event ? event->GetActions() : nullptr;
    if (!actions)
        return {};
    // The bracket spans the count and the reads, so the indexes stay valid for the whole loop.
    TReadBracket<IBaseList> read(actions.get());
    std::string text;
    for (int32_t i = 0; i < actions->GetCount(); ++i) {
        TRef<IAction> action = actions->GetItem(i);
        if (!action)
            continue;
        std::string title = action->GetTitle();
        if (title.empty())
            title = action->GetCaption();
        // The separator goes in front of a title once there is text. A first action titled "Play"
        // and a second with only the caption "Stop" give "Play, Stop"; a null action is skipped
        // without leaving a separator.
        text += (text.empty() ? "" : ", ") + title;
    }
    return ToQString(text);
}

void TEventListView::TakeCheckState(TListNode& node) {
    auto event = Supports<IEventListItem>(node.item);
    node.word1 = event && event->GetEnabled() ? kEventRowChecked : 0;
}

void TEventListView::SetNodeItem(TListNode& node, const TRef<IInterface>& item,
                                 const TRef<IInterface>& metadata) {
    // The base class runs first because TakeCheckState reads node.item, which must already be the
    // new item.
    TPersistentListTreeView::SetNodeItem(node, item, metadata);
    TakeCheckState(node);
}

void TEventListView::ItemChanged(const TRef<IInterface>& item, TListNode& node) {
    // The state is taken before the base class handles the change, so a redraw from there already
    // finds the new word1.
    TakeCheckState(node);
    TPersistentListTreeView::ItemChanged(item, node);
    // A changed event may come due at another time: the order follows.
    if (IsSorted())
        SortByColumn(header()->sortIndicatorSection(), header()->sortIndicatorOrder());
}

QString TEventListView::GetNodeText(const TListNode& node, int column) {
    auto event = Supports<IEventListItem>(node.item);
    if (!event)
        return {};
    switch (column) {
    case ecNextExecution: return ExecutionText(event->GetNextExecution().Value, true);
    case ecLastExecution: return ExecutionText(event->GetLastExecution().Value, false);
    case ecDescription: return ToQString(event->GetDescription());
    case ecActions: return ActionsSummary(node.item);
    default: return {};
    }
}

int TEventListView::CompareNodes(const TListNode& a, const TListNode& b, int column) {
    // The time columns compare the day numbers, since formatted dates need not sort in time order
    // as text. The other columns keep the base class's comparison.
    if (column != ecNextExecution && column != ecLastExecution)
        return TPersistentListTreeView::CompareNodes(a, b, column);
    auto time = [column](const TListNode& node) {
        auto event = Supports<IEventListItem>(node.item);
        if (!event)
            return -1.0;
        // A missing time becomes -1.0, so next executions of -5 and -1 compare as equal and both
        // come before 0. A row that is no event gets the same value.
        const double days = column == ecNextExecution ? event->GetNextExecution().Value
                                                      : event->GetLastExecution().Value;
        // Events without a time sort first.
        return column == ecNextExecution ? (days < 0 ? -1.0 : days) : (days == 0 ? -1.0 : days);
    };
    const double ta = time(a), tb = time(b);
    return ta < tb ? -1 : (ta > tb ? 1 : 0);
}

QVariant TEventListView::NodeData(const TListNode& node, int column, int role) {
    if (role == Qt::CheckStateRole && column == 0 && node.kind == kNodeKindItem)
        return node.word1 == kEventRowChecked ? Qt::Checked : Qt::Unchecked;
    return TPersistentListTreeView::NodeData(node, column, role);
}

bool TEventListView::SetNodeData(TListNode& node, int column, const QVariant& value, int role) {
    auto event = Supports<IEventListItem>(node.item);
    if (role != Qt::CheckStateRole || column != 0 || !event)
        return TPersistentListTreeView::SetNodeData(node, column, value, role);
    const bool checked = value.toInt() == Qt::Checked;
    // word1 is set here as well as the event, so the box shows the click at once and doesn't wait
    // for the event's change message.
    node.word1 = checked ? kEventRowChecked : 0;
    event->SetEnabled(checked);
    return true;
}

Qt::ItemFlags TEventListView::NodeFlags(const TListNode& node, int column) {
    Qt::ItemFlags flags = TPersistentListTreeView::NodeFlags(node, column);
    // Without this flag Qt would draw the box but not let the user toggle it. Nodes of another
    // kind get neither box nor flag.
    if (column == 0 && node.kind == kNodeKindItem)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant TEventListView::HeaderData(int column, int role) {
    if (role != Qt::DisplayRole)
        return {};
    switch (column) {
    case ecNextExecution: return ToQString(_("Next Execution"));
    case ecLastExecution: return ToQString(_("Last Execution"));
    case ecDescription: return ToQString(_("Description"));
    case ecActions: return ToQString(_("Actions"));
    default: return {};
    }
}

} // namespace kestrova
