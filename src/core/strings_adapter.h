#pragma once
// TStringsAdapter: IStrings over a TStringListEx, either its own or one that belongs to an
// object (wrapped together with that object's lock). Every change holds the lock and one update
// bracket of the list, so the list's change event fires once per operation.

#include "core/contracts/persistent_storage.h"
#include "core/contracts/strings.h"
#include "core/mutex.h"
#include "core/string_list_ex.h"

#include <memory>

namespace kestrova {

class TStringsAdapter final : public TRefCounted, public IStrings, public IPersistent {
public:
    // A new empty list of its own with a new TMutex.
    static TRef<IStrings> Create();
    // A list of its own holding a copy of strings (lines and data words).
    static TRef<IStrings> CreateCopy(const TStringListEx& strings);
    // Works on strings, which stays its owner's; iMutex is the owner's lock (a new one when null).
    static TRef<IStrings> CreateWrapper(TStringListEx* strings, const TRef<IMutex>& iMutex);
    // Works on a list it shares with its owner and keeps alive, so an adapter kept past its
    // owner still reads and changes a whole list (the owner's last contents).
    static TRef<IStrings> CreateWrapper(std::shared_ptr<TStringListEx> strings, const TRef<IMutex>& iMutex);

    int32_t GetCount() override;
    std::string GetItem(int32_t iIndex) override;
    void SetItem(int32_t iIndex, S iValue) override;
    void Delete(int32_t iIndex) override;
    void Clear() override;
    void Assign(const TRef<IStrings>& iValue) override;
    TRef<IStrings> Add(S iValue) override;
    TRef<IStrings> AddValue(S iName, S iValue) override;
    void AddObject(S iValue, uint32_t iData) override;
    void AddStrings(const TRef<IStrings>& iValues) override;
    void Insert(int32_t iIndex, S iValue) override;
    std::string GetValue(S iKey) override;
    void SetValue(S iKey, S iValue) override;
    std::string GetValueFromIndex(int32_t iIndex) override;
    std::string GetName(int32_t iIndex) override;
    int32_t IndexOf(S iValue) override;
    int32_t IndexOfName(S iValue) override;
    bool GetSorted() override;
    void SetSorted(bool iValue) override;
    TRef<IStrings> Clone() override;
    std::string GetText() override;
    void SetText(S iValue) override;
    std::string GetCommaText() override;
    void SetCommaText(S iValue) override;
    uint32_t GetData(int32_t iIndex) override;
    void LoadFromFile(S iFilename) override;
    void SaveToFile(S iFilename) override;
    void BeginRead() override { m_mutex->BeginRead(); }
    void EndRead() override { m_mutex->EndRead(); }
    bool BeginWrite() override { return m_mutex->BeginWrite(); }
    void EndWrite() override { m_mutex->EndWrite(); }
    void Load(const TRef<IPersistentStorage>& iSource) override;
    TRef<IPersistentStorage> Save() override;
    void LoadMap(const TRef<IPersistentStorage>& iSource) override;
    TRef<IPersistentObject> SaveMap() override;
    void LoadMapFromXML(const XmlElement& iXML) override;
    XmlElement SaveMapAsXML(const TRef<XmlDocument>& iDocument, S iNodeName) override;

private:
    TStringsAdapter(TStringListEx* strings, std::unique_ptr<TStringListEx> owned, TRef<IMutex> mutex);

    // Runs body on the list holding the lock for reading, or for a change in one list bracket.
    template <class F> auto Read(F&& body);
    template <class F> auto Change(F&& body);
    void AppendFrom(IStrings& source);

    TRef<IMutex> m_mutex;
    TStringListEx* m_strings;
    std::unique_ptr<TStringListEx> m_ownedList;
    std::shared_ptr<TStringListEx> m_sharedList; // keeps a list shared with its owner alive
};

// The scratch list of every update object (GetTempData).
void InstallStringsAdapterAsTempData();

} // namespace kestrova
