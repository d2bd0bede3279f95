/*
 * Stores and finds a scope's symbols by name without regard to ASCII case. Hash and equality must
 * fold the same letters, or equal names would land in different buckets.
 */
#include "pascal/symbols.h"

#include "pascal/token_table.h"

namespace kestrova::pascal {

size_t TNameHash::operator()(std::string_view name) const {
    // FNV-1a over the upper-cased bytes, so "SystemLog" and "SYSTEMLOG" meet.
    size_t hash = 14695981039346656037ull;
    for (char c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return hash;
}

bool TNameEqual::operator()(std::string_view a, std::string_view b) const {
    return SameName(a, b);
}

TSymbol* TScope::Find(std::string_view name) const {
    auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second;
}

TSymbol* TScope::Add(std::unique_ptr<TSymbol> symbol) {
    // A refused symbol is destroyed with the parameter, so the caller cannot use it after a null
    // answer.
    if (m_byName.contains(symbol->Name)) return nullptr;
    TSymbol* added = symbol.get();
    m_byName.emplace(added->Name, added);
    m_symbols.push_back(std::move(symbol));
    return added;
}

} // namespace kestrova::pascal
