/*
 * Defines the backend that refuses every request: it raises before looking at an argument, so a
 * caller gets an error and not an empty answer.
 */
#include "db/base_db_backend.h"

#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseDBBackend)
KESTROVA_CLASS_IMPL(TDisconnectedDBBackend)

TRef<IPersistentStorage>
TDisconnectedDBBackend::ProcessRequest(const std::string&, const std::string&, const std::string&,
                                       const TRef<IDBPermissions>&, const TRef<IPersistentStorage>&,
                                       const TRef<IStrings>&) {
    throw Exception(_("Not connected."));
}

} // namespace kestrova
