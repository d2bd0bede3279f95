/*
 * Implements the value tree that lists and items are saved to: nulls, numbers, integers, strings,
 * booleans, arrays and objects behind one storage interface. A node is narrowed in two ways: the
 * As methods raise on a wrong type, while an object's typed Find methods fall back to a default or
 * a null result. Objects keep name and value pairs in the order they were added and look them up
 * by a linear search in IndexOf. Containers hold references, so a node placed in two of them is
 * shared, not copied.
 */
#include "core/persistent_storage.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/internal/json_writer.h"
#include "core/text_compare.h"
#include "core/translate.h"

namespace kestrova {

namespace {

// Raises when the node is null or of another type; dynamic_cast gives null for both.
template <class I> TRef<I> CastOrRaise(IPersistentStorage* node) {
    I* cast = dynamic_cast<I*>(node);
    if (!cast) throw EIntfCastError(_("Interface not supported"));
    return TRef<I>(cast);
}

// A null node passes through as null, so a missing member and one of another type look the same to
// the typed Find methods.
template <class I> TRef<I> CastOrNull(const TRef<IPersistentStorage>& node) {
    return TRef<I>(dynamic_cast<I*>(node.get()));
}

} // namespace

void RaiseListIndexError(int32_t iIndex) {
    throw EListError(Format(_("List index out of bounds (%d)"), iIndex));
}

TRef<IPersistentNull> TPersistentStorage::AsNull() { return CastOrRaise<IPersistentNull>(this); }
TRef<IPersistentNumber> TPersistentStorage::AsNumber() { return CastOrRaise<IPersistentNumber>(this); }
TRef<IPersistentInteger> TPersistentStorage::AsInteger() { return CastOrRaise<IPersistentInteger>(this); }
TRef<IPersistentString> TPersistentStorage::AsString() { return CastOrRaise<IPersistentString>(this); }
TRef<IPersistentBoolean> TPersistentStorage::AsBoolean() { return CastOrRaise<IPersistentBoolean>(this); }
TRef<IPersistentArray> TPersistentStorage::AsArray() { return CastOrRaise<IPersistentArray>(this); }
TRef<IPersistentObject> TPersistentStorage::AsObject() { return CastOrRaise<IPersistentObject>(this); }

std::string TPersistentStorage::AsJSon(bool iIndent, bool iEscape) {
    return WriteJson(this, iIndent, iEscape);
}

// ---- arrays

TRef<IPersistentStorage> TPersistentArray::GetItem(int32_t iIndex) {
    // The index is checked as a signed value before the cast to size_t, which would turn -1 into a
    // huge position. With three items, 0 to 2 pass and 3 raises.
    if (iIndex < 0 || iIndex >= GetCount()) RaiseListIndexError(iIndex);
    return m_items[static_cast<size_t>(iIndex)];
}

TRef<IPersistentNumber> TPersistentArray::AddNumber(double iValue) {
    auto node = CreatePersistentNumber(iValue);
    Add(node);
    return node;
}

TRef<IPersistentInteger> TPersistentArray::AddInteger(int32_t iValue) {
    // Arrays take a 32-bit integer, widened here to 64 bits for the node.
    auto node = CreatePersistentInteger(int64_t{iValue});
    Add(node);
    return node;
}

TRef<IPersistentString> TPersistentArray::AddString(const std::string& iValue) {
    auto node = CreatePersistentString(iValue);
    Add(node);
    return node;
}

TRef<IPersistentBoolean> TPersistentArray::AddBoolean(bool iValue) {
    auto node = CreatePersistentBoolean(iValue);
    Add(node);
    return node;
}

// The new node is already in the array when it is returned, so the caller fills it in place.
TRef<IPersistentObject> TPersistentArray::AddObject() {
    auto node = CreatePersistentObject();
    Add(node);
    return node;
}

// ---- objects

int32_t TPersistentObject::IndexOf(S iName) const {
    // The first match in order of adding wins. Add and SetValue both search here before appending,
    // which keeps them from adding a name that SameText finds equal to one already held.
    for (size_t i = 0; i < m_members.size(); ++i)
        if (SameText(m_members[i].first, iName)) return static_cast<int32_t>(i);
    return -1;
}

const std::pair<std::string, TRef<IPersistentStorage>>& TPersistentObject::Member(int32_t iIndex) const {
    if (iIndex < 0 || iIndex >= static_cast<int32_t>(m_members.size())) RaiseListIndexError(iIndex);
    return m_members[static_cast<size_t>(iIndex)];
}

std::string TPersistentObject::GetName(int32_t iIndex) { return Member(iIndex).first; }

TRef<IPersistentStorage> TPersistentObject::GetValueFromIndex(int32_t iIndex) {
    return Member(iIndex).second;
}

TRef<IPersistentStorage> TPersistentObject::GetValue(S iName) {
    int32_t index = IndexOf(iName);
    if (index < 0) throw Exception(Format(_("No such item: %s"), iName));
    return m_members[static_cast<size_t>(index)].second;
}

TRef<IPersistentStorage> TPersistentObject::FindValue(S iName) {
    int32_t index = IndexOf(iName);
    return index < 0 ? nullptr : m_members[static_cast<size_t>(index)].second;
}

double TPersistentObject::FindNumber(S iName, double iDefault) {
    auto value = FindValue(iName);
    // An integer is accepted as a number too: a stored 3 is returned as 3.0. Integers beyond 2 to
    // the 53rd power may be rounded by the conversion.
    if (auto number = CastOrNull<IPersistentNumber>(value)) return number->GetValue();
    if (auto integer = CastOrNull<IPersistentInteger>(value))
        return static_cast<double>(integer->GetValue());
    return iDefault;
}

// The node itself must be an IPersistentInteger; there is no conversion from a number to match the
// one FindNumber makes from an integer.
int64_t TPersistentObject::FindInteger(S iName, int64_t iDefault) {
    auto integer = CastOrNull<IPersistentInteger>(FindValue(iName));
    return integer ? integer->GetValue() : iDefault;
}

std::string TPersistentObject::FindString(S iName, S iDefault) {
    auto text = CastOrNull<IPersistentString>(FindValue(iName));
    return text ? text->GetValue() : iDefault;
}

bool TPersistentObject::FindBoolean(S iName, bool iDefault) {
    auto flag = CastOrNull<IPersistentBoolean>(FindValue(iName));
    return flag ? flag->GetValue() : iDefault;
}

// oResult is overwritten in either case, and is null when the result is false.
bool TPersistentObject::FindArray(S iName, TRef<IPersistentArray>& oResult) {
    oResult = CastOrNull<IPersistentArray>(FindValue(iName));
    return bool(oResult);
}

bool TPersistentObject::FindObject(S iName, TRef<IPersistentObject>& oResult) {
    oResult = CastOrNull<IPersistentObject>(FindValue(iName));
    return bool(oResult);
}

// Raises on a name already held, before anything is changed. SetValue is the call that replaces.
void TPersistentObject::Add(S iName, const TRef<IPersistentStorage>& iItem) {
    if (IndexOf(iName) >= 0) throw Exception(Format(_("Item already exists: %s"), iName));
    m_members.emplace_back(iName, iItem);
}

void TPersistentObject::SetValue(S iName, const TRef<IPersistentStorage>& iItem) {
    int32_t index = IndexOf(iName);
    // Replacing keeps the member's position and the spelling it was first added with; only the
    // value changes.
    if (index < 0) m_members.emplace_back(iName, iItem);
    else m_members[static_cast<size_t>(index)].second = iItem;
}

// The typed setters replace an existing member whatever its type and return this object, so that
// calls can be chained.
IPersistentObject::TSelf TPersistentObject::SetNull(S iName) {
    SetValue(iName, CreatePersistentNull());
    return this;
}
IPersistentObject::TSelf TPersistentObject::SetNumber(S iName, double iValue) {
    SetValue(iName, CreatePersistentNumber(iValue));
    return this;
}
IPersistentObject::TSelf TPersistentObject::SetInteger(S iName, int64_t iValue) {
    SetValue(iName, CreatePersistentInteger(iValue));
    return this;
}
IPersistentObject::TSelf TPersistentObject::SetString(S iName, S iValue) {
    SetValue(iName, CreatePersistentString(iValue));
    return this;
}
IPersistentObject::TSelf TPersistentObject::SetBoolean(S iName, bool iValue) {
    SetValue(iName, CreatePersistentBoolean(iValue));
    return this;
}
IPersistentObject::TSelf TPersistentObject::SetArray(S iName, const TRef<IPersistentArray>& iValue) {
    SetValue(iName, iValue);
    return this;
}
IPersistentObject::TSelf TPersistentObject::SetObject(S iName, const TRef<IPersistentObject>& iValue) {
    SetValue(iName, iValue);
    return this;
}

// Goes through Add, so an existing name raises instead of being replaced. The returned node is the
// one in the tree.
TRef<IPersistentArray> TPersistentObject::CreateArray(S iName) {
    auto node = CreatePersistentArray();
    Add(iName, node);
    return node;
}

TRef<IPersistentObject> TPersistentObject::CreateObject(S iName) {
    auto node = CreatePersistentObject();
    Add(iName, node);
    return node;
}

IPersistentObject::TSelf TPersistentObject::Merge(const TRef<IPersistentObject>& iValue) {
    // The source may be this object itself: take its members before adding.
    std::vector<std::pair<std::string, TRef<IPersistentStorage>>> members;
    for (int32_t i = 0; i < iValue->GetCount(); ++i)
        members.emplace_back(iValue->GetName(i), iValue->GetValueFromIndex(i));
    // Members are appended one by one without cloning, so both objects then hold the same value
    // nodes. A name already held raises in Add, and the members added before it stay.
    for (auto& [name, value] : members) Add(name, value);
    return this;
}

// ---- creators

TRef<IPersistentNull> CreatePersistentNull() { return MakeRef<TPersistentNull>(); }
TRef<IPersistentNumber> CreatePersistentNumber(double iValue) {
    return MakeRef<TPersistentNumber>(iValue);
}
TRef<IPersistentInteger> CreatePersistentInteger(int64_t iValue) {
    return MakeRef<TPersistentInteger>(iValue);
}
TRef<IPersistentString> CreatePersistentString(const std::string& iValue) {
    return MakeRef<TPersistentString>(iValue);
}
TRef<IPersistentBoolean> CreatePersistentBoolean(bool iValue) {
    return MakeRef<TPersistentBoolean>(iValue);
}
TRef<IPersistentArray> CreatePersistentArray() { return MakeRef<TPersistentArray>(); }
TRef<IPersistentObject> CreatePersistentObject() { return MakeRef<TPersistentObject>(); }

} // namespace kestrova
