#pragma once
// IStrings: the thread-safe name/value string list passed between objects, scripts and threads.
// A line's name is the text before its first "=", its value the text after it; names and lines
// are compared without regard to case (core/text_compare.h); each line carries a 32-bit data word.

#include "core/interface.h"

#include <cstdint>
#include <string>

namespace kestrova {

class IPersistentStorage;
class IPersistentObject;
class XmlDocument;
class XmlElement;

class IStrings : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{A6212977-E9D0-4D30-BB9F-A4EDDD956125}");
    using S = const std::string&;

    virtual int32_t GetCount() = 0;
    virtual std::string GetItem(int32_t iIndex) = 0; // an index out of range raises EListError
    virtual void SetItem(int32_t iIndex, S iValue) = 0;
    virtual void Delete(int32_t iIndex) = 0;
    virtual void Clear() = 0;
    virtual void Assign(const TRef<IStrings>& iValue) = 0;
    virtual TRef<IStrings> Add(S iValue) = 0; // the list itself, so calls can be chained
    virtual TRef<IStrings> AddValue(S iName, S iValue) = 0;
    virtual void AddObject(S iValue, uint32_t iData) = 0;
    virtual void AddStrings(const TRef<IStrings>& iValues) = 0;
    virtual void Insert(int32_t iIndex, S iValue) = 0;
    virtual std::string GetValue(S iKey) = 0;
    // A non-empty value replaces the first line named iKey or appends one; empty deletes it.
    virtual void SetValue(S iKey, S iValue) = 0;
    virtual std::string GetValueFromIndex(int32_t iIndex) = 0;
    virtual std::string GetName(int32_t iIndex) = 0;
    virtual int32_t IndexOf(S iValue) = 0;
    virtual int32_t IndexOfName(S iValue) = 0;
    virtual bool GetSorted() = 0;
    virtual void SetSorted(bool iValue) = 0;
    virtual TRef<IStrings> Clone() = 0;
    virtual std::string GetText() = 0; // every line followed by CR LF
    virtual void SetText(S iValue) = 0;
    virtual std::string GetCommaText() = 0;
    virtual void SetCommaText(S iValue) = 0;
    virtual uint32_t GetData(int32_t iIndex) = 0;
    virtual void LoadFromFile(S iFilename) = 0;
    virtual void SaveToFile(S iFilename) = 0; // UTF-8 without byte-order mark, CR LF
    // For callers that read or change several values consistently.
    virtual void BeginRead() = 0;
    virtual void EndRead() = 0;
    virtual bool BeginWrite() = 0;
    virtual void EndWrite() = 0;
    // Value-tree forms: an array of whole lines, or an object of name/value members.
    virtual void Load(const TRef<IPersistentStorage>& iSource) = 0;
    virtual TRef<IPersistentStorage> Save() = 0;
    virtual void LoadMap(const TRef<IPersistentStorage>& iSource) = 0;
    virtual TRef<IPersistentObject> SaveMap() = 0;
    // XML map: "Item" elements with "Name" and "Value" children.
    virtual void LoadMapFromXML(const XmlElement& iXML) = 0;
    virtual XmlElement SaveMapAsXML(const TRef<XmlDocument>& iDocument, S iNodeName) = 0;
};

} // namespace kestrova
