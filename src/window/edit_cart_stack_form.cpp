/*
 * Shows a cart pad's stack in a tool window and marks the loaded item in bold. The view observes
 * the pad as well as showing its playlist: messages sent by the pad decide when the rows are
 * repainted, and the rest go to the playlist view. Painting then asks the pad for its stack index
 * afresh, so no copy of it has to be kept up to date.
 */
#include "window/edit_cart_stack_form.h"

#include "core/update_object.h"
#include "core/vcl_message_queue.h"
#include "gui/qt_text.h"
#include "window/cart_player_form.h"

#include <QCloseEvent>
#include <QFont>
#include <QHeaderView>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// The change bits of a pad that only moved its volume: the rows show nothing of it.
constexpr TChangeFlags kStackVolumeChangeOnly = 2;

} // namespace

TCartStackTreeView::TCartStackTreeView(QWidget* parent, const TInstanceRef& instance,
                                       ICartPlayerControl& player)
    : TTextPlaylistTreeView(parent, instance, player.GetStack()), m_player(player) {
    SetOptions(kStackViewOptions);
    setColumnHidden(colTime, true);
    header()->setSectionResizeMode(colTitle, QHeaderView::Stretch);
    header()->resizeSection(colNumber, kNumberColumnWidth);
    SortByColumn(colNumber, Qt::AscendingOrder);
    SetAutoSort(true);
    ListQueue().Observe(&m_player);
}

TCartStackTreeView::~TCartStackTreeView() { ListQueue().StopObserving(&m_player); }

void TCartStackTreeView::DeliverPendingMessages() {
    // This also delivers messages that are queued while the loop runs, and stops once none is
    // left.
    while (ListQueue().DeliverOne() > 0) {
    }
}

QVariant TCartStackTreeView::NodeData(const TListNode& node, int column, int role) {
    if (role == Qt::FontRole && node.kind == kNodeKindItem && node.parent == Model().Root()) {
        TRef<IPlaylist> stack = m_player.GetStack();
        // The bracket keeps index and stack item consistent while they are compared. An index
        // outside the stack, such as -1, makes no row bold.
        TReadBracket<IPlayerControl> lock(&m_player);
        const int32_t index = m_player.GetStackIndex();
        if (index >= 0 && index < stack->GetCount() && stack->GetListItem(index) == node.item) {
            QFont font = this->font();
            font.setBold(true);
            return font;
        }
        return {};
    }
    return TTextPlaylistTreeView::NodeData(node, column, role);
}

void TCartStackTreeView::HandleMessage(const TMessageRef& message) {
    if (message->GetSender() != m_player.GetObjectID()) {
        TTextPlaylistTreeView::HandleMessage(message);
        return;
    }
    const std::string type = message->GetMessageType();
    if (type == "CHANGE") {
        // The change bits come just before the pad's PLAYERCONTROL_CHANGE.
        m_lastChange = message->GetDataCount() > 0 ? message->GetData(0).AsLongWord() : 0;
    } else if (type == "PLAYERCONTROL_CHANGE") {
        // The test is for equality, not for a bit: 2 alone is skipped, while 3 repaints. Resetting
        // to 0 makes a PLAYERCONTROL_CHANGE without a preceding CHANGE repaint too.
        if (std::exchange(m_lastChange, 0) == kStackVolumeChangeOnly)
            return;
        ++m_repaints;
        viewport()->update();
    }
}

TEditCartStackForm::TEditCartStackForm(TCartPlayerForm* owner, ICartPlayerControl& player,
                                       const TInstanceRef& instance)
    : QWidget(owner, Qt::Tool), m_owner(owner) {
    setWindowTitle(ToQString(_("Cart Stack") + " " + player.GetCaption()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new TCartStackTreeView(this, instance, player);
    layout->addWidget(m_view);
    resize(320, 200);
}

void TEditCartStackForm::closeEvent(QCloseEvent* event) {
    // Refusing the close keeps the window and its view alive for the next showing; the owner is
    // told that it is hidden.
    event->ignore();
    hide();
    if (m_owner)
        m_owner->StackEditorHidden();
}

} // namespace kestrova
