/*
 * Turns drags from outside the process into a playlist item and offers it to the owner. The event
 * filter drives the steps: the enter reads the data once into m_item, each move offers that item
 * again, and the drop asks a last time before handing it over. Leave and drop empty m_item, so no
 * item outlives its drag. Drags of the program's own views are left to the widget.
 */
#include "window/playlist_drop_target.h"

#include "core/contracts/factory.h"
#include "core/contracts/logger.h"
#include "core/contracts/playlist.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"
#include "gui/clipboard.h"
#include "gui/qt_text.h"
#include "gui/views/drag_data_provider.h"

#include <QDragMoveEvent>
#include <QFileInfo>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <utility>

namespace kestrova {
namespace {

constexpr TFileImportTasks kDropImportTasks{fitKMD,   fitTags, fitNativeTags,    fitDuration,
                                            fitTilde, fitAutoCue, fitDatabaseLookup};

} // namespace

// The widget is also the Qt parent, so it deletes this object along with itself if nobody did so
// earlier.
TPlaylistDropTarget::TPlaylistDropTarget(const TInstanceRef& instance, QWidget* window)
    : QObject(window), m_instance(instance), m_window(window) {
    // Without this Qt sends the widget no drag events, and the filter would have nothing to see.
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

TPlaylistDropTarget::~TPlaylistDropTarget() { m_window->removeEventFilter(this); }

bool TPlaylistDropTarget::IsForeignData(const QMimeData& data) {
    return IDragDataProvider::FromDragData(data) == nullptr;
}

TRef<IPlaylistItem> TPlaylistDropTarget::ItemFromData(const QMimeData& data) {
    const QString format =
        ToQString(ClipboardFormatMime(RegisterClipboardFormatName("Kestrova Playlist")));
    TRef<IFactory> factory = m_instance->GetFactory();
    if (data.hasFormat(format)) {
        const QByteArray bytes = data.data(format);
        TRef<XmlDocument> document = factory->CreateXMLDocumentFromString(
            std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
        TRef<IPlaylist> playlist = factory->CreatePlaylist();
        playlist->LoadFromXML(document->DocumentElement());
        // An empty playlist gives null at once; the URLs are not tried after it.
        return playlist->GetCount() > 0 ? playlist->GetItem(0) : nullptr;
    }
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile())
            continue;
        // The factory makes an item of any name; a file that cannot be read gives none.
        const QFileInfo file(url.toLocalFile());
        // The first local file decides: if it is a folder or unreadable the call raises, and later
        // URLs are not tried.
        if (!file.isFile() || !file.isReadable())
            throw EMessage(Format(_("Cannot read file %s"), FromQString(url.toLocalFile())));
        return factory->CreatePlaylistItemFromFile(FromQString(url.toLocalFile()),
                                                   kDropImportTasks);
    }
    return nullptr;
}

Qt::DropAction TPlaylistDropTarget::DragEnter(const QMimeData& data) {
    // Cleared before reading, so a failure cannot leave the item of an earlier drag on offer.
    m_item = nullptr;
    try {
        m_item = ItemFromData(data);
        return OfferItem();
    } catch (...) {
        // OnAccept may have raised after the item was read. Dropping the item here makes the
        // following moves answer "none" without asking again.
        m_item = nullptr;
        LogDragError("DragEnter");
        return Qt::IgnoreAction;
    }
}

Qt::DropAction TPlaylistDropTarget::DragOver() {
    try {
        return OfferItem();
    } catch (...) {
        // Unlike in DragEnter the item is kept, so the next move asks the owner again.
        LogDragError("DragOver");
        return Qt::IgnoreAction;
    }
}

void TPlaylistDropTarget::DragLeave() { m_item = nullptr; }

Qt::DropAction TPlaylistDropTarget::Drop() {
    const TRef<IPlaylistItem> item = std::exchange(m_item, nullptr);
    if (!item)
        return Qt::IgnoreAction;
    // DragOver offers m_item, so the item goes back for one last question to OnAccept, whose
    // answer may have changed since the last move.
    m_item = item;
    const Qt::DropAction effect = DragOver();
    // Emptied before OnDrop runs: Item() is already null inside the handler, and an exception
    // there leaves nothing behind. The local reference keeps the item alive.
    m_item = nullptr;
    if (effect == Qt::CopyAction && OnDrop)
        OnDrop(*this, item);
    return effect;
}

Qt::DropAction TPlaylistDropTarget::OfferItem() {
    if (!m_item)
        return Qt::IgnoreAction;
    // Refusal is the default, so without an OnAccept handler no drag is taken.
    bool accept = false;
    if (OnAccept)
        OnAccept(*this, m_item, accept);
    return accept ? Qt::CopyAction : Qt::IgnoreAction;
}

void TPlaylistDropTarget::LogDragError(const char* step) {
    std::string text = "unknown error";
    try {
        // Rethrows the exception being handled to get at its text. Call this method only from
        // inside a catch block; with no active exception the bare throw ends the program.
        throw;
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
    }
    if (TRef<ILogger> logger = m_instance->GetLogger())
        logger->SystemLog(lcDebug, Format("TPlaylistDropTarget.%s: %s", step, text));
}

bool TPlaylistDropTarget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Qt derives the enter event from the move event, so one cast serves both.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!drag->mimeData() || !IsForeignData(*drag->mimeData()))
            return false;
        const Qt::DropAction effect = event->type() == QEvent::DragEnter
                                          ? DragEnter(*drag->mimeData())
                                          : DragOver();
        if (effect == Qt::CopyAction) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        // The event is consumed even when refused, so the widget does not handle a foreign drag a
        // second time.
        return true;
    }
    case QEvent::DragLeave:
        DragLeave();
        return false;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData() || !IsForeignData(*drop->mimeData()))
            return false;
        // A drop that did not see its enter (a test, a lost event) reads the data now.
        if (!m_item)
            DragEnter(*drop->mimeData());
        // DragOver catches its own errors, but those of OnDrop pass through Drop and are stopped
        // here, before they reach Qt's event loop.
        try {
            if (Drop() == Qt::CopyAction) {
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
            } else {
                drop->ignore();
            }
        } catch (...) {
            LogDragError("Drop");
            drop->ignore();
        }
        return true;
    }
    default: return false;
    }
}

} // namespace kestrova
