/*
 * Keeps a list of configurable objects in step with numbered configuration sections and with one
 * shared active flag. LoadConfig has CreateItem build each object, loads its settings and adds it;
 * ItemInserted then hands it the list's current state. SaveConfig writes the objects back in list
 * order, so an object's index decides its section number.
 */
#include "core/config_object_list.h"

#include "core/contracts/factory.h"
#include "core/format.h"
#include "core/interface_cast.h"
#include "core/module_lookup.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TConfigObjectList)

void TConfigObjectList::SetActive(bool iValue) {
    TReadBracket bracket(this);
    // The exchange yields the previous value, so repeating the current state touches no item.
    if (m_active.exchange(iValue) != iValue)
        for (int32_t i = 0; i < Count(); ++i)
            ConfigObjectAt(i)->SetActive(iValue);
}

void TConfigObjectList::ItemInserted(const TItem& item, const TItem& metadata, int32_t index) {
    TFactoryObjectList::ItemInserted(item, metadata, index);
    SupportsOrRaise<IConfigObject>(item)->SetActive(m_active.load());
}

TRef<IConfigObject> TConfigObjectList::CreateItem(const TFactoryClassList& candidates,
                                                  const std::string& type) {
    // A stored type decides alone. Without one the choice must be unambiguous: exactly one
    // candidate works, while none or two raise.
    if (!type.empty())
        return SupportsOrRaise<IConfigObject>(CreateInstanceOfClass(Instance(), candidates, type));
    if (candidates.size() != 1)
        throw Exception(_("Type is not specified."));
    return SupportsOrRaise<IConfigObject>(candidates.front()->CreateInstance(Instance()));
}

void TConfigObjectList::LoadConfig(S iCategory, S iSectionPattern) {
    TUpdateBracket bracket(this);
    TFactoryClassList candidates = Instance()->GetFactory()->GetClasses(ClassItemGUID());
    TRef<IConfiguration> config = Instance()->GetConfig();
    for (int32_t i = 0;; ++i) {
        std::string section = Format(iSectionPattern, i);
        if (!config->SectionExists(iCategory, section))
            break;
        try {
            TRef<IConfigObject> item =
                CreateItem(candidates, config->ReadString(iCategory, section, "Type", ""));
            // Settings are loaded before Add, because adding to an active list activates the
            // object immediately.
            item->LoadConfig(iCategory, section);
            Add(item);
        } catch (const Exception& e) {
            // The loop goes on with the next number: if section 1 of 0 to 2 fails, section 2
            // becomes list index 1.
            Instance()->GetLogger()->SystemLog(
                lcError, Format(_("Error creating object %s: %s"), section, e.Message()));
        }
    }
}

void TConfigObjectList::SaveConfig(S iCategory, S iSectionPattern) {
    TRef<IConfiguration> config = Instance()->GetConfig();
    TReadBracket bracket(this);
    for (int32_t i = 0; i < Count(); ++i) {
        std::string section = Format(iSectionPattern, i);
        TRef<IConfigObject> item = ConfigObjectAt(i);
        // Erasing first keeps keys of an object formerly stored under this number from mixing with
        // the new ones.
        config->EraseSection(iCategory, section);
        std::string type = item->GetObjectClassID();
        if (!type.empty())
            config->WriteString(iCategory, section, "Type", type);
        item->SaveConfig(iCategory, section);
    }
    // With three items, sections 0 to 2 are written and section 3 is erased.
    config->EraseSection(iCategory, Format(iSectionPattern, Count()));
}

TRef<IConfigObject> TConfigObjectList::GetConfigObject(int32_t iIndex) {
    return SupportsOrRaise<IConfigObject>(GetListItem(iIndex));
}

TRef<IConfigObject> TConfigObjectList::ConfigObjectAt(int32_t index) const {
    return SupportsOrRaise<IConfigObject>(ItemAt(index));
}

} // namespace kestrova
