#pragma once
// TPlaylistDropTarget: lets a widget take drops from other programs. Attached to the widget, it
// takes every drag whose data names no living drag provider of this process: data in the
// program's own "Kestrova Playlist" format (another running copy) gives the first item of that
// playlist, else the first local file of the URL list becomes an item with every import task.
// The owner is offered the item (OnAccept) and handed it on the drop (OnDrop). Drags from the
// program's own views pass by to the widget. GUI thread only.

#include "core/contracts/instance_data.h"
#include "core/contracts/playlist_item.h"

#include <QObject>

#include <functional>

class QMimeData;
class QWidget;

namespace kestrova {

class TPlaylistDropTarget : public QObject {
public:
    using TAcceptEvent = std::function<void(TPlaylistDropTarget& sender,
                                            const TRef<IPlaylistItem>& item, bool& accept)>;
    using TDropEvent =
        std::function<void(TPlaylistDropTarget& sender, const TRef<IPlaylistItem>& item)>;

    // Makes window take drops and watches its drag events.
    TPlaylistDropTarget(const TInstanceRef& instance, QWidget* window);
    ~TPlaylistDropTarget() override;

    TAcceptEvent OnAccept;
    TDropEvent OnDrop;

    // The steps of a drag, answering the effect (copy or none). An error while the data is read
    // or offered gives no effect; nothing is thrown.
    Qt::DropAction DragEnter(const QMimeData& data);
    Qt::DropAction DragOver();
    void DragLeave();
    Qt::DropAction Drop();
    // The item of the drag in progress; null outside a drag or when the data gave none.
    const TRef<IPlaylistItem>& Item() const { return m_item; }

    // Whether the data comes from outside: it names no living provider of this process.
    static bool IsForeignData(const QMimeData& data);
    // The item the data gives; null for none. Raises for unparsable XML or an unreadable file.
    TRef<IPlaylistItem> ItemFromData(const QMimeData& data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Qt::DropAction OfferItem();
    void LogDragError(const char* step);

    TInstanceRef m_instance;
    QWidget* m_window;
    TRef<IPlaylistItem> m_item;
};

} // namespace kestrova
