#include "core/files/url_download.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <mutex>
#include <strings.h>
#include <unistd.h>

namespace kestrova {

namespace {

struct TCurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TCurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// A part of a parsed location, empty when absent.
std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return {};
    std::string value(text);
    curl_free(text);
    return value;
}

// The location split into its protocol, the URL without user information, user and password.
struct TLocation {
    std::string protocol;
    std::string url;
    std::string user;
    std::string password;
};

bool SplitLocation(const std::string& location, TLocation& oLocation, std::string& oError) {
    std::unique_ptr<CURLU, TCurlUrlDeleter> url(curl_url());
    CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (code != CURLUE_OK) {
        oError = curl_url_strerror(code);
        return false;
    }
    oLocation.protocol = UrlPart(url.get(), CURLUPART_SCHEME);
    std::transform(oLocation.protocol.begin(), oLocation.protocol.end(), oLocation.protocol.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    oLocation.user = UrlPart(url.get(), CURLUPART_USER, CURLU_URLDECODE);
    oLocation.password = UrlPart(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
    curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_OPTIONS, nullptr, 0);
    if (oLocation.protocol == "ftp" && UrlPart(url.get(), CURLUPART_PORT).empty())
        curl_url_set(url.get(), CURLUPART_PORT, "21", 0);
    oLocation.url = UrlPart(url.get(), CURLUPART_URL);
    return true;
}

struct TTransfer {
    int fd = -1;
    long statusCode = 0;
    std::string statusText;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<TTransfer*>(user);
    size_t total = size * count, written = 0;
    while (written < total) {
        ssize_t done = ::write(transfer->fd, data + written, total - written);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return 0; // the client stops with a write error
        written += static_cast<size_t>(done);
    }
    return total;
}

// Keeps the text of the last status line ("HTTP/1.0 404 File not found" gives "File not found").
size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<TTransfer*>(user);
    std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        size_t codeStart = line.find(' ');
        size_t textStart = codeStart == std::string::npos ? std::string::npos : line.find(' ', codeStart + 1);
        transfer->statusText = textStart == std::string::npos ? std::string() : line.substr(textStart + 1);
    }
    return size * count;
}

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

void DownloadLocation(const std::string& iLocation, int fd, const TDownloadOptions& iOptions) {
    InitCurlOnce();
    TLocation location;
    std::string parseError;
    bool parsed = SplitLocation(iLocation, location, parseError);
    bool isFTP = parsed && location.protocol == "ftp";
    if (parsed && !isFTP && location.protocol != "http" && location.protocol != "https")
        throw Exception(Format(_("Invalid protocol: %s"), location.protocol));
    if (!parsed) {
        if (iLocation.size() >= 4 && strncasecmp(iLocation.c_str(), "ftp:", 4) == 0)
            throw Exception("FTP error");
        throw Exception(Format("HTTP %d: %s", 0, parseError));
    }

    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    if (!curl) throw Exception(isFTP ? std::string("FTP error") : Format("HTTP %d: %s", 0, "out of memory"));
    TTransfer transfer;
    transfer.fd = fd;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    long timeoutMs = std::max<int32_t>(iOptions.timeoutMs, 1);
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, location.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, (timeoutMs + 999) / 1000));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, ReadHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    if (!location.user.empty()) curl_easy_setopt(c, CURLOPT_USERNAME, location.user.c_str());
    if (!location.password.empty()) curl_easy_setopt(c, CURLOPT_PASSWORD, location.password.c_str());

    CURLcode result = curl_easy_perform(c);
    if (isFTP) {
        if (result != CURLE_OK) throw Exception("FTP error");
        return;
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &transfer.statusCode);
    if (result == CURLE_OK && transfer.statusCode == 200) return;
    std::string text = transfer.statusText;
    if (result != CURLE_OK) text = errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
    throw Exception(Format("HTTP %d: %s", static_cast<int>(transfer.statusCode), text));
}

} // namespace kestrova
