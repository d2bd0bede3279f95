/*
 * Gives each provider a number when it is built and keeps a process-wide table from number to
 * living object. A drag carries process id and number as text instead of a pointer, so a drop that
 * arrives after the view has gone finds no entry rather than a dead address. DraggedPlaylistOf
 * runs that lookup first and then asks the provider for its playlist.
 */
#include "gui/views/drag_data_provider.h"

#include "core/contracts/playlist.h"

#include <QMimeData>

#include <string>
#include <unistd.h>
#include <unordered_map>

namespace kestrova {
namespace {

const QString kDragSourceMime = QStringLiteral("application/x-kestrova-drag-source");

struct TProviders {
    // Counts up and is not handed out again, so an old mark cannot match a view created later.
    uint64_t nextToken = 1;
    std::unordered_map<uint64_t, IDragDataProvider*> living;
};

TProviders& Providers() {
    static TProviders providers;
    return providers;
}

// The process is part of the mark: a token of another running copy means nothing here.
QByteArray Mark(uint64_t token) {
    return QByteArray::number(static_cast<qlonglong>(getpid())) + ':' +
           QByteArray::number(static_cast<qulonglong>(token));
}

} // namespace

IDragDataProvider::IDragDataProvider() : m_token(Providers().nextToken++) {
    Providers().living.emplace(m_token, this);
}

IDragDataProvider::~IDragDataProvider() { Providers().living.erase(m_token); }

void IDragDataProvider::MarkDragData(QMimeData& data) const {
    data.setData(kDragSourceMime, Mark(m_token));
}

IDragDataProvider* IDragDataProvider::FromDragData(const QMimeData& data) {
    if (!data.hasFormat(kDragSourceMime))
        return nullptr;
    const QList<QByteArray> parts = data.data(kDragSourceMime).split(':');
    // With process 4711 and token 3 the mark is "4711:3", which splits into exactly two parts;
    // another shape or process id answers null.
    if (parts.size() != 2 || parts[0].toLongLong() != static_cast<qlonglong>(getpid()))
        return nullptr;
    bool ok = false;
    const uint64_t token = parts[1].toULongLong(&ok);
    const auto& living = Providers().living;
    const auto found = ok ? living.find(token) : living.end();
    return found == living.end() ? nullptr : found->second;
}

TRef<IPlaylist> DraggedPlaylistOf(const QMimeData* data) {
    IDragDataProvider* provider = data ? IDragDataProvider::FromDragData(*data) : nullptr;
    if (!provider || !provider->SupportsDragData(IPlaylist::IID))
        return nullptr;
    TRef<IInterface> dragged = provider->GetDragData(IPlaylist::IID);
    // The cast yields null when the object handed over is no IPlaylist.
    return TRef<IPlaylist>(dynamic_cast<IPlaylist*>(dragged.get()));
}

} // namespace kestrova
