/*
 * Maps stream numbers to shared channels in one process-wide table; lookups share its lock, while
 * adding and removing take it exclusively.
 */
#include "sound/internal/handle_table.h"

#include "sound/internal/channel.h"

#include <shared_mutex>
#include <unordered_map>

namespace kestrova::sound::internal {

namespace {

struct TTable {
    std::shared_mutex lock;
    std::unordered_map<HSTREAM, std::shared_ptr<TChannel>> channels;
    HSTREAM last = 0;
};

TTable& Table() {
    static TTable table;
    return table;
}

} // namespace

HSTREAM AddHandle(std::shared_ptr<TChannel> channel) {
    TTable& table = Table();
    std::unique_lock guard(table.lock);
    // Live numbers are skipped: after a wrap with 1 still in use, the next is 2.
    do {
        ++table.last; // 0 is never a handle, also after the numbers wrap
    } while (table.last == 0 || table.channels.count(table.last));
    // Set under the lock, so no lookup returns a channel still without its number.
    channel->SetHandle(table.last);
    table.channels.emplace(table.last, std::move(channel));
    return table.last;
}

std::shared_ptr<TChannel> FindHandle(HSTREAM handle) {
    TTable& table = Table();
    std::shared_lock guard(table.lock);
    auto it = table.channels.find(handle);
    return it == table.channels.end() ? nullptr : it->second;
}

std::shared_ptr<TChannel> RemoveHandle(HSTREAM handle) {
    TTable& table = Table();
    std::unique_lock guard(table.lock);
    auto it = table.channels.find(handle);
    if (it == table.channels.end()) return nullptr;
    // Moved out first, so the erase cannot run the channel's destructor under the lock.
    std::shared_ptr<TChannel> channel = std::move(it->second);
    table.channels.erase(it);
    return channel;
}

} // namespace kestrova::sound::internal
