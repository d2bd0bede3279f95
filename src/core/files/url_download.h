#pragma once
// Downloads of "http", "https" and "ftp" locations into a file, through the program's one
// libcurl wrapper (core/net/curl_transfer.h). Only these three protocols are enabled,
// certificates are verified, redirects are not followed, and no transfer hangs for ever. User
// and password travel in the location and never appear in an error text.

#include <cstdint>
#include <string>

namespace kestrova {

struct TDownloadOptions {
    int32_t timeoutMs = 10000; // connect time-out, and the longest time without progress
    int64_t maxSize = 0;       // the most bytes taken; 0: no bound
    // Below lowSpeedLimit bytes per second for lowSpeedTimeSec seconds the download ends; 0: no bound.
    int32_t lowSpeedLimit = 0;
    int32_t lowSpeedTimeSec = 0;
};

// Writes the body to fd. Raises Exception "HTTP %d: %s" (status code, status text; 0 and the
// client's error when no status came), "FTP error", or "Invalid protocol: %s"; a download past
// one of the bounds raises a message naming the location without its user and password.
void DownloadLocation(const std::string& iLocation, int fd, const TDownloadOptions& iOptions);

} // namespace kestrova
