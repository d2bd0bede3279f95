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
};

// Writes the body to fd. Raises Exception "HTTP %d: %s" (status code, status text; 0 and the
// client's error when no status came), "FTP error", or "Invalid protocol: %s".
void DownloadLocation(const std::string& iLocation, int fd, const TDownloadOptions& iOptions);

} // namespace kestrova
