#pragma once
// IRESTPlugin: a class that answers requests of the built-in REST server, and the two records
// a request and its answer travel in. Plug-in classes are registered in the factory under
// IRESTPlugin::IID; the server offers a plug-in when its ID is enabled, and the first plug-in
// that sets Handled answers.

#include "core/contracts/strings.h"
#include "core/interface.h"

#include <cstdint>
#include <string>

namespace kestrova {

// The answer format a request asks for.
enum TRESTFormat : uint8_t { rfXML, rfJSON, rfDefault };

struct TRESTRequest {
    std::string Document;  // the requested path as sent
    std::string Resource;  // Document without its extension
    TRef<IStrings> Params; // name=value request parameters (query or form body)
    TRESTFormat Format = rfDefault;
};

struct TRESTResponse {
    int32_t ResponseCode = 200;
    std::string ContentType;
    std::string Content;
    std::string AttachmentFile; // when set, this file goes out as an attachment instead of Content
    bool Handled = false;
};

class IRESTPlugin : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{2A51B6E0-6FBB-44C4-B749-B1F4A7A0059A}");
    virtual std::string GetID() = 0;
    // Server connection threads. A plug-in that does not know the request leaves oResponse alone.
    virtual void HandleGet(const TRESTRequest& iRequest, TRESTResponse& oResponse) = 0;
    virtual void HandlePost(const TRESTRequest& iRequest, TRESTResponse& oResponse) = 0;
};

} // namespace kestrova
