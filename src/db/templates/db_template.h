#pragma once
// Hour templates: TDBTemplate is the list of slots one generated hour is made of, and
// TBaseDBTemplateItem holds what every slot has (fixed, optional, timing, opener and closer).
// Both stored forms are the persistent list's: the XML the database keeps beside the template's
// ID, name and description, and the document the request API carries.

#include "core/persistent_list.h"

#include <string>

namespace kestrova {

// The factory category of the template item kinds, which is IDBTemplateItem's GUID.
inline constexpr TGUID kDBTemplateItemCategory =
    TGUID::Parse("{2B5A493D-54D3-4D13-A8DB-E6734665DC85}");

class IDBTemplateItem : public virtual IPersistentListItem {
public:
    KESTROVA_INTERFACE("{2B5A493D-54D3-4D13-A8DB-E6734665DC85}");
    virtual bool GetFixed() = 0;
    virtual void SetFixed(bool iValue) = 0;
    virtual bool GetOptional() = 0;
    virtual void SetOptional(bool iValue) = 0;
    virtual TTiming GetTiming() = 0;
    virtual void SetTiming(TTiming iValue) = 0;
    virtual TDateTime GetFixTime() = 0;
    virtual void SetFixTime(TDateTime iValue) = 0;
    virtual int32_t GetOpener() = 0;
    virtual void SetOpener(int32_t iValue) = 0;
    virtual int32_t GetCloser() = 0;
    virtual void SetCloser(int32_t iValue) = 0;
    virtual bool GetOpenerCloserContainer() = 0;
    virtual void SetOpenerCloserContainer(bool iValue) = 0;
};

class IDBTemplate : public virtual IPersistentList {
public:
    KESTROVA_INTERFACE("{B97B4DA1-FC7E-4408-B02E-88FACDBC4B23}");
    virtual std::string GetID() = 0;
    virtual void SetID(const std::string& iValue) = 0;
    virtual std::string GetName() = 0;
    virtual void SetName(const std::string& iValue) = 0;
    virtual std::string GetDescription() = 0;
    virtual void SetDescription(const std::string& iValue) = 0;
    virtual TRef<IDBTemplateItem> GetItem(int32_t iIndex) = 0;
};

// The change flag the Timing setter marks; every other setting marks all flags.
inline constexpr TChangeFlags cdDBTemplateItemTiming = 0x20;

class TBaseDBTemplateItem : public TPersistentListItem, public virtual IDBTemplateItem {
    KESTROVA_CLASS(TBaseDBTemplateItem)
    KESTROVA_PROPERTIES()
public:
    using TPersistentListItem::TPersistentListItem;

    static std::string GetClassTypeDescription();
    // The kinds' class IDs: the class name without "T" and "DBTemplateItem" ("Random").
    static std::string ClassIDFromClassName(std::string_view iClassName) {
        return ClassNameStem(iClassName, "DBTemplateItem");
    }

    bool GetFixed() override { return LockedGetBoolean(m_fixed); }
    void SetFixed(bool iValue) override { LockedSetBoolean(m_fixed, iValue, cdAll); }
    bool GetOptional() override { return LockedGetBoolean(m_optional); }
    void SetOptional(bool iValue) override { LockedSetBoolean(m_optional, iValue, cdAll); }
    TTiming GetTiming() override { return LockedGet(m_timing); }
    void SetTiming(TTiming iValue) override { LockedSet(m_timing, iValue, cdDBTemplateItemTiming); }
    TDateTime GetFixTime() override { return LockedGetDateTime(m_fixTime); }
    void SetFixTime(TDateTime iValue) override { LockedSetDateTime(m_fixTime, iValue, cdAll); }
    int32_t GetOpener() override { return LockedGetInteger(m_opener); }
    void SetOpener(int32_t iValue) override { LockedSetInteger(m_opener, iValue, cdAll); }
    int32_t GetCloser() override { return LockedGetInteger(m_closer); }
    void SetCloser(int32_t iValue) override { LockedSetInteger(m_closer, iValue, cdAll); }
    bool GetOpenerCloserContainer() override { return LockedGetBoolean(m_openerCloserContainer); }
    void SetOpenerCloserContainer(bool iValue) override {
        LockedSetBoolean(m_openerCloserContainer, iValue, cdAll);
    }

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    // The "DBTemplateItem" element with "Class" and the common attributes; the kinds add theirs.
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;

private:
    bool m_fixed = false;
    bool m_optional = false;
    TTiming m_timing = timNormal;
    TDateTime m_fixTime;
    int32_t m_opener = 0;
    int32_t m_closer = 0;
    bool m_openerCloserContainer = false;
};

class TDBTemplate : public TPersistentList, public virtual IDBTemplate {
    KESTROVA_CLASS(TDBTemplate)
    KESTROVA_PROPERTIES()
public:
    using TPersistentList::TPersistentList;

    std::string GetID() override { return LockedGetString(m_id); }
    void SetID(const std::string& iValue) override { LockedSetString(m_id, iValue, cdAll); }
    std::string GetName() override { return LockedGetString(m_name); }
    void SetName(const std::string& iValue) override { LockedSetString(m_name, iValue, cdAll); }
    std::string GetDescription() override { return LockedGetString(m_description); }
    void SetDescription(const std::string& iValue) override {
        LockedSetString(m_description, iValue, cdAll);
    }
    TRef<IDBTemplateItem> GetItem(int32_t iIndex) override;

    std::string ClassXMLNodeName() const override { return "DBTemplate"; }
    TGUID ClassGUID() const override { return IDBTemplate::IID; }
    TGUID ClassItemGUID() const override { return IDBTemplateItem::IID; }

protected:
    // The "Class" attribute with the class IDs of older versions mapped to today's.
    std::string GetItemClassFromXML(const XmlElement& iXML) override;
    // A kind whose module is not loaded answers none, and the slot is skipped.
    TRef<IPersistentListItem> CreateItemOfClass(const TFactoryClassList& classes,
                                                const std::string& classID) override;
    void AssignItems(const TRef<IBaseList>& iValue) override;
    void DoCopy(const TRef<IPersistentList>& iValue, bool iWithMetadata) override;

private:
    void CopyNameAndDescription(const TRef<IInterface>& iSource);

    std::string m_id;
    std::string m_name;
    std::string m_description;
};

// Today's class ID for a stored "Class": empty reads as "Random", and the category kinds of
// older versions as the sub-playlist kinds.
std::string ConvertLegacyDBTemplateItemClassID(const std::string& iClassID);

// FixTime as stored in template XML: "hh:nn:ss" whatever the locale.
std::string DBTemplateFixTimeToStr(TDateTime iValue);
// Reads "hh:nn:ss", else the long time forms older installations wrote in their locale
// ("h:nn:ss", with "AM"/"PM", "." as separator); 0 for anything else.
TDateTime StrToDBTemplateFixTime(const std::string& iText);

} // namespace kestrova
