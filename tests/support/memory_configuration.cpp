/*
 * Keeps settings as texts in one ordered map keyed by category, section and key, so tests can read
 * and write configuration without files. Typed reads fetch the text through Value and convert it,
 * while typed writes turn the value into text and go through WriteString. Code that touches the
 * map holds m_lock, which is not recursive, so a method holding it must not call another that
 * takes it.
 */
#include "support/memory_configuration.h"

#include "core/exceptions.h"
#include "core/number_text.h"
#include "core/strings_adapter.h"

namespace kestrova::test {

void TMemoryConfiguration::Unsupported() {
    throw ELogicError("not supported by the in-memory configuration double");
}

std::optional<std::string> TMemoryConfiguration::Value(S iCategory, S iSection, S iKey) {
    std::lock_guard guard(m_lock);
    auto it = m_values.find({iCategory, iSection, iKey});
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

size_t TMemoryConfiguration::KeyCount(S iCategory, S iSection) {
    std::lock_guard guard(m_lock);
    size_t n = 0;
    for (const auto& [key, value] : m_values)
        n += std::get<0>(key) == iCategory && std::get<1>(key) == iSection;
    return n;
}

bool TMemoryConfiguration::ConfigExists(S iCategory) {
    std::lock_guard guard(m_lock);
    for (const auto& [key, value] : m_values)
        if (std::get<0>(key) == iCategory)
            return true;
    return false;
}

// Takes no lock here because KeyCount takes it. A section exists only through its keys, so
// deleting its last key removes the section too.
bool TMemoryConfiguration::SectionExists(S iCategory, S iSection) {
    return KeyCount(iCategory, iSection) > 0;
}

std::string TMemoryConfiguration::ReadString(S iCategory, S iSection, S iKey, S iDefault) {
    return Value(iCategory, iSection, iKey).value_or(iDefault);
}

// A later section overrides an earlier one: with the key set to "a" in the first section and "b"
// in the second, the result is "b". Sections without the key change nothing, and iDefault remains
// if none has it. The lock is taken anew for each section, so a write may fall between two
// lookups.
std::string TMemoryConfiguration::ReadStringEx(S iCategory, A iSections, S iKey, S iDefault) {
    std::string result = iDefault;
    for (const auto& section : iSections)
        if (auto v = Value(iCategory, section, iKey))
            result = *v;
    return result;
}

// A stored text equal to kMissingKeySentinel counts as missing and gives iDefault.
std::string TMemoryConfiguration::ReadStringSafe(S iCategory, S iSection, S iKey, S iDefault) {
    std::string v = ReadString(iCategory, iSection, iKey, iDefault);
    return v == kMissingKeySentinel ? iDefault : v;
}

void TMemoryConfiguration::WriteString(S iCategory, S iSection, S iKey, S iValue) {
    std::lock_guard guard(m_lock);
    m_values[{iCategory, iSection, iKey}] = iValue;
}

// A missing key gives iDefault without a conversion; otherwise iDefault goes along to SafeStrToInt
// as its fallback argument.
int32_t TMemoryConfiguration::ReadInteger(S iCategory, S iSection, S iKey, int32_t iDefault) {
    auto v = Value(iCategory, iSection, iKey);
    return v ? SafeStrToInt(*v, iDefault) : iDefault;
}

void TMemoryConfiguration::WriteInteger(S iCategory, S iSection, S iKey, int32_t iValue) {
    WriteString(iCategory, iSection, iKey, std::to_string(iValue));
}

bool TMemoryConfiguration::ReadOnOff(S iCategory, S iSection, S iKey, bool iDefault) {
    auto v = Value(iCategory, iSection, iKey);
    return v ? OnOffToBool(*v, iDefault) : iDefault;
}

void TMemoryConfiguration::WriteOnOff(S iCategory, S iSection, S iKey, bool iValue) {
    WriteString(iCategory, iSection, iKey, BoolToOnOff(iValue));
}

TRef<IStrings> TMemoryConfiguration::ReadSectionValues(S iCategory, S iSection) {
    TRef<IStrings> values = TStringsAdapter::Create();
    std::lock_guard guard(m_lock);
    for (const auto& [key, value] : m_values)
        if (std::get<0>(key) == iCategory && std::get<1>(key) == iSection) values->AddValue(std::get<2>(key), value);
    return values;
}

TRef<IStrings> TMemoryConfiguration::GetSections(S iCategory) {
    TRef<IStrings> sections = TStringsAdapter::Create();
    std::lock_guard guard(m_lock);
    std::string last;
    for (const auto& [key, value] : m_values) {
        const auto& [category, section, name] = key;
        // The map sorts by category, then section, so the keys of one section are neighbours and
        // comparing with the last section is enough to drop repeats. The count test lets a first
        // section with an empty name through, since last also starts out empty.
        if (category != iCategory || (sections->GetCount() > 0 && section == last)) continue;
        sections->Add(section);
        last = section;
    }
    return sections;
}

void TMemoryConfiguration::EraseSection(S iCategory, S iSection) {
    std::lock_guard guard(m_lock);
    std::erase_if(m_values, [&](const auto& kv) {
        return std::get<0>(kv.first) == iCategory && std::get<1>(kv.first) == iSection;
    });
}

void TMemoryConfiguration::EraseCategory(S iCategory) {
    std::lock_guard guard(m_lock);
    std::erase_if(m_values, [&](const auto& kv) { return std::get<0>(kv.first) == iCategory; });
}

// Erasing a key that is not there does nothing.
void TMemoryConfiguration::DeleteKey(S iCategory, S iSection, S iKey) {
    std::lock_guard guard(m_lock);
    m_values.erase({iCategory, iSection, iKey});
}

} // namespace kestrova::test
