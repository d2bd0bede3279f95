#pragma once
// The one libcurl wrapper of the program: every outgoing transfer (file manager downloads, the
// HTTP client) goes through RunCurlTransfer. Certificates are verified, redirects are not
// followed, and a transfer ends when HTTPTimeout passes without a byte, while a slow transfer
// that keeps delivering runs as long as it takes. User and password travel in the location;
// they are handed to libcurl apart from the URL and never appear in an error text.

#include <cstdint>
#include <functional>
#include <string>

namespace kestrova {

struct TCurlTransferOptions {
    // Accepted schemes, libcurl's comma-separated form ("http,https").
    std::string protocols = "http,https";
    int32_t timeoutMs = 10000; // connect time-out, and the longest time without a byte
    std::string method;        // empty: GET, or POST when a body is given; "HEAD" asks for no body
    const std::string* body = nullptr;
    std::string contentType; // of the body
    std::string userAgent;
    // Answers any authentication challenge inside the same request (else Basic is sent).
    bool anyAuth = false;
    // A file of extra certificate authorities to trust instead of the system's; empty: the system's.
    std::string caFile;
    // The most body bytes taken, checked against the announced length and again while
    // receiving (a body without a length can be endless); 0: no bound.
    int64_t maxSize = 0;
    // A transfer slower than lowSpeedLimit bytes per second for lowSpeedTimeSec seconds ends
    // (a server that trickles a byte now and then never trips the time-out above); 0: no bound.
    int32_t lowSpeedLimit = 0;
    int32_t lowSpeedTimeSec = 0;
};

// What came back. statusCode is 0 when no status line arrived.
struct TCurlTransferResult {
    bool parsed = false;      // the location is a URL
    bool transferred = false; // libcurl finished without an error of its own
    long statusCode = 0;
    std::string statusText; // the text of the last status line ("File not found")
    std::string errorText;  // libcurl's error text when transferred is false
    std::string scheme;     // the location's scheme in lower case
    std::string url;        // the location without user and password, fit for messages
    bool tooLarge = false;  // the body went past maxSize
    bool tooSlow = false;   // the transfer stayed below the low-speed bound
};

// Receives each piece of the body; false stops the transfer with a write error.
using TCurlBodySink = std::function<bool(const char* data, size_t size)>;

// Raises nothing for transfer faults: the caller turns the result into its own message. A
// location libcurl cannot parse gives parsed false with the parser's text; a scheme outside
// the accepted protocols is not fetched (parsed true, transferred false, errorText empty).
TCurlTransferResult RunCurlTransfer(const std::string& iLocation, const TCurlTransferOptions& iOptions,
                                    const TCurlBodySink& iSink);

} // namespace kestrova
