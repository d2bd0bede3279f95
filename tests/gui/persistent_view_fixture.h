/*
 * Lets a test show lists in tree views, select rows, aim at spots on them and deliver drags. A
 * drag runs through ShowView, SelectRows and DragData, then DragOver or Drop at a RowPoint. Call
 * Synced before reading rows after a change, since a view catches up with its list while events
 * are processed. The fixture owns the shown views and destroys them before the base fixture takes
 * the instance apart.
 */
#pragma once
// Views of playlists for the clipboard and drag-and-drop tests: rows show the items' titles,
// and drags are delivered to a view's viewport as the events a real drop sends.

#include "gui/views/persistent_list_tree_view.h"
#include "gui_test_support.h"
#include "playlist_gui_fixture.h"
#include "support/view_drag_events.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

#include <memory>
#include <vector>

namespace kestrova::test {

class TTitleListView : public TPersistentListTreeView {
public:
    TTitleListView(QWidget* parent, const TInstanceRef& instance)
        : TPersistentListTreeView(parent, instance) {
        // Set in the constructor, so that SetList can follow directly, as it does in ShowView.
        SetChangeMessage("PLAYLIST_CHANGE");
        SetListItemChangeMessage("PLAYLIST_ITEMCHANGE");
        SetListMetadataChangeMessage("PLAYLIST_METADATACHANGE");
    }

protected:
    // The column is ignored, and a node without a playlist item gets empty text.
    QString GetNodeText(const TListNode& node, int) override {
        auto item = Supports<IPlaylistItem>(node.item);
        return item ? QString::fromStdString(item->GetTitle()) : QString();
    }
};

class PersistentViewFixture : public PlaylistGuiFixture {
protected:
    // Views go first: they were built with the instance, and the base TearDown fails when
    // something still holds it.
    void TearDown() override {
        views.clear();
        PlaylistGuiFixture::TearDown();
    }

    // The reference stays good until TearDown, even when more views are shown: the vector may move
    // its pointers, but not the views they own.
    template <class V = TTitleListView>
    V& ShowView(const TRef<IBaseList>& list) {
        auto view = std::make_unique<V>(nullptr, Inst());
        view->resize(400, 300);
        view->SetList(list);
        view->show();
        V& result = *view;
        views.push_back(std::move(view));
        return result;
    }
    // The read bracket lasts for a single check, so the list is not held while events are
    // processed between checks.
    static bool Synced(TBaseListTreeView& view) {
        return ProcessEventsUntil([&view] {
            TReadBracket<IBaseList> read(view.List().get());
            return view.UpdateState() == view.List()->GetUpdateState();
        });
    }
    // Reads the model's nodes and not the list, so it shows what the view has taken over so far.
    // Nodes without a playlist item are skipped.
    static std::vector<std::string> RowTitles(TBaseListTreeView& view) {
        std::vector<std::string> titles;
        for (auto& node : view.Model().Root()->children)
            if (auto item = Supports<IPlaylistItem>(node->item))
                titles.push_back(item->GetTitle());
        return titles;
    }
    static void SelectRows(TBaseListTreeView& view, const std::vector<int>& rows, int current) {
        auto* selection = view.selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(view.Model().index(row, 0, {}),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate moves the current row without touching the selection just made. A negative
        // value leaves the current row as it was.
        if (current >= 0)
            selection->setCurrentIndex(view.Model().index(current, 0, {}),
                                       QItemSelectionModel::NoUpdate);
    }

    enum class TSpot { Above, On, Below };
    // A point on the row (viewport coordinates); row -1 is the empty space below the rows.
    static QPoint RowPoint(TBaseListTreeView& view, int row, TSpot spot) {
        // This point lies below the rows only while they do not fill the viewport, so keep the
        // lists short.
        if (row < 0)
            return QPoint(10, view.viewport()->height() - 2);
        // Points stay one pixel inside the edges: for a row from y 40 to 59, Above is 41, On is 49
        // and Below is 58.
        const QRect rect = view.visualRect(view.Model().index(row, 0, {}));
        switch (spot) {
        case TSpot::Above: return QPoint(rect.left() + 5, rect.top() + 1);
        case TSpot::On: return QPoint(rect.left() + 5, rect.center().y());
        case TSpot::Below: return QPoint(rect.left() + 5, rect.bottom() - 1);
        }
        return {};
    }
    static bool DragOver(TBaseListTreeView& view, const QMimeData& data, QPoint pos,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return SendListDragOver(view, data, pos, modifiers);
    }
    static bool Drop(TBaseListTreeView& view, const QMimeData& data, QPoint pos,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return SendListDrop(view, data, pos, modifiers);
    }
    // Takes ownership of the new mime data; tests check the result for null before use.
    static std::unique_ptr<QMimeData> DragData(TPersistentListTreeView& view) {
        return std::unique_ptr<QMimeData>(view.CreateDragMimeData());
    }
    static TRef<IBaseList> AsList(const TRef<IPlaylist>& playlist) {
        return TRef<IBaseList>(playlist.get());
    }

    std::vector<std::unique_ptr<TBaseListTreeView>> views;
};

} // namespace kestrova::test
