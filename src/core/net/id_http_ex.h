#pragma once
// TIdHTTPEx: the HTTP client every outgoing request of the program uses. One time-out, the
// setting [Options] "HTTPTimeout" of the main category (10000 ms, also without an instance),
// limits the connection and every wait for the next byte; a slow answer that keeps coming is
// not cut. Authentication asked for by the server is answered inside the same request with the
// user information of the URL. https is verified against the system's authorities.

#include "core/contracts/instance_data.h"
#include "core/contracts/strings.h"

#include <cstdint>
#include <string>

namespace kestrova {

class TIdHTTPEx {
public:
    static constexpr int32_t kDefaultTimeout = 10000;

    // iInstance may be none.
    explicit TIdHTTPEx(const TRef<IInstanceData>& iInstance);

    // Each answers the body. A status other than 2xx raises Exception "HTTP %d: %s" (status
    // code, reason text); a network failure raises libcurl's error text.
    std::string Get(const std::string& iURL);
    // One field per name=value line, sent form-encoded.
    std::string PostForm(const std::string& iURL, const TRef<IStrings>& iFields);
    std::string Request(const std::string& iMethod, const std::string& iURL, const std::string& iBody,
                        const std::string& iContentType);

    int32_t GetTimeout() const { return m_timeout; }
    // Trusts the authorities in this file instead of the system's (a private certificate authority).
    void SetCAFile(const std::string& iValue) { m_caFile = iValue; }

private:
    int32_t m_timeout = kDefaultTimeout;
    std::string m_caFile;
};

// name=value lines as an application/x-www-form-urlencoded body ("b=x y" gives "b=x+y").
std::string FormEncode(const TRef<IStrings>& iFields);

} // namespace kestrova
