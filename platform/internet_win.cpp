#include "platform/internet.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <string>

#include "platform/system_dll_win.h"
#include "platform/win_text.h"

namespace halvex {
namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION |
                                INTERNET_FLAG_NO_COOKIES |
                                // Redirects are followed here, so that their number and
                                // their schemes have the same bounds as everywhere else.
                                INTERNET_FLAG_NO_AUTO_REDIRECT;

// The longest address a redirect may name.
constexpr DWORD kMaxUrlUnits = 4096;

// A host name WinINet can put into the request unchanged: no blank, control character
// or URL delimiter, so it can never add a header or change the address.
bool PlainHostName(WStringView host) {
    if (host.empty()) return false;
    for (char16_t c : host) {
        const bool ascii = c < 0x80;
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                             c == u'.' || c == u'-' || c == u'_';
        if (ascii && !allowed) return false;
        if (c >= 0x80 && c <= 0x9f) return false;
    }
    return true;
}

// The request path as the Linux client sends it: UTF-8. WinINet would turn a wide path into
// the ANSI code page ("??" for a Chinese name), so every byte beyond ASCII, and any blank
// or control character, goes percent-encoded; the rest is kept as the caller wrote it.
std::wstring RequestPath(WStringView object) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::wstring path;
    for (const unsigned char byte : Utf16ToUtf8(object)) {
        if (byte > 0x20 && byte < 0x7f) {
            path += static_cast<wchar_t>(byte);
        } else {
            path += L'%';
            path += static_cast<wchar_t>(kHex[byte >> 4]);
            path += static_cast<wchar_t>(kHex[byte & 0xf]);
        }
    }
    return path;
}

bool SetNumber(HINTERNET handle, DWORD option, DWORD value) {
    return InternetSetOptionW(handle, option, &value, sizeof value) != FALSE;
}

struct Target {
    bool secure = false;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring object;  // begins with "/"

    std::wstring Url() const {
        return std::wstring(secure ? L"https://" : L"http://") + host + L":" + std::to_wstring(port) + object;
    }
};

class WinInetRequest final : public InternetRequest {
public:
    ~WinInetRequest() override {
        CloseHop();
        if (session_ != nullptr) InternetCloseHandle(session_);
    }

    bool Init(const InternetConnection& connection, WStringView object, bool secure,
              const InternetRequestLimits& limits) {
        if (connection.port() < 1 || connection.port() > 65535) return false;
        const WString host = Utf8ToUtf16(connection.host());
        if (!PlainHostName(host)) return false;
        target_ = {secure, ToWide(host), static_cast<INTERNET_PORT>(connection.port()), L"/" + RequestPath(object)};
        originSecure_ = secure;
        limits_ = limits;
        const InternetBounds bounds = CurrentInternetBounds();
        connectTimeoutMs_ = bounds.connect.count();
        receiveTimeoutMs_ = bounds.receive.count();
        lowSpeedBytes_ = static_cast<std::uint64_t>(std::max<long long>(0, bounds.lowSpeedBytes));
        lowSpeedWindow_ = std::chrono::seconds(std::max<long long>(1, bounds.lowSpeedWindow.count()));
        const std::wstring agent = ToWide(Utf8ToUtf16(connection.userAgent()));
        session_ = InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr,
                                 INTERNET_FLAG_NO_CACHE_WRITE);
        return session_ != nullptr && OpenHop();
    }

    bool Send() override {
        if (sent_) return false;
        sent_ = true;
        start_ = Clock::now();
        for (int redirects = 0;; ++redirects) {
            ApplyTimeouts();
            if (!HttpSendRequestW(request_, nullptr, 0, nullptr, 0)) return Fail();
            const DWORD status = QueryNumber(HTTP_QUERY_STATUS_CODE);
            if (status >= 200 && status <= 299) break;
            if (!IsRedirect(status) || redirects == kInternetMaxRedirects || !FollowRedirect()) return Fail();
        }
        // A length the server announces beyond the bound is refused before any body;
        // what arrives is counted as well, since a server need not announce it.
        announced_ = QueryLength(announcedLength_);
        if (announced_ && limits_.maxBodyBytes > 0 && announcedLength_ > limits_.maxBodyBytes) return Fail();
        windowStart_ = Clock::now();
        ready_ = true;
        return true;
    }

    bool Read(void* buffer, std::size_t size, std::size_t& read) override {
        read = 0;
        if (!ready_ || failed_) return false;
        if (PastDeadline()) return Fail();
        // Waiting for what is available ends as soon as any data arrives, so the bounds
        // below are checked between small waits even when the read would fill slowly.
        // What one wait found is read before asking again: reading no more than that does
        // not wait, and each question costs as much as a read (under Wine, where every
        // socket call is a round trip to its server, a fifth of a download's time).
        ApplyTimeouts();
        if (available_ == 0 && !InternetQueryDataAvailable(request_, &available_, 0, 0)) return Fail();
        const DWORD capacity = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        const DWORD want = available_ > 0 ? std::min(available_, capacity) : capacity;
        DWORD got = 0;
        if (!InternetReadFile(request_, buffer, want, &got)) return Fail();
        available_ -= std::min(available_, got);
        if (got == 0) {
            // The end: a body shorter than announced was cut.
            if (announced_ && received_ < announcedLength_) return Fail();
            return true;
        }
        received_ += got;
        windowBytes_ += got;
        if (limits_.maxBodyBytes > 0 && received_ > limits_.maxBodyBytes) return Fail();
        if (PastDeadline() || TooSlow()) return Fail();
        read = got;
        return true;
    }

private:
    // Any 3xx answer but "not modified" names where to go, as the Linux client reads it.
    static bool IsRedirect(DWORD status) { return status >= 300 && status <= 399 && status != 304; }

    bool OpenHop() {
        connection_ = InternetConnectW(session_, target_.host.c_str(), target_.port, L"", L"",
                                       INTERNET_SERVICE_HTTP, 0, 0);
        if (connection_ == nullptr) return false;
        const DWORD flags = kRequestFlags | (target_.secure ? INTERNET_FLAG_SECURE : 0);
        request_ = HttpOpenRequestW(connection_, L"GET", target_.object.c_str(), L"HTTP/1.0", L"", nullptr,
                                    flags, 1);
        if (request_ == nullptr) return false;
        // One connection attempt, so the connect time-out is the whole bound.
        SetNumber(request_, INTERNET_OPTION_CONNECT_RETRIES, 1);
        if (target_.secure) {
            // The chain and the host name are checked; revocation is not, as with the
            // other platform's client (a private authority often publishes no list).
            DWORD security = 0;
            DWORD length = sizeof security;
            if (!InternetQueryOptionW(request_, INTERNET_OPTION_SECURITY_FLAGS, &security, &length)) return false;
            if (!SetNumber(request_, INTERNET_OPTION_SECURITY_FLAGS, security | SECURITY_FLAG_IGNORE_REVOCATION))
                return false;
        }
        return true;
    }

    void CloseHop() {
        if (request_ != nullptr) InternetCloseHandle(request_);
        if (connection_ != nullptr) InternetCloseHandle(connection_);
        request_ = nullptr;
        connection_ = nullptr;
        appliedConnectMs_ = -1;
        appliedReceiveMs_ = -1;
    }

    // The time-outs belong to the handles: WinINet ignores a process-wide one. Each wait
    // is bounded by what is left of the deadline as well.
    void ApplyTimeouts() {
        long long connect = connectTimeoutMs_;
        long long receive = receiveTimeoutMs_;
        if (limits_.deadline.count() > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start_ + limits_.deadline -
                                                                                    Clock::now());
            connect = std::min<long long>(connect, std::max<long long>(1, left.count()));
            receive = std::min<long long>(receive, std::max<long long>(1, left.count()));
        }
        if (connect == appliedConnectMs_ && receive == appliedReceiveMs_) return;  // unchanged since the last wait
        for (HINTERNET handle : {connection_, request_}) {
            SetNumber(handle, INTERNET_OPTION_CONNECT_TIMEOUT, static_cast<DWORD>(connect));
            SetNumber(handle, INTERNET_OPTION_SEND_TIMEOUT, static_cast<DWORD>(receive));
            SetNumber(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, static_cast<DWORD>(receive));
        }
        appliedConnectMs_ = connect;
        appliedReceiveMs_ = receive;
    }

    bool PastDeadline() const { return limits_.deadline.count() > 0 && Clock::now() - start_ >= limits_.deadline; }

    // Fewer bytes than the low-speed limit within one whole window.
    bool TooSlow() {
        const auto now = Clock::now();
        if (now - windowStart_ < lowSpeedWindow_) return false;
        if (windowBytes_ < lowSpeedBytes_) return true;
        windowStart_ = now;
        windowBytes_ = 0;
        return false;
    }

    DWORD QueryNumber(DWORD query) const {
        DWORD value = 0;
        DWORD length = sizeof value;
        if (!HttpQueryInfoW(request_, query | HTTP_QUERY_FLAG_NUMBER, &value, &length, nullptr)) return 0;
        return value;
    }

    // The announced body length, read as text since it may exceed 32 bits.
    bool QueryLength(std::uint64_t& value) const {
        wchar_t text[32];
        DWORD length = sizeof text;
        if (!HttpQueryInfoW(request_, HTTP_QUERY_CONTENT_LENGTH, text, &length, nullptr)) return false;
        value = 0;
        const std::size_t units = length / sizeof(wchar_t);
        if (units == 0) return false;
        for (std::size_t i = 0; i < units; ++i) {
            if (text[i] < L'0' || text[i] > L'9' || value > (UINT64_MAX - 9) / 10) return false;
            value = value * 10 + static_cast<std::uint64_t>(text[i] - L'0');
        }
        return true;
    }

    // Moves to the address the answer names: an absolute one or one relative to the
    // current address. A secure request continues over https only.
    bool FollowRedirect() {
        wchar_t location[kMaxUrlUnits];
        DWORD length = sizeof location;
        if (!HttpQueryInfoW(request_, HTTP_QUERY_LOCATION, location, &length, nullptr)) return false;
        wchar_t combined[kMaxUrlUnits];
        DWORD combinedLength = kMaxUrlUnits;
        if (!InternetCombineUrlW(target_.Url().c_str(), location, combined, &combinedLength, 0)) return false;

        URL_COMPONENTSW parts{};
        parts.dwStructSize = sizeof parts;
        parts.dwHostNameLength = 1;
        parts.dwUrlPathLength = 1;
        parts.dwExtraInfoLength = 1;
        if (!InternetCrackUrlW(combined, combinedLength, 0, &parts)) return false;
        if (parts.nScheme != INTERNET_SCHEME_HTTPS && (originSecure_ || parts.nScheme != INTERNET_SCHEME_HTTP))
            return false;
        Target next;
        next.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
        next.host.assign(parts.lpszHostName, parts.dwHostNameLength);
        next.port = parts.nPort;
        next.object.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
        next.object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (next.object.empty() || next.object[0] != L'/') next.object.insert(0, L"/");
        if (next.port == 0 || !PlainHostName(FromWide(next.host))) return false;
        CloseHop();
        target_ = std::move(next);
        return OpenHop();
    }

    bool Fail() {
        failed_ = true;
        return false;
    }

    HINTERNET session_ = nullptr;
    HINTERNET connection_ = nullptr;
    HINTERNET request_ = nullptr;
    Target target_;
    bool originSecure_ = false;
    InternetRequestLimits limits_;
    long long connectTimeoutMs_ = 0;
    long long receiveTimeoutMs_ = 0;
    long long appliedConnectMs_ = -1;  // what the current handles hold
    long long appliedReceiveMs_ = -1;
    std::uint64_t lowSpeedBytes_ = 0;
    std::chrono::seconds lowSpeedWindow_{1};
    bool sent_ = false;
    bool ready_ = false;
    bool failed_ = false;
    bool announced_ = false;
    DWORD available_ = 0;  // what the last question found available and is not read yet
    std::uint64_t announcedLength_ = 0;
    std::uint64_t received_ = 0;
    std::uint64_t windowBytes_ = 0;
    Clock::time_point start_;
    Clock::time_point windowStart_;
};

}  // namespace

std::unique_ptr<InternetRequest> InternetRequest::Open(const InternetConnection& connection, WStringView object,
                                                       bool secure, const InternetRequestLimits& limits) {
    auto request = std::make_unique<WinInetRequest>();
    if (!request->Init(connection, object, secure, limits)) return nullptr;
    return request;
}

}  // namespace halvex
