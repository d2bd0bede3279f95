#pragma once
// The bases of the music database's backends: TBaseDBBackend answers the level and liveness
// questions; TDisconnectedDBBackend stands in while a connection is not connected.

#include "core/update_object.h"
#include "db/db_backend.h"

namespace kestrova {

class TBaseDBBackend : public TUpdateObject, public virtual IDBBackend {
    KESTROVA_CLASS(TBaseDBBackend)
public:
    explicit TBaseDBBackend(const TInstanceRef& iInstance) : TUpdateObject(iInstance) {}

    TDBUserLevel GetUserLevel() override { return ulAdmin; }
    bool IsConnectionAlive() override { return true; }
};

class TDisconnectedDBBackend final : public TBaseDBBackend {
    KESTROVA_CLASS(TDisconnectedDBBackend)
public:
    using TBaseDBBackend::TBaseDBBackend;

    TDBUserLevel GetUserLevel() override { return ulReadOnly; }
    bool IsConnectionAlive() override { return false; }
    // Raises "Not connected." for every request.
    TRef<IPersistentStorage> ProcessRequest(const std::string& iMethod, const std::string& iURL,
                                            const std::string& iStation,
                                            const TRef<IDBPermissions>& iPermissions,
                                            const TRef<IPersistentStorage>& iUploadDocument,
                                            const TRef<IStrings>& iParameters) override;
};

} // namespace kestrova
