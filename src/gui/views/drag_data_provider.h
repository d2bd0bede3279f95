#pragma once
// IDragDataProvider: a view whose selection other views can take by drag and drop, in the form
// of an interface both sides know. A drag's QMimeData names the providing view by a token of
// this process, so a drop can find the view again while it lives; data dragged in from another
// process or from a view that has gone names no provider. GUI thread only.

#include "core/guid.h"
#include "core/interface.h"

#include <cstdint>

class QMimeData;

namespace kestrova {

class IDragDataProvider {
public:
    static constexpr TGUID IID = TGUID::Parse("{28A1028A-A7CE-4E9A-8E4C-0879B38E5952}");

    IDragDataProvider();
    virtual ~IDragDataProvider();
    IDragDataProvider(const IDragDataProvider&) = delete;
    IDragDataProvider& operator=(const IDragDataProvider&) = delete;

    // Whether the dragged data can be had as the interface iid.
    virtual bool SupportsDragData(const TGUID& iid) = 0;
    // The dragged data as the interface iid; raises "Invalid drag data requested" otherwise.
    virtual TRef<IInterface> GetDragData(const TGUID& iid) = 0;
    // How many levels below list the dragged rows lie: 0 in list itself; -1 not in it.
    virtual int32_t GetDragDataLevel(const TRef<IInterface>& list) = 0;

    // Marks data as dragged from this provider.
    void MarkDragData(QMimeData& data) const;
    // The living provider data was dragged from, or null.
    static IDragDataProvider* FromDragData(const QMimeData& data);

private:
    uint64_t m_token;
};

class IPlaylist;
// The playlist a drag from one of the program's views offers, or null.
TRef<IPlaylist> DraggedPlaylistOf(const QMimeData* data);

} // namespace kestrova
