/*
 * Searches an instance's clients in list order for the audio manager; a null client list ends in
 * the same exception as a list without one.
 */
#include "sound/bass_manager.h"

#include "core/contracts/client_list.h"
#include "core/exceptions.h"

namespace kestrova {

TRef<IBassManager> GetBassManager(const TRef<IInstanceData>& instance) {
    if (TRef<IClientList> clients = instance->GetClients()) {
        for (int32_t i = 0, n = clients->GetCount(); i < n; ++i)
            if (TRef<IBassManager> manager = Supports<IBassManager>(clients->GetItem(i))) return manager;
    }
    throw Exception("BassManager module not found");
}

} // namespace kestrova
