// One HTTP or HTTPS GET of a URL into a local file.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/internet.h"
#include "platform/text.h"

namespace halvex {

// Results of CHttpDownload::Download.
inline constexpr int32_t kDownloadOk = 0;           // the body was saved completely
inline constexpr int32_t kDownloadNetworkError = 1; // a network step failed, or the server refused
inline constexpr int32_t kDownloadFileError = 3;    // the local file cannot be created or written
inline constexpr int32_t kDownloadBadUrl = 6;       // the URL cannot be split into its parts

inline constexpr std::size_t kDownloadBlockSize = 16384;

// Capacities of the URL parts, terminator included.
inline constexpr std::size_t kUrlSchemeCapacity = 100;
inline constexpr std::size_t kUrlHostCapacity = 200;
inline constexpr std::size_t kUrlPortCapacity = 100;
inline constexpr std::size_t kUrlPathCapacity = 500;

// A URL split by "%[^:]://%[^:]: %[^/]/%s", and when that reads two parts, again by
// "%[^:]://%[^/]/%s". `count` is the number of parts the deciding split read (scanf's
// result, -1 for an empty URL); 0 when a part does not fit its capacity.
struct UrlParts {
    int count = 0;
    WString scheme;
    WString host;
    WString port;
    WString path;  // the request object: the path without its leading "/"
};

UrlParts SplitUrl(WStringView url);

// The bounds of one download: the longest body (0: any) and the time the whole transfer
// may take (0: no limit beyond the low-speed limit).
struct DownloadLimits {
    std::uint64_t maxBytes = 0;
    std::chrono::milliseconds deadline{0};
};

// Every transfer has this long, plus the time its bytes take at the minimum rate.
inline constexpr std::chrono::seconds kTransferBaseTime{120};
inline constexpr std::uint64_t kTransferMinimumRate = 1024;  // bytes per second

// The limits of a transfer that may bring up to `maxBytes`: that many bytes, within the
// base time plus the time they take at the minimum rate.
DownloadLimits LimitsForSize(std::uint64_t maxBytes);

class CHttpDownload {
public:
    CHttpDownload() = default;
    virtual ~CHttpDownload();
    CHttpDownload(const CHttpDownload&) = delete;
    CHttpDownload& operator=(const CHttpDownload&) = delete;

    // GET `url` into `localPath` (a Windows path), which is replaced once the whole body
    // has arrived; the folders from `root` down to it are opened without following a
    // link (see FileBeneath; an empty root is the local file's own folder, taken as it
    // is). Returns one of the kDownload results; a body past `limits.maxBytes` or a
    // transfer past `limits.deadline` is kDownloadNetworkError. A failed download leaves
    // `localPath` as it was and nothing of its own.
    int32_t Download(WStringView url, WStringView localPath, const DownloadLimits& limits = {},
                     WStringView root = {});

    // Closes the internet, connection and request handles that are open.
    void CloseAll();

private:
    std::unique_ptr<InternetSession> internet_;
    std::unique_ptr<InternetConnection> connection_;
    std::unique_ptr<InternetRequest> request_;
};

}  // namespace halvex
