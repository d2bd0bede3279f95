/*
 * Runs one transfer into a file descriptor and turns its outcome into a plain return or an
 * exception. The checks go from the bounds, through a location that was not parsed, to the scheme
 * and status, and the first that applies decides.
 */
#include "core/files/url_download.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/net/curl_transfer.h"
#include "core/translate.h"

#include <cerrno>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace kestrova {

namespace {

bool WriteAll(int fd, const char* data, size_t size) {
    size_t written = 0;
    while (written < size) {
        // write may take only part: if 10000 of 16384 bytes go, the next pass offers 6384. A
        // result of 0 counts as failure, so the loop cannot spin.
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
    options.maxSize = iOptions.maxSize;
    options.lowSpeedLimit = iOptions.lowSpeedLimit;
    options.lowSpeedTimeSec = iOptions.lowSpeedTimeSec;
    TCurlTransferResult result = RunCurlTransfer(
        iLocation, options, [fd](const char* data, size_t size) { return WriteAll(fd, data, size); });
    if (result.tooLarge)
        throw Exception(Format(_("The download of %s is larger than %s bytes"), result.url,
                               std::to_string(iOptions.maxSize)));
    if (result.tooSlow)
        throw Exception(Format(_("The download of %s was slower than %d bytes per second for %d seconds"),
                               result.url, iOptions.lowSpeedLimit, iOptions.lowSpeedTimeSec));
    // result.scheme is not consulted on this path; the prefix of the location, in upper or lower
    // case, tells FTP apart.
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
    // Only 200 succeeds: 204 or 302 raises, and so does a 200 whose transfer broke off, then with
    // errorText instead of the status text.
    if (result.transferred && result.statusCode == 200) return;
    std::string text = result.transferred ? result.statusText : result.errorText;
    throw Exception(Format("HTTP %d: %s", static_cast<int>(result.statusCode), text));
}

} // namespace kestrova
