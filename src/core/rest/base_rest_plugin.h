#pragma once
// TBaseRESTPlugin: the base of the REST server's plug-ins. It names the plug-in after its class
// (TFooRESTPlugin is "Foo"), answers nothing by itself, and offers the response setters and the
// renderers of items and playout playlists as JSON and XML.

#include "core/contracts/active_playlist.h"
#include "core/contracts/persistent_storage.h"
#include "core/contracts/rest_plugin.h"
#include "core/instance_object.h"
#include "core/xml.h"

#include <string>

namespace kestrova {

// Where one playlist entry stands in playback.
struct TPlaybackInfo {
    TPlaybackState State = pbsNone;
    std::string StateText;
    std::string TimeText;
    int32_t PlayerIndex = -1;        // below 0 when no player holds the entry
    TTimeValue PlaybackPosition = -1; // below 0 when the entry is in no player
    TTimeValue PlaybackEnd = 0;
    TTimeValue DisplayEnd = 0;
};

class TBaseRESTPlugin : public TInstanceObject, public virtual IRESTPlugin {
    KESTROVA_CLASS(TBaseRESTPlugin)
public:
    using TInstanceObject::TInstanceObject;

    // The class name without its leading "T" and its trailing "RESTPlugin".
    static std::string ClassIDFromClassName(std::string_view iClassName);
    static std::string GetClassTypeDescription();

    std::string GetID() override { return GetClass().GetClassID(); }
    void HandleGet(const TRESTRequest& iRequest, TRESTResponse& oResponse) override {}
    void HandlePost(const TRESTRequest& iRequest, TRESTResponse& oResponse) override {}

    // Each sets Handled and leaves the status code alone.
    static void SetResponseText(TRESTResponse& oResponse, const std::string& iContent,
                                const std::string& iContentType);
    // UTF-8 with the declaration, as "application/xml".
    static void SetResponseXML(TRESTResponse& oResponse, const TRef<XmlDocument>& iDocument);
    // Indented, every non-ASCII character escaped, as "application/json".
    static void SetResponseJSON(TRESTResponse& oResponse, const TRef<IPersistentStorage>& iJSON);
    static void SetResponseInteger(TRESTResponse& oResponse, int64_t iValue, const std::string& iContentType);
    static void SetResponseBoolean(TRESTResponse& oResponse, bool iValue, const std::string& iContentType);

    // The renderers read the playlist under its read lock only, so playout keeps its pace.
    static TRef<IPersistentObject> ItemToJSON(const TRef<IPlaylistItem>& iItem);
    static void GetPlaybackInfo(const TRef<IActivePlaylist>& iPlaylist, int32_t iIndex, TPlaybackInfo& oInfo);
    static TRef<IPersistentObject> PlaylistItemToJSON(const TRef<IActivePlaylist>& iPlaylist, int32_t iIndex);
    static TRef<IPersistentObject> PlaylistToJSON(const TRef<IActivePlaylist>& iPlaylist);
    // Elements created in iDocument, not yet placed.
    static XmlElement PlaylistItemToXML(const TRef<IActivePlaylist>& iPlaylist, int32_t iIndex,
                                        const TRef<XmlDocument>& iDocument);
    static XmlElement PlaylistToXML(const TRef<IActivePlaylist>& iPlaylist, const TRef<XmlDocument>& iDocument);
};

} // namespace kestrova
