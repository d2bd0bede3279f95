/*
 * Gives typed access to the databases held by the base list, connects the enabled ones and finds
 * one by its identifier; an entry that does not support IDatabase raises an error.
 */
#include "core/database_list.h"

#include "core/format.h"
#include "core/interface_cast.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TDatabaseList)

TDatabaseList::TDatabaseList(const TInstanceRef& iInstance) : TConfigObjectList(iInstance) {
    SetItemChangeMessage("DATABASE_CHANGE");
}

TRef<IDatabase> TDatabaseList::GetItem(int32_t iIndex) {
    return SupportsOrRaise<IDatabase>(GetListItem(iIndex));
}

void TDatabaseList::ConnectAllSync() {
    // Held for the whole loop, connection attempts included, so that Count and ItemAt keep
    // describing the same list.
    TReadBracket bracket(this);
    for (int32_t i = 0; i < Count(); ++i) {
        TRef<IDatabase> database = SupportsOrRaise<IDatabase>(ItemAt(i));
        if (!database->GetEnabled())
            continue;
        try {
            // Each attempt has its own try block, so a failure does not stop the later databases
            // from being tried.
            database->SetActiveSync();
        } catch (const Exception& e) {
            Instance()->GetLogger()->SystemLog(lcError,
                                               Format(_("Error connecting to database %s: %s"),
                                                      database->GetCaption(), e.Message()));
            database->SetActive(true); // keeps connecting in the background
        }
    }
}

// The first exact match in list order wins; null means none.
TRef<IDatabase> TDatabaseList::FindByUniqueID(const std::string& iUniqueID) {
    TReadBracket bracket(this);
    for (int32_t i = 0; i < Count(); ++i) {
        TRef<IDatabase> database = SupportsOrRaise<IDatabase>(ItemAt(i));
        if (database->GetUniqueID() == iUniqueID)
            return database;
    }
    return nullptr;
}

} // namespace kestrova
