/*
 * Puts a string list behind a lock and a reference-counted interface. The public methods pass a
 * small lambda to Read, which runs it under the read lock, or to Change, which runs it under the
 * write lock inside an update bracket; m_strings is the list both hand over. Who owns that list
 * differs by factory: m_ownedList holds a private one, m_sharedList keeps a shared one alive, and
 * with neither the list must outlive the adapter. A change handler that fires as the bracket
 * closes runs with the write lock still held.
 */
#include "core/strings_adapter.h"

#include "core/persistent_storage.h"
#include "core/update_object.h"
#include "core/user_data_string_list.h"
#include "core/xml.h"

#include <exception>

namespace kestrova {

namespace {

// The lock is taken before the list's bracket opens and released after it closes, so the
// list's update count is only touched under the lock.
class TChangeScope {
public:
    TChangeScope(IMutex& mutex, TStringListEx& list)
        : m_mutex(mutex), m_list(list), m_unwinding(std::uncaught_exceptions()) {
        m_mutex.BeginWrite();
        m_list.BeginUpdate();
    }
    // A change handler that raises passes its error on, unless another one is unwinding.
    ~TChangeScope() noexcept(false) {
        // EndUpdate can raise from a handler, and the write lock must be given back on that path
        // too, or later callers would wait forever.
        try {
            m_list.EndUpdate();
        } catch (...) {
            m_mutex.EndWrite();
            // Throwing out of a destructor while another exception unwinds would end the program,
            // so the handler's error is dropped then. Comparing with the count taken at
            // construction still works for a scope opened while an exception was already in
            // flight.
            if (std::uncaught_exceptions() > m_unwinding) return;
            throw;
        }
        m_mutex.EndWrite();
    }
    TChangeScope(const TChangeScope&) = delete;
    TChangeScope& operator=(const TChangeScope&) = delete;

private:
    IMutex& m_mutex;
    TStringListEx& m_list;
    int m_unwinding;
};

} // namespace

TStringsAdapter::TStringsAdapter(TStringListEx* strings, std::unique_ptr<TStringListEx> owned, TRef<IMutex> mutex)
    : m_mutex(mutex ? std::move(mutex) : NewMutex()), m_strings(strings), m_ownedList(std::move(owned)) {}

TRef<IStrings> TStringsAdapter::Create() {
    auto owned = std::make_unique<TStringListEx>();
    // Taken before the call because the order in which arguments are evaluated is not fixed: after
    // the move, get() would return null.
    TStringListEx* list = owned.get();
    return TRef<IStrings>(new TStringsAdapter(list, std::move(owned), nullptr));
}

// Takes no lock on strings, so the caller must hold whatever guards it, as Clone does. The sorted
// flag is copied as well; the event handlers are not.
TRef<IStrings> TStringsAdapter::CreateCopy(const TStringListEx& strings) {
    auto owned = std::make_unique<TStringListEx>(strings);
    TStringListEx* list = owned.get();
    return TRef<IStrings>(new TStringsAdapter(list, std::move(owned), nullptr));
}

TRef<IStrings> TStringsAdapter::CreateWrapper(TStringListEx* strings, const TRef<IMutex>& iMutex) {
    return TRef<IStrings>(new TStringsAdapter(strings, nullptr, iMutex));
}

TRef<IStrings> TStringsAdapter::CreateWrapper(std::shared_ptr<TStringListEx> strings, const TRef<IMutex>& iMutex) {
    auto* adapter = new TStringsAdapter(strings.get(), nullptr, iMutex);
    adapter->m_sharedList = std::move(strings);
    return TRef<IStrings>(adapter);
}

// The plain auto return type yields a value, so nothing returned still refers into the list once
// the lock is released.
template <class F> auto TStringsAdapter::Read(F&& body) {
    TReadLock lock(m_mutex);
    return body(static_cast<const TStringListEx&>(*m_strings));
}

// The result is made before scope closes the bracket, so handlers see the finished change. A
// handler that raises makes the call fail although the lines have already changed.
template <class F> auto TStringsAdapter::Change(F&& body) {
    TChangeScope scope(*m_mutex, *m_strings);
    return body(*m_strings);
}

int32_t TStringsAdapter::GetCount() {
    return Read([](const TStringListEx& l) { return l.Count(); });
}
std::string TStringsAdapter::GetItem(int32_t iIndex) {
    return Read([&](const TStringListEx& l) { return l.Get(iIndex); });
}
void TStringsAdapter::SetItem(int32_t iIndex, S iValue) {
    Change([&](TStringListEx& l) { l.Put(iIndex, iValue); });
}
void TStringsAdapter::Delete(int32_t iIndex) {
    Change([&](TStringListEx& l) { l.Delete(iIndex); });
}
void TStringsAdapter::Clear() {
    Change([](TStringListEx& l) { l.Clear(); });
}

// Reads every line of source under its read lock; this list's write lock is held already.
void TStringsAdapter::AppendFrom(IStrings& source) {
    if (auto* adapter = dynamic_cast<TStringsAdapter*>(&source)) {
        TReadLock lock(adapter->m_mutex);
        m_strings->AddStrings(*adapter->m_strings);
        return;
    }
    // The read lock spans the count and the reads, so n stays valid through the loop; both exits
    // release it.
    source.BeginRead();
    try {
        for (int32_t i = 0, n = source.GetCount(); i < n; ++i)
            m_strings->AddObject(source.GetItem(i), source.GetData(i));
    } catch (...) {
        source.EndRead();
        throw;
    }
    source.EndRead();
}

void TStringsAdapter::Assign(const TRef<IStrings>& iValue) {
    // Clearing first would destroy the lines that are to be copied.
    if (iValue.get() == static_cast<IStrings*>(this)) return;
    Change([&](TStringListEx& l) {
        l.Clear();
        // A null source leaves the list empty, whereas AddStrings with null changes nothing.
        if (iValue) AppendFrom(*iValue);
    });
}

TRef<IStrings> TStringsAdapter::Add(S iValue) {
    Change([&](TStringListEx& l) { l.Add(iValue); });
    return this;
}
TRef<IStrings> TStringsAdapter::AddValue(S iName, S iValue) {
    // Replaces an existing name: with "a=1" present, adding a and 2 leaves the single line "a=2";
    // an empty value removes the line.
    SetValue(iName, iValue);
    return this;
}
void TStringsAdapter::AddObject(S iValue, uint32_t iData) {
    Change([&](TStringListEx& l) { l.AddObject(iValue, iData); });
}
void TStringsAdapter::AddStrings(const TRef<IStrings>& iValues) {
    if (!iValues) return;
    Change([&](TStringListEx&) { AppendFrom(*iValues); });
}
void TStringsAdapter::Insert(int32_t iIndex, S iValue) {
    Change([&](TStringListEx& l) { l.Insert(iIndex, iValue); });
}
std::string TStringsAdapter::GetValue(S iKey) {
    return Read([&](const TStringListEx& l) { return l.Value(iKey); });
}
void TStringsAdapter::SetValue(S iKey, S iValue) {
    Change([&](TStringListEx& l) { l.SetValue(iKey, iValue); });
}
std::string TStringsAdapter::GetValueFromIndex(int32_t iIndex) {
    return Read([&](const TStringListEx& l) { return l.ValueFromIndex(iIndex); });
}
std::string TStringsAdapter::GetName(int32_t iIndex) {
    return Read([&](const TStringListEx& l) { return l.Name(iIndex); });
}
int32_t TStringsAdapter::IndexOf(S iValue) {
    return Read([&](const TStringListEx& l) { return l.IndexOf(iValue); });
}
int32_t TStringsAdapter::IndexOfName(S iValue) {
    return Read([&](const TStringListEx& l) { return l.IndexOfName(iValue); });
}
bool TStringsAdapter::GetSorted() {
    // A wrapped or shared list reports unsorted whatever its own flag says, matching SetSorted,
    // which leaves such a list's order to its owner.
    return Read([&](const TStringListEx& l) { return m_ownedList && l.Sorted(); });
}
void TStringsAdapter::SetSorted(bool iValue) {
    if (!m_ownedList) return;
    Change([&](TStringListEx& l) { l.SetSorted(iValue); });
}
TRef<IStrings> TStringsAdapter::Clone() {
    return Read([](const TStringListEx& l) { return CreateCopy(l); });
}
std::string TStringsAdapter::GetText() {
    return Read([](const TStringListEx& l) { return l.Text(); });
}
void TStringsAdapter::SetText(S iValue) {
    Change([&](TStringListEx& l) { l.SetText(iValue); });
}
std::string TStringsAdapter::GetCommaText() {
    return Read([](const TStringListEx& l) { return l.CommaText(); });
}
void TStringsAdapter::SetCommaText(S iValue) {
    Change([&](TStringListEx& l) { l.SetCommaText(iValue); });
}
uint32_t TStringsAdapter::GetData(int32_t iIndex) {
    return Read([&](const TStringListEx& l) { return l.GetData(iIndex); });
}
void TStringsAdapter::LoadFromFile(S iFilename) {
    Change([&](TStringListEx& l) { l.LoadFromFile(iFilename); });
}
void TStringsAdapter::SaveToFile(S iFilename) {
    Read([&](const TStringListEx& l) { l.SaveToFile(iFilename); });
}

void TStringsAdapter::Load(const TRef<IPersistentStorage>& iSource) {
    Change([&](TStringListEx& l) {
        l.Clear();
        // Array items become lines as they stand. Object members become name=value lines through
        // SetValue, so a member with empty text adds no line and a repeated name keeps its last
        // value. Other storage leaves the list empty.
        if (auto array = Supports<IPersistentArray>(iSource)) {
            for (int32_t i = 0; i < array->GetCount(); ++i) l.Add(array->GetItem(i)->AsString()->GetValue());
        } else if (auto object = Supports<IPersistentObject>(iSource)) {
            for (int32_t i = 0; i < object->GetCount(); ++i)
                l.SetValue(object->GetName(i), object->GetValueFromIndex(i)->AsString()->GetValue());
        }
    });
}

TRef<IPersistentStorage> TStringsAdapter::Save() {
    return Read([](const TStringListEx& l) {
        auto array = CreatePersistentArray();
        // Data words are not stored; Load gives the lines back with data 0.
        for (int32_t i = 0; i < l.Count(); ++i) array->AddString(l.Get(i));
        return TRef<IPersistentStorage>(array);
    });
}

void TStringsAdapter::LoadMap(const TRef<IPersistentStorage>& iSource) {
    Change([&](TStringListEx& l) {
        l.Clear();
        if (!iSource) return;
        auto object = iSource->AsObject();
        for (int32_t i = 0; i < object->GetCount(); ++i)
            l.SetValue(object->GetName(i), object->GetValueFromIndex(i)->AsString()->GetValue());
    });
}

TRef<IPersistentObject> TStringsAdapter::SaveMap() {
    return Read([](const TStringListEx& l) {
        auto object = CreatePersistentObject();
        // A line without "=" goes in with an empty name and value, so its text is not kept; Save
        // stores such lines whole.
        for (int32_t i = 0; i < l.Count(); ++i) object->SetString(l.Name(i), l.ValueFromIndex(i));
        return object;
    });
}

void TStringsAdapter::LoadMapFromXML(const XmlElement& iXML) {
    Change([&](TStringListEx& l) {
        l.Clear();
        ReadNameValueItems(iXML, [&](const std::string& name, const std::string& value) { l.SetValue(name, value); });
    });
}

XmlElement TStringsAdapter::SaveMapAsXML(const TRef<XmlDocument>& iDocument, S iNodeName) {
    return Read([&](const TStringListEx& l) { return SaveNameValueItems(l, iDocument, iNodeName); });
}

// Registers the factory rather than a list: each call of Create makes a separate list with its own
// lock.
void InstallStringsAdapterAsTempData() { SetTempDataCreator(&TStringsAdapter::Create); }

} // namespace kestrova
