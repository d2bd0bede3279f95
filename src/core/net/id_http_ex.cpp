/*
 * Turns name=value lines into a form body and runs HTTP requests through RunCurlTransfer. Get and
 * PostForm only choose arguments; Request does the work for both: it fills the transfer options,
 * gathers the answer in memory and turns failures into an Exception. The time-out is read once in
 * the constructor, while the authority file can be set later and applies from the next request on.
 */
#include "core/net/id_http_ex.h"

#include "core/contracts/configuration.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/net/curl_transfer.h"
#include "core/version.h"

#include <cctype>

namespace kestrova {

namespace {

// Form encoding keeps letters, digits and "*-._", writes a blank as "+" and every other byte
// as %XX.
std::string FormEncodeText(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // The unsigned char in the loop keeps bytes above 127 within the range isalnum accepts and
        // makes the shifts below yield indexes 0 to 15: "=" is 0x3D and becomes "%3D".
        if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace

std::string FormEncode(const TRef<IStrings>& iFields) {
    std::string body;
    if (!iFields) return body;
    for (int32_t i = 0; i < iFields->GetCount(); ++i) {
        std::string line = iFields->GetItem(i);
        // Only the first "=" separates name and value; later ones belong to the value, so "a=b=c"
        // gives "a=b%3Dc". A line without "=" is sent as a bare name.
        size_t equals = line.find('=');
        if (!body.empty()) body += '&';
        if (equals == std::string::npos) {
            body += FormEncodeText(line);
        } else {
            body += FormEncodeText(line.substr(0, equals)) + '=' + FormEncodeText(line.substr(equals + 1));
        }
    }
    return body;
}

TIdHTTPEx::TIdHTTPEx(const TRef<IInstanceData>& iInstance) {
    // Without an instance or a configuration the member initialiser's default stays in force.
    if (!iInstance) return;
    if (TRef<IConfiguration> config = iInstance->GetConfig())
        m_timeout = config->ReadInteger(ccMain, "Options", "HTTPTimeout", kDefaultTimeout);
}

std::string TIdHTTPEx::Get(const std::string& iURL) { return Request("GET", iURL, {}, {}); }

std::string TIdHTTPEx::PostForm(const std::string& iURL, const TRef<IStrings>& iFields) {
    return Request("POST", iURL, FormEncode(iFields), "application/x-www-form-urlencoded");
}

std::string TIdHTTPEx::Request(const std::string& iMethod, const std::string& iURL, const std::string& iBody,
                               const std::string& iContentType) {
    TCurlTransferOptions options;
    options.timeoutMs = m_timeout;
    options.userAgent = "Kestrova/" + GetFileVersionText(false, true);
    options.anyAuth = true;
    options.caFile = m_caFile;
    options.contentType = iContentType;
    // The options hold a pointer to the caller's string, so iBody has to live until the transfer
    // returns. A body passed with GET or HEAD is ignored.
    if (iMethod != "GET" && iMethod != "HEAD") options.body = &iBody;
    if (iMethod != "GET" && iMethod != "POST") options.method = iMethod;

    std::string body;
    TCurlTransferResult result = RunCurlTransfer(iURL, options, [&body](const char* data, size_t size) {
        body.append(data, size);
        return true;
    });
    // The order matters: an untransferred request with an empty error text means an unsupported
    // scheme, and must be told apart before the general case raises that text.
    if (!result.parsed) throw Exception(result.errorText);
    if (!result.transferred && result.errorText.empty())
        throw Exception(Format("Protocol \"%s\" not supported", result.scheme));
    if (!result.transferred) throw Exception(result.errorText);
    // The body collected so far is dropped here; callers see only the code and reason.
    if (result.statusCode < 200 || result.statusCode > 299)
        throw Exception(Format("HTTP %d: %s", static_cast<int>(result.statusCode), result.statusText));
    return body;
}

} // namespace kestrova
