#include "engine/http_download.h"

#include <cstdio>
#include <vector>

#include "platform/file_beneath.h"

namespace halvex {
namespace {

// The local file is written in pieces of this size: a few large writes instead of one or
// more per block read.
constexpr std::size_t kFileBufferSize = 1 << 18;

// The folder part of a Windows path: everything before its last separator.
WStringView FolderOf(WStringView path) {
    const std::size_t separator = path.find_last_of(u"\\/");
    return separator == WStringView::npos ? WStringView() : path.substr(0, separator);
}

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The scanf rules for the directives the URL patterns use: "%[^X]" reads a non-empty run
// of characters other than X, "%s" skips white space and reads a non-empty run up to the
// next white space, a blank skips any white space (none included), any other character
// must match. Returns the number of parts read, or -1 when the input ended before the
// first one.
int Scan(WStringView input, std::string_view pattern, std::initializer_list<WString*> outs) {
    std::size_t at = 0;
    int assigned = 0;
    auto out = outs.begin();
    auto ended = [&] { return assigned == 0 ? -1 : assigned; };
    for (std::size_t p = 0; p < pattern.size();) {
        const char c = pattern[p];
        if (c == ' ') {
            while (at < input.size() && IsBlank(input[at])) ++at;
            ++p;
            continue;
        }
        if (c == '%') {
            const bool bracket = pattern[p + 1] == '[';
            const char16_t stop = bracket ? static_cast<char16_t>(pattern[p + 3]) : 0;
            p += bracket ? 5 : 2;  // "%[^X]" or "%s"
            if (!bracket)
                while (at < input.size() && IsBlank(input[at])) ++at;
            if (at >= input.size()) return ended();
            const std::size_t start = at;
            while (at < input.size() && (bracket ? input[at] != stop : !IsBlank(input[at]))) ++at;
            if (at == start) return assigned;
            (*out++)->assign(input.substr(start, at - start));
            ++assigned;
            continue;
        }
        if (at >= input.size()) return ended();
        if (input[at] != static_cast<char16_t>(c)) return assigned;
        ++at;
        ++p;
    }
    return assigned;
}

}  // namespace

DownloadLimits LimitsForSize(std::uint64_t maxBytes) {
    const auto transfer = std::chrono::seconds(maxBytes / kTransferMinimumRate);
    return {maxBytes, std::chrono::duration_cast<std::chrono::milliseconds>(kTransferBaseTime + transfer)};
}

UrlParts SplitUrl(WStringView url) {
    UrlParts parts;
    parts.count = Scan(url, "%[^:]://%[^:]: %[^/]/%s", {&parts.scheme, &parts.host, &parts.port, &parts.path});
    if (parts.count == 2) {
        parts.host.clear();
        parts.count = Scan(url, "%[^:]://%[^/]/%s", {&parts.scheme, &parts.host, &parts.path});
    }
    if (parts.scheme.size() >= kUrlSchemeCapacity || parts.host.size() >= kUrlHostCapacity ||
        parts.port.size() >= kUrlPortCapacity || parts.path.size() >= kUrlPathCapacity)
        parts.count = 0;
    return parts;
}

CHttpDownload::~CHttpDownload() { CloseAll(); }

void CHttpDownload::CloseAll() {
    internet_.reset();
    connection_.reset();
    request_.reset();
}

int32_t CHttpDownload::Download(WStringView url, WStringView localPath, const DownloadLimits& limits,
                                WStringView root) {
    UrlParts parts = SplitUrl(url);
    if (parts.count != 3 && parts.count != 4) {
        CloseAll();
        return kDownloadBadUrl;
    }
    // Without a port in the URL the scheme's own is used.
    const bool secure = parts.scheme.compare(0, 5, u"https") == 0;
    if (parts.count == 3) parts.port = secure ? u"443" : u"80";
    const int port = DecimalValue(parts.port);

    internet_ = std::make_unique<InternetSession>(u"MyAgent");
    connection_ = std::make_unique<InternetConnection>(*internet_, parts.host, port);
    request_ = InternetRequest::Open(*connection_, parts.path, secure, {limits.maxBytes, limits.deadline});
    if (!request_) {
        CloseAll();
        return kDownloadNetworkError;
    }
    // Send the request; a refusal of the server (status outside 200-299) fails here,
    // before the local file is touched.
    if (!request_->Send()) {
        CloseAll();
        return kDownloadNetworkError;
    }
    // The body is written under a name of its own beside the local file and takes the
    // file's name only when complete, through folders below `root` opened without
    // following a link: a link planted at the file or on the way leads nothing elsewhere.
    FileBeneath file;
    if (!file.Create(root.empty() ? FolderOf(localPath) : root, localPath)) {
        CloseAll();
        return kDownloadFileError;
    }
    std::vector<char> buffered;
    buffered.reserve(kFileBufferSize);
    const auto flush = [&] {
        const bool written = file.Write(buffered.data(), buffered.size());
        buffered.clear();
        return written;
    };
    // Stream the body in blocks. A failed transfer leaves no partial file behind.
    std::vector<char> block(kDownloadBlockSize);
    for (;;) {
        std::size_t read = 0;
        if (!request_->Read(block.data(), block.size(), read)) {
            CloseAll();
            return kDownloadNetworkError;
        }
        if (read == 0) break;
        if (buffered.size() + read > kFileBufferSize && !flush()) {
            CloseAll();
            return kDownloadFileError;
        }
        buffered.insert(buffered.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(read));
    }
    CloseAll();
    return flush() && file.Commit() ? kDownloadOk : kDownloadFileError;
}

}  // namespace halvex
