#include "core/files/url_download.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/net/curl_transfer.h"
#include "core/translate.h"

#include <cerrno>
#include <strings.h>
#include <unistd.h>

namespace kestrova {

namespace {

bool WriteAll(int fd, const char* data, size_t size) {
    size_t written = 0;
    while (written < size) {
        ssize_t done = ::write(fd, data + written, size - written);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        written += static_cast<size_t>(done);
    }
    return true;
}

} // namespace

void DownloadLocation(const std::string& iLocation, int fd, const TDownloadOptions& iOptions) {
    TCurlTransferOptions options;
    options.protocols = "http,https,ftp";
    options.timeoutMs = iOptions.timeoutMs;
    TCurlTransferResult result = RunCurlTransfer(
        iLocation, options, [fd](const char* data, size_t size) { return WriteAll(fd, data, size); });
    if (!result.parsed) {
        if (iLocation.size() >= 4 && strncasecmp(iLocation.c_str(), "ftp:", 4) == 0)
            throw Exception("FTP error");
        throw Exception(Format("HTTP %d: %s", 0, result.errorText));
    }
    if (result.scheme == "ftp") {
        if (!result.transferred) throw Exception("FTP error");
        return;
    }
    if (result.scheme != "http" && result.scheme != "https")
        throw Exception(Format(_("Invalid protocol: %s"), result.scheme));
    if (result.transferred && result.statusCode == 200) return;
    std::string text = result.transferred ? result.statusText : result.errorText;
    throw Exception(Format("HTTP %d: %s", static_cast<int>(result.statusCode), text));
}

} // namespace kestrova
