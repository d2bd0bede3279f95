/*
 * Builds a typed value tree out of reference-counted nodes: null, four scalar kinds, array and
 * object. The shared base class implements the As conversions and the JSON text, so a concrete
 * class adds only its type tag and its content. Arrays and objects hold references to their
 * children rather than copies, so one node may stand under several parents.
 */
#pragma once
// The node classes of the typed value tree (interfaces in contracts/persistent_storage.h).
// Nodes carry no lock: a tree is built and read by one thread at a time.

#include "core/contracts/persistent_storage.h"
#include "core/ref_counted.h"

#include <utility>
#include <vector>

namespace kestrova {

// The interface is a virtual base so that a node class which also takes an interface derived
// virtually from IPersistentStorage still has one such base. The overrides here then answer calls
// made through either side.
class TPersistentStorage : public TRefCounted, public virtual IPersistentStorage {
public:
    TRef<IPersistentNull> AsNull() override;
    TRef<IPersistentNumber> AsNumber() override;
    TRef<IPersistentInteger> AsInteger() override;
    TRef<IPersistentString> AsString() override;
    TRef<IPersistentBoolean> AsBoolean() override;
    TRef<IPersistentArray> AsArray() override;
    TRef<IPersistentObject> AsObject() override;
    std::string AsJSon(bool iIndent, bool iEscape) override;
};

class TPersistentNull final : public TPersistentStorage, public IPersistentNull {
public:
    TPersistentType GetType() override { return ptNull; }
};

// The four scalar kinds differ only in their content type.
template <class TInterface, class TValue, TPersistentType kType>
class TPersistentScalar final : public TPersistentStorage, public TInterface {
public:
    // Taken by value and moved, so a temporary string is not copied again. Without an argument the
    // content is 0, false or the empty text, depending on TValue.
    explicit TPersistentScalar(TValue iValue = TValue()) : m_value(std::move(iValue)) {}
    TPersistentType GetType() override { return kType; }
    TValue GetValue() override { return m_value; }
    // An override must repeat the interface's parameter type exactly. This picks const
    // std::string& for the string node and plain double, int64_t or bool for the others, so one
    // template fits all four interfaces.
    void SetValue(std::conditional_t<std::is_same_v<TValue, std::string>, const TValue&, TValue> iValue)
        override {
        m_value = iValue;
    }

private:
    TValue m_value;
};

using TPersistentNumber = TPersistentScalar<IPersistentNumber, double, ptNumber>;
using TPersistentInteger = TPersistentScalar<IPersistentInteger, int64_t, ptInteger>;
using TPersistentString = TPersistentScalar<IPersistentString, std::string, ptString>;
using TPersistentBoolean = TPersistentScalar<IPersistentBoolean, bool, ptBoolean>;

class TPersistentArray final : public TPersistentStorage, public IPersistentArray {
public:
    TPersistentType GetType() override { return ptArray; }
    // The interface counts in int32_t, so the narrowed size is right up to 2147483647 items.
    int32_t GetCount() override { return static_cast<int32_t>(m_items.size()); }
    TRef<IPersistentStorage> GetItem(int32_t iIndex) override;
    // Stores the reference as given, with no test for null or duplicates. A later change to the
    // node through the caller's reference shows in the array too.
    void Add(const TRef<IPersistentStorage>& iItem) override { m_items.push_back(iItem); }
    TRef<IPersistentNumber> AddNumber(double iValue) override;
    // Narrower than the int64_t an integer node holds: a value above 2147483647 has to go in
    // through CreatePersistentInteger and Add.
    TRef<IPersistentInteger> AddInteger(int32_t iValue) override;
    TRef<IPersistentString> AddString(const std::string& iValue) override;
    TRef<IPersistentBoolean> AddBoolean(bool iValue) override;
    TRef<IPersistentObject> AddObject() override;

private:
    std::vector<TRef<IPersistentStorage>> m_items;
};

class TPersistentObject final : public TPersistentStorage, public IPersistentObject {
public:
    TPersistentType GetType() override { return ptObject; }
    int32_t GetCount() override { return static_cast<int32_t>(m_members.size()); }
    std::string GetName(int32_t iIndex) override;
    TRef<IPersistentStorage> GetValue(S iName) override;
    TRef<IPersistentStorage> GetValueFromIndex(int32_t iIndex) override;
    TRef<IPersistentStorage> FindValue(S iName) override;
    double FindNumber(S iName, double iDefault) override;
    int64_t FindInteger(S iName, int64_t iDefault) override;
    std::string FindString(S iName, S iDefault) override;
    bool FindBoolean(S iName, bool iDefault) override;
    bool FindArray(S iName, TRef<IPersistentArray>& oResult) override;
    bool FindObject(S iName, TRef<IPersistentObject>& oResult) override;
    void Add(S iName, const TRef<IPersistentStorage>& iItem) override;
    void SetValue(S iName, const TRef<IPersistentStorage>& iItem) override;
    TSelf SetNull(S iName) override;
    TSelf SetNumber(S iName, double iValue) override;
    TSelf SetInteger(S iName, int64_t iValue) override;
    TSelf SetString(S iName, S iValue) override;
    TSelf SetBoolean(S iName, bool iValue) override;
    TSelf SetArray(S iName, const TRef<IPersistentArray>& iValue) override;
    TSelf SetObject(S iName, const TRef<IPersistentObject>& iValue) override;
    TRef<IPersistentArray> CreateArray(S iName) override;
    TRef<IPersistentObject> CreateObject(S iName) override;
    TSelf Merge(const TRef<IPersistentObject>& iValue) override;

private:
    int32_t IndexOf(S iName) const;
    // Handed out by reference, so don't hold the pair across a change to m_members, which may move
    // its pairs.
    const std::pair<std::string, TRef<IPersistentStorage>>& Member(int32_t iIndex) const;

    // A vector rather than a map: members have a position for the index calls, but the container
    // itself neither sorts the names nor keeps them unique.
    std::vector<std::pair<std::string, TRef<IPersistentStorage>>> m_members;
};

// The creators the factory hands out, so that other parts make nodes without the classes.
TRef<IPersistentNull> CreatePersistentNull();
TRef<IPersistentNumber> CreatePersistentNumber(double iValue);
TRef<IPersistentInteger> CreatePersistentInteger(int64_t iValue);
TRef<IPersistentString> CreatePersistentString(const std::string& iValue);
TRef<IPersistentBoolean> CreatePersistentBoolean(bool iValue);
TRef<IPersistentArray> CreatePersistentArray();
TRef<IPersistentObject> CreatePersistentObject();

// The list-index error of every list: "List index out of bounds (%d)".
[[noreturn]] void RaiseListIndexError(int32_t iIndex);

} // namespace kestrova
