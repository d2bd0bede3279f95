/*
 * Keeps one process-wide table of embedded resources and finds texts in it by name and type.
 * Registering and reading lock the same mutex, so they may run on different threads.
 */
#include "core/resource_text.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"

#include <mutex>
#include <vector>

namespace kestrova {

namespace {

struct TResourceTables {
    std::mutex Lock;
    std::vector<TResourceEntry> Entries;
};

TResourceTables& Tables() {
    // Built on the first call, so a registration that runs during static initialisation already
    // finds it.
    static TResourceTables tables;
    return tables;
}

} // namespace

void RegisterResources(const TResourceEntry* entries, size_t count) {
    auto& tables = Tables();
    std::lock_guard guard(tables.Lock);
    for (size_t i = 0; i < count; ++i) {
        bool known = false;
        for (const auto& e : tables.Entries)
            known = known || (std::string_view(e.Name) == entries[i].Name &&
                              std::string_view(e.Type) == entries[i].Type);
        // The first entry with a given name and type wins. Only its pointers are copied, so the
        // names and bytes must outlive the table.
        if (!known)
            tables.Entries.push_back(entries[i]);
    }
}

std::string ReadResourceText(std::string_view name, std::string_view type) {
    auto& tables = Tables();
    std::lock_guard guard(tables.Lock);
    for (const auto& e : tables.Entries)
        if (name == e.Name && type == e.Type)
            return std::string(reinterpret_cast<const char*>(e.Data), e.Size);
    throw EResNotFound(Format(_("Resource %s not found"), std::string(name)));
}

} // namespace kestrova
