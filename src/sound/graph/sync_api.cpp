// The sync calls: a sync joins its channel's list; the events of network streams (stall,
// metadata, end of download) reach the list through the channel's event handlers.
#include "sound/graph/sync_dispatcher.h"
#include "sound/graph/sync_list.h"
#include "sound/internal/channel.h"
#include "sound/internal/handle_table.h"
#include "sound/internal/last_error.h"
#include "sound/sound.h"

namespace kestrova::sound {

using namespace internal;

namespace {

bool IsEventType(uint32_t type) { return type == SYNC_META || type == SYNC_DOWNLOAD || type == SYNC_STALL; }

uint32_t SyncTypeOf(TChannelEvent event) {
    switch (event) {
    case TChannelEvent::ceMeta:
        return SYNC_META;
    case TChannelEvent::ceDownload:
        return SYNC_DOWNLOAD;
    case TChannelEvent::ceStall:
        return SYNC_STALL;
    }
    return SYNC_POS;
}

// Events come on worker threads, never the render path. A decoding channel's go to the
// dispatcher at once; a played channel's are raised by its next render, and so told when heard.
void HookEvents(TChannel& channel) {
    if (!channel.Syncs().MarkEventsHooked()) return;
    std::weak_ptr<TSyncList> list = channel.Syncs().shared_from_this();
    const bool decoding = channel.IsDecoding();
    channel.AddEventHandler([list, decoding](HSTREAM, TChannelEvent event, uint32_t data) {
        auto syncs = list.lock();
        if (!syncs) return;
        if (decoding)
            syncs->Raise(SyncTypeOf(event), data, 0, nullptr);
        else
            syncs->Queue(SyncTypeOf(event), data);
    });
}

} // namespace

HSYNC ChannelSetSync(HSTREAM handle, uint32_t type, QWORD param, SYNCPROC proc, void* user) {
    auto channel = FindHandle(handle);
    if (!channel) return Fail(ERROR_HANDLE, HSYNC{0});
    const uint32_t kind = type & SYNC_TYPE_MASK;
    const bool known = kind == SYNC_POS || kind == SYNC_END || kind == SYNC_SLIDE || IsEventType(kind);
    if (!proc || !known || ((type & SYNC_INLINE_JUMP) && kind != SYNC_POS)) return Fail(ERROR_ILLPARAM, HSYNC{0});
    int64_t frame = 0;
    if (kind == SYNC_POS) {
        if (param / channel->BytesPerFrame() > static_cast<QWORD>(INT64_MAX)) return Fail(ERROR_ILLPARAM, HSYNC{0});
        frame = static_cast<int64_t>(param / channel->BytesPerFrame());
    }
    if (IsEventType(kind)) HookEvents(*channel);
    return Succeed(channel->Syncs().Add(handle, type, frame, proc, user));
}

bool ChannelRemoveSync(HSTREAM handle, HSYNC sync) {
    auto channel = FindHandle(handle);
    if (!channel) return Fail(ERROR_HANDLE, false);
    return channel->Syncs().Remove(sync) ? Succeed(true) : Fail(ERROR_HANDLE, false);
}

void SetSyncWarningHandler(std::function<void(const std::string&)> handler) {
    TSyncDispatcher::Instance().SetWarningHandler(std::move(handler));
}

} // namespace kestrova::sound
