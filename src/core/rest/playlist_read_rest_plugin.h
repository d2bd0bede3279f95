#pragma once
// TPlaylistReadRESTPlugin ("PlaylistRead"): answers "/playlist/<number>/content" with the
// content of that playout playlist, as JSON when asked for, else as XML. A number that is no
// playlist of the running engine, or an instance without engine, leaves the request unhandled.

#include "core/contracts/factory.h"
#include "core/rest/base_rest_plugin.h"

namespace kestrova {

class TPlaylistReadRESTPlugin : public TBaseRESTPlugin {
    KESTROVA_CLASS(TPlaylistReadRESTPlugin)
public:
    using TBaseRESTPlugin::TBaseRESTPlugin;
    static std::string GetClassDescription();

    void HandleGet(const TRESTRequest& iRequest, TRESTResponse& oResponse) override;
};

// The plug-in the instance itself registers, after every module's.
void RegisterInstanceRESTPlugins(IFactory& iFactory);

} // namespace kestrova
