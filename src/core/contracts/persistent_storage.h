#pragma once
// The typed value tree: reference-counted nodes of seven kinds, and IPersistent, implemented by
// whatever loads itself from and saves itself into a tree.

#include "core/date_time.h"
#include "core/interface.h"

#include <cstdint>
#include <string>

namespace kestrova {

enum TPersistentType : uint8_t {
    ptNull,
    ptNumber,
    ptInteger,
    ptString,
    ptBoolean,
    ptDateTime, // declared for scripts; no node class has this kind
    ptArray,
    ptObject,
};

class IPersistentNull;
class IPersistentNumber;
class IPersistentInteger;
class IPersistentString;
class IPersistentBoolean;
class IPersistentArray;
class IPersistentObject;

class IPersistentStorage : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{240C0D27-2664-4308-906C-1940D4C4A01D}");
    virtual TPersistentType GetType() = 0;
    // The node as that kind; another kind raises EIntfCastError.
    virtual TRef<IPersistentNull> AsNull() = 0;
    virtual TRef<IPersistentNumber> AsNumber() = 0;
    virtual TRef<IPersistentInteger> AsInteger() = 0;
    virtual TRef<IPersistentString> AsString() = 0;
    virtual TRef<IPersistentBoolean> AsBoolean() = 0;
    virtual TRef<IPersistentArray> AsArray() = 0;
    virtual TRef<IPersistentObject> AsObject() = 0;
    // JSON text (RFC 8259). iIndent: line breaks and two blanks per level; iEscape: every code
    // point above U+007F as \uXXXX, so the text is pure ASCII.
    virtual std::string AsJSon(bool iIndent, bool iEscape) = 0;
};

class IPersistentNull : public virtual IPersistentStorage {
public:
    KESTROVA_INTERFACE("{AFEC53DE-F239-4F87-AA54-131C5E9F5FCC}");
};

class IPersistentNumber : public virtual IPersistentStorage {
public:
    KESTROVA_INTERFACE("{A887CB3C-773C-4A6F-8550-500B4A56A6A6}");
    virtual double GetValue() = 0;
    virtual void SetValue(double iValue) = 0;
};

class IPersistentInteger : public virtual IPersistentStorage {
public:
    KESTROVA_INTERFACE("{49C088A5-8F7F-4A9F-91C2-6AADC2FA488E}");
    virtual int64_t GetValue() = 0;
    virtual void SetValue(int64_t iValue) = 0;
};

class IPersistentString : public virtual IPersistentStorage {
public:
    KESTROVA_INTERFACE("{30C4516B-9B8E-4CD9-A1A0-95F30E4F0C6F}");
    virtual std::string GetValue() = 0;
    virtual void SetValue(const std::string& iValue) = 0;
};

class IPersistentBoolean : public virtual IPersistentStorage {
public:
    KESTROVA_INTERFACE("{6CAAE86B-C79B-4F86-A5FD-17789C7D11FA}");
    virtual bool GetValue() = 0;
    virtual void SetValue(bool iValue) = 0;
};

// Declared for scripts only: no node class implements it.
class IPersistentDateTime : public virtual IPersistentStorage {
public:
    KESTROVA_INTERFACE("{7902BA7D-FCD7-48C9-8DE7-1778F0957954}");
    virtual TDateTime GetValue() = 0;
    virtual void SetValue(TDateTime iValue) = 0;
};

class IPersistentArray : public virtual IPersistentStorage {
public:
    KESTROVA_INTERFACE("{0BACA3FF-80EC-475A-A308-5FF6EDE1BF2A}");
    virtual int32_t GetCount() = 0;
    virtual TRef<IPersistentStorage> GetItem(int32_t iIndex) = 0; // out of range: EListError
    virtual void Add(const TRef<IPersistentStorage>& iItem) = 0;
    virtual TRef<IPersistentNumber> AddNumber(double iValue) = 0;
    virtual TRef<IPersistentInteger> AddInteger(int32_t iValue) = 0;
    virtual TRef<IPersistentString> AddString(const std::string& iValue) = 0;
    virtual TRef<IPersistentBoolean> AddBoolean(bool iValue) = 0;
    virtual TRef<IPersistentObject> AddObject() = 0;
};

// Members keep insertion order; names are unique without regard to case and keep the spelling
// they were first added with.
class IPersistentObject : public virtual IPersistentStorage {
public:
    KESTROVA_INTERFACE("{E34B6230-386A-48E8-97C3-E0B4D8DC8072}");
    using S = const std::string&;
    using TSelf = TRef<IPersistentObject>;

    virtual int32_t GetCount() = 0;
    virtual std::string GetName(int32_t iIndex) = 0;
    virtual TRef<IPersistentStorage> GetValue(S iName) = 0; // missing: "No such item: %s"
    virtual TRef<IPersistentStorage> GetValueFromIndex(int32_t iIndex) = 0;
    // The Find operations never raise: a missing member or another kind gives the default.
    virtual TRef<IPersistentStorage> FindValue(S iName) = 0;
    virtual double FindNumber(S iName, double iDefault) = 0; // integers too, as floats
    virtual int64_t FindInteger(S iName, int64_t iDefault) = 0;
    virtual std::string FindString(S iName, S iDefault) = 0;
    virtual bool FindBoolean(S iName, bool iDefault) = 0;
    virtual bool FindArray(S iName, TRef<IPersistentArray>& oResult) = 0;
    virtual bool FindObject(S iName, TRef<IPersistentObject>& oResult) = 0;
    virtual void Add(S iName, const TRef<IPersistentStorage>& iItem) = 0; // "Item already exists: %s"
    virtual void SetValue(S iName, const TRef<IPersistentStorage>& iItem) = 0;
    virtual TSelf SetNull(S iName) = 0;
    virtual TSelf SetNumber(S iName, double iValue) = 0;
    virtual TSelf SetInteger(S iName, int64_t iValue) = 0;
    virtual TSelf SetString(S iName, S iValue) = 0;
    virtual TSelf SetBoolean(S iName, bool iValue) = 0;
    virtual TSelf SetArray(S iName, const TRef<IPersistentArray>& iValue) = 0;
    virtual TSelf SetObject(S iName, const TRef<IPersistentObject>& iValue) = 0;
    virtual TRef<IPersistentArray> CreateArray(S iName) = 0;
    virtual TRef<IPersistentObject> CreateObject(S iName) = 0;
    // Adds every member of iValue, sharing its nodes; stops at the first name already present.
    virtual TSelf Merge(const TRef<IPersistentObject>& iValue) = 0;
};

class IPersistent : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{DD106CBF-029C-40A5-A2AE-F512A31C1878}");
    virtual void Load(const TRef<IPersistentStorage>& iSource) = 0;
    virtual TRef<IPersistentStorage> Save() = 0;
};

} // namespace kestrova
