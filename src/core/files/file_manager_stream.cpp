#include "core/files/file_manager_stream.h"

#include <mutex>
#include <unordered_map>

namespace kestrova {

namespace {

// File names compare case-sensitively. The entries do not hold references: a stream removes
// itself when its last reference goes.
struct TOpenFileTable {
    TOpenFileTable() { entries.rehash(1024); }
    std::mutex lock;
    std::unordered_map<std::string, TFileManagerStream*> entries;
};

TOpenFileTable& Table() {
    static TOpenFileTable table;
    return table;
}

} // namespace

TFileManagerStream::TFileManagerStream(std::string iFilename, TRef<IStream> iSource)
    : m_fileName(std::move(iFilename)), m_source(std::move(iSource)) {}

TRef<TFileManagerStream> TFileManagerStream::Create(const std::string& iFilename, TRef<IStream> iSource) {
    auto* stream = new TFileManagerStream(iFilename, std::move(iSource));
    TOpenFileTable& table = Table();
    {
        std::lock_guard guard(table.lock);
        table.entries[iFilename] = stream;
    }
    return TRef<TFileManagerStream>::Adopt(stream);
}

TRef<IStream> TFileManagerStream::FindSource(const std::string& iFilename) {
    TOpenFileTable& table = Table();
    TFileManagerStream* found = nullptr;
    TRef<IStream> source;
    {
        std::lock_guard guard(table.lock);
        auto it = table.entries.find(iFilename);
        if (it == table.entries.end() || !it->second->TryAddRef()) return nullptr;
        found = it->second;
        source = found->m_source;
    }
    found->Release(); // outside the table's lock: it may be the last reference by now
    return source;
}

size_t TFileManagerStream::OpenCount() {
    TOpenFileTable& table = Table();
    std::lock_guard guard(table.lock);
    return table.entries.size();
}

bool TFileManagerStream::TryAddRef() {
    int32_t count = m_refCount.load(std::memory_order_acquire);
    while (count > 0)
        if (m_refCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) return true;
    return false;
}

int32_t TFileManagerStream::AddRef() { return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1; }

int32_t TFileManagerStream::Release() {
    int32_t count = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count != 0) return count;
    TOpenFileTable& table = Table();
    {
        std::lock_guard guard(table.lock);
        auto it = table.entries.find(m_fileName);
        // A newer stream may have taken the name while this one was on its way out.
        if (it != table.entries.end() && it->second == this) table.entries.erase(it);
    }
    delete this;
    return 0;
}

} // namespace kestrova
