/*
 * Runs one blocking libcurl transfer and reports its outcome as a result structure. The location
 * is first split into a bare URL and its credentials, and the scheme is checked before a handle is
 * made. During curl_easy_perform the callbacks pass the body to the sink, pick up the status text
 * and watch for silence, sharing a TTransfer on the caller's stack. Afterwards the libcurl code
 * and the flags left by the callbacks are turned into the result's fields.
 */
#include "core/net/curl_transfer.h"

#include "core/format.h"
#include "core/translate.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>
#include <sstream>

namespace kestrova {

namespace {

using TSteadyClock = std::chrono::steady_clock;

// These deleters let unique_ptr release the libcurl handles on each return path.
struct TCurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TCurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct TSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void InitCurlOnce() {
    static std::once_flag once;
    // Several threads may start their first transfer together; call_once makes the others wait
    // until the global set-up is complete.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A part of a parsed location, empty when absent.
std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return {};
    std::string value(text);
    // libcurl allocates the text and leaves it to the caller, so it is copied first and then given
    // back with curl_free.
    curl_free(text);
    return value;
}

// The location split into its scheme, the URL without user information, user and password.
struct TLocation {
    std::string scheme;
    std::string url;
    std::string user;
    std::string password;
};

bool SplitLocation(const std::string& location, TLocation& oLocation, std::string& oError) {
    std::unique_ptr<CURLU, TCurlUrlDeleter> url(curl_url());
    // The flag lets schemes unknown to libcurl parse, so that they are turned down later by
    // SchemeAccepted and not reported as a bad URL.
    CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (code != CURLUE_OK) {
        oError = curl_url_strerror(code);
        return false;
    }
    oLocation.scheme = UrlPart(url.get(), CURLUPART_SCHEME);
    std::transform(oLocation.scheme.begin(), oLocation.scheme.end(), oLocation.scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    oLocation.user = UrlPart(url.get(), CURLUPART_USER, CURLU_URLDECODE);
    oLocation.password = UrlPart(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
    // These parts are cleared after they were read and before the URL is put together, which keeps
    // them out of result.url and the messages made from it.
    curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_OPTIONS, nullptr, 0);
    if (oLocation.scheme == "ftp" && UrlPart(url.get(), CURLUPART_PORT).empty())
        curl_url_set(url.get(), CURLUPART_PORT, "21", 0);
    oLocation.url = UrlPart(url.get(), CURLUPART_URL);
    return true;
}

// Compares whole entries exactly, without trimming or case folding: in "http, https" the second
// entry is " https" and matches nothing. An empty list accepts no scheme.
bool SchemeAccepted(const std::string& scheme, const std::string& protocols) {
    std::istringstream list(protocols);
    std::string entry;
    while (std::getline(list, entry, ','))
        if (entry == scheme) return true;
    return false;
}

// State the callbacks share during one transfer.
struct TTransfer {
    const TCurlBodySink* sink = nullptr;
    TCurlTransferResult* result = nullptr;
    std::chrono::milliseconds stallLimit{0};
    // Starts at creation, so the time spent connecting counts as time without a byte.
    TSteadyClock::time_point lastByte = TSteadyClock::now();
    curl_off_t lastUploaded = 0;
    bool stalled = false;
    int64_t maxSize = 0;
    int64_t received = 0;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<TTransfer*>(user);
    transfer->lastByte = TSteadyClock::now();
    size_t total = size * count;
    transfer->received += static_cast<int64_t>(total);
    // Checked before the sink sees the piece: with maxSize 100 and 90 bytes received, a piece of
    // 20 makes 110 and is dropped whole, while a piece of 10 still passes.
    if (transfer->maxSize > 0 && transfer->received > transfer->maxSize) {
        transfer->result->tooLarge = true;
        return 0;
    }
    return (*transfer->sink)(data, total) ? total : 0; // 0 stops the client with a write error
}

// Keeps the text of the last status line ("HTTP/1.0 404 File not found" gives "File not found").
size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<TTransfer*>(user);
    transfer->lastByte = TSteadyClock::now();
    std::string line(data, size * count);
    // Each new status line overwrites the last, so after an authentication round the text of the
    // final response remains.
    if (line.rfind("HTTP/", 0) == 0) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        size_t codeStart = line.find(' ');
        // The text begins after the second space: in "HTTP/1.1 200 OK" the spaces are at 8 and 12,
        // which leaves "OK". Without a second space the text is empty.
        size_t textStart = codeStart == std::string::npos ? std::string::npos : line.find(' ', codeStart + 1);
        transfer->result->statusText = textStart == std::string::npos ? std::string() : line.substr(textStart + 1);
    }
    // Any other count would make libcurl break off the transfer.
    return size * count;
}

// Ends a transfer that has gone without a byte for longer than the limit; sent bytes count too,
// so a long upload is not cut either.
int WatchProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto* transfer = static_cast<TTransfer*>(user);
    auto now = TSteadyClock::now();
    // Only the upload counter is compared, because received bytes already refresh lastByte in
    // WriteBody and ReadHeader.
    if (uploaded != transfer->lastUploaded) {
        transfer->lastUploaded = uploaded;
        transfer->lastByte = now;
    }
    // With a limit of 10000 ms and the last byte at 3 s, the transfer goes on until the first call
    // at or after 13 s. A non-zero answer makes libcurl abort.
    if (now - transfer->lastByte < transfer->stallLimit) return 0;
    transfer->stalled = true;
    return 1;
}

} // namespace

TCurlTransferResult RunCurlTransfer(const std::string& iLocation, const TCurlTransferOptions& iOptions,
                                    const TCurlBodySink& iSink) {
    InitCurlOnce();
    TCurlTransferResult result;
    TLocation location;
    if (!SplitLocation(iLocation, location, result.errorText)) return result;
    result.parsed = true;
    result.scheme = location.scheme;
    result.url = location.url;
    // Leaves with parsed true and no error text, by which the caller can recognise a refused
    // scheme.
    if (!SchemeAccepted(location.scheme, iOptions.protocols)) return result;

    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    if (!curl) {
        result.errorText = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
        return result;
    }
    TTransfer transfer;
    transfer.sink = &iSink;
    transfer.result = &result;
    transfer.maxSize = iOptions.maxSize;
    // At least 1, since libcurl reads a connect time-out of 0 as its own default, and a stall
    // limit of 0 would end the transfer at the first progress call.
    long timeoutMs = std::max<int32_t>(iOptions.timeoutMs, 1);
    transfer.stallLimit = std::chrono::milliseconds(timeoutMs);
    // Starts zeroed, so that an empty first character later shows that libcurl wrote no text of
    // its own.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::unique_ptr<curl_slist, TSlistDeleter> headers;

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, location.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, iOptions.protocols.c_str());
    // A redirect therefore comes back as an ordinary result with its 3xx status code.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for time-outs, which does not go together with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!iOptions.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, iOptions.caFile.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // libcurl calls WatchProgress only when progress reporting is switched on, so the stall check
    // depends on this line.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, WatchProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, ReadHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    if (iOptions.maxSize > 0)
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(iOptions.maxSize));
    // Both values must be positive; one alone sets no bound.
    bool lowSpeedBound = iOptions.lowSpeedLimit > 0 && iOptions.lowSpeedTimeSec > 0;
    if (lowSpeedBound) {
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(iOptions.lowSpeedLimit));
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(iOptions.lowSpeedTimeSec));
    }
    if (!iOptions.userAgent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, iOptions.userAgent.c_str());
    if (!location.user.empty()) curl_easy_setopt(c, CURLOPT_USERNAME, location.user.c_str());
    if (!location.password.empty()) curl_easy_setopt(c, CURLOPT_PASSWORD, location.password.c_str());
    if (iOptions.anyAuth) curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
    if (iOptions.body) {
        // The explicit size lets the body contain zero bytes. libcurl does not copy the data, so
        // the caller's string must stay unchanged until the transfer ends.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(iOptions.body->size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, iOptions.body->data());
    }
    // HEAD needs NOBODY, because a custom request only changes the word sent and libcurl would
    // still expect a body. For other methods the word replaces GET or POST, and a given body is
    // still sent.
    if (iOptions.method == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    else if (!iOptions.method.empty()) curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, iOptions.method.c_str());
    if (!iOptions.contentType.empty()) {
        // The list is not copied by libcurl either; headers keeps it alive through the transfer.
        headers.reset(curl_slist_append(nullptr, ("Content-Type: " + iOptions.contentType).c_str()));
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    }

    CURLcode code = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.statusCode);
    // An HTTP error such as 404 still counts as transferred; the caller has to look at statusCode.
    result.transferred = code == CURLE_OK;
    // Set here when the announced length was over the limit; WriteBody sets it when the received
    // bytes were.
    if (code == CURLE_FILESIZE_EXCEEDED) result.tooLarge = true;
    if (code == CURLE_OPERATION_TIMEDOUT && lowSpeedBound && !transfer.stalled) {
        // No overall time limit is set, so once connected the only time-out left is the
        // low-speed bound; before that it was the connect time-out.
        curl_off_t connectTime = 0;
        curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connectTime);
        result.tooSlow = connectTime > 0;
    }
    if (!result.transferred) {
        // Asked first, because libcurl itself would merely report an abort by a callback.
        // Otherwise the detailed text in the buffer goes before the general one for the code.
        if (transfer.stalled)
            result.errorText = Format(_("Operation timed out after %d milliseconds without data"), static_cast<int>(timeoutMs));
        else
            result.errorText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    }
    return result;
}

} // namespace kestrova
