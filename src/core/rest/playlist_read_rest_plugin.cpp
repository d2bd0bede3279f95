/*
 * Serves the content of a playout playlist over REST. HandleGet takes the number out of the path,
 * finds the playback control with that index in the engine and has the base class render its
 * playlist. Each early return leaves the response untouched and so unhandled.
 */
#include "core/rest/playlist_read_rest_plugin.h"

#include "core/contracts/engine.h"
#include "core/contracts/playback_control.h"
#include "core/factory_class_adapter.h"
#include "core/number_text.h"
#include "core/translate.h"

#include <cctype>
#include <string_view>

namespace kestrova {

KESTROVA_CLASS_IMPL(TPlaylistReadRESTPlugin)

namespace {

// The digits of "/playlist/<digits>/content"; empty for any other resource.
std::string_view PlaylistNumber(std::string_view resource) {
    static constexpr std::string_view kPrefix = "/playlist/", kSuffix = "/content";
    // The prefix has 10 characters and the suffix 8, so at least 19 are needed:
    // "/playlist/0/content" gives "0". The length test also stops "/playlist/content", where both
    // would match by sharing a slash and the length computed below would wrap around.
    if (resource.size() <= kPrefix.size() + kSuffix.size() || !resource.starts_with(kPrefix) ||
        !resource.ends_with(kSuffix))
        return {};
    std::string_view digits = resource.substr(kPrefix.size(), resource.size() - kPrefix.size() - kSuffix.size());
    // Digits only, so a sign is refused and the index cannot be negative; HandleGet therefore
    // checks just the upper bound.
    for (char c : digits)
        if (c < '0' || c > '9') return {};
    return digits;
}

} // namespace

std::string TPlaylistReadRESTPlugin::GetClassDescription() { return _("Playlist read access"); }

void TPlaylistReadRESTPlugin::HandleGet(const TRESTRequest& iRequest, TRESTResponse& oResponse) {
    std::string_view digits = PlaylistNumber(iRequest.Resource);
    int32_t index = 0;
    if (digits.empty() || !TryStrToInt(digits, index)) return;
    const TInstanceRef& instance = Instance();
    TRef<IEngine> engine = instance ? instance->GetEngine() : nullptr;
    if (!engine) return; // no playout here (tag editor, database manager ...)
    // A number past the playlists is no resource here, not an error.
    if (index >= engine->GetPlaybackControlCount()) return;
    TRef<IPlaybackControl> control = engine->GetPlaybackControl(index);
    if (!control) return;
    TRef<IActivePlaylist> playlist(control.get());
    // XML is the fallback: it answers rfDefault as well as rfXML.
    if (iRequest.Format == rfJSON) {
        SetResponseJSON(oResponse, TRef<IPersistentStorage>(PlaylistToJSON(playlist).get()));
        return;
    }
    TRef<XmlDocument> document = XmlDocument::Create();
    // The elements are created by the same document that then takes them as its root.
    document->SetDocumentElement(PlaylistToXML(playlist, document));
    SetResponseXML(oResponse, document);
}

void RegisterInstanceRESTPlugins(IFactory& iFactory) {
    iFactory.RegisterClass(IRESTPlugin::IID, GetFactoryClass(TPlaylistReadRESTPlugin::Class()), 0);
}

} // namespace kestrova
