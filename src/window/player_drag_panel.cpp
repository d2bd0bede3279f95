/*
 * Wraps the player's current item in a temporary one-item playlist, so that a drag can hand it
 * over as an interface object or as MIME data built from that same list.
 */
#include "window/player_drag_panel.h"

#include "core/contracts/factory.h"
#include "core/contracts/playlist.h"
#include "core/exceptions.h"
#include "core/translate.h"
#include "gui/clipboard.h"
#include "gui/qt_text.h"

#include <QMimeData>

namespace kestrova {

bool TPlayerDragPanel::SupportsDragData(const TGUID& iid) {
    return iid == IPlaylist::IID && m_player.GetItem();
}

TRef<IInterface> TPlayerDragPanel::GetDragData(const TGUID& iid) {
    TRef<IPlaylistItem> item = m_player.GetItem();
    // Tests the reference already held, so the item checked is the one added below.
    if (iid != IPlaylist::IID || !item)
        throw Exception(_("Invalid data type"));
    TRef<IPlaylist> list = m_instance->GetFactory()->CreateTemporaryPlaylist();
    list->Add(IBaseList::TItem(item.get()));
    return TRef<IInterface>(list.get());
}

// Returns null when the player has no item; otherwise the caller receives a raw pointer that
// nothing here keeps or frees.
QMimeData* TPlayerDragPanel::CreateDragMimeData() {
    if (!SupportsDragData(IPlaylist::IID))
        return nullptr;
    auto list = Supports<IPlaylist>(GetDragData(IPlaylist::IID));
    auto* data = new QMimeData;
    const QByteArray xml = QByteArray::fromStdString(list->GetXMLUTF8(ofIndent, false));
    // The same UTF-8 bytes go out twice: under the playlist's own format, and as text for targets
    // that don't know it.
    data->setData(ToQString(ClipboardFormatMime(RegisterClipboardFormatName(
                      list->GetClipboardFormatName()))),
                  xml);
    data->setText(QString::fromUtf8(xml));
    MarkDragData(*data);
    return data;
}

} // namespace kestrova
