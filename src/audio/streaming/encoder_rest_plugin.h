#pragma once
// TEncoderRESTPlugin ("Encoder"): the state of the streaming encoder and its connections for the
// REST server below "/encoder/", and the stream title posted to "/encoder/streamtitle".
//
// GET: "/encoder/summary" (JSON), "/encoder/connected", "/encoder/listeners", and per connection
// N (its index from 0) "/encoder/connection/N/summary", ".../name", ".../enabled",
// ".../connected", ".../listeners". The connection paths are matched at their start only, so
// ".../0/summaryX" is answered as ".../0/summary". An N outside the list raises the list's error,
// which the server reports as a failed request.

#include "audio/streaming/bass_streaming_encoder.h"
#include "core/contracts/persistent_storage.h"
#include "core/rest/base_rest_plugin.h"

namespace kestrova {

class TEncoderRESTPlugin : public TBaseRESTPlugin {
    KESTROVA_CLASS(TEncoderRESTPlugin)
public:
    // A posted title goes to every cast server: no longer than this, without control characters.
    static constexpr size_t kStreamTitleLimit = 1024;

    // Raises "Module not found" without a streaming module.
    explicit TEncoderRESTPlugin(const TInstanceRef& iInstance);
    static std::string GetClassDescription();

    void HandleGet(const TRESTRequest& iRequest, TRESTResponse& oResponse) override;
    void HandlePost(const TRESTRequest& iRequest, TRESTResponse& oResponse) override;

    // The JSON object of connection iIndex, built under its read lock.
    TRef<IPersistentObject> ConnectionToJSON(int32_t iIndex);

private:
    TRef<IBassStreamingEncoder> m_encoder;
    TRef<IUpdateObject> m_encoderLock; // the encoder's own lock
};

} // namespace kestrova
