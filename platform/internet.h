// The HTTP client services of WinINet: a session, a connection to one host and port, one
// GET request whose body is read in blocks.
//
// Every request goes straight to the server (no proxy, whatever the environment says),
// speaks HTTP/1.0, caches nothing and follows a bounded number of redirects; a secure
// request follows them to https only. A secure request verifies the server's certificate
// chain and host name against the system's trusted certificates (on Linux plus those in
// HALVEX_CA_FILE; on Windows the Root store alone); revocation is not checked. A server
// that sends nothing for the receive time-out, or less than the low-speed limit over its
// window, ends the request with an error.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/text.h"

namespace halvex {

inline constexpr int kInternetMaxRedirects = 10;

// Process-wide time-outs of new requests, set on each request's own handles (WinINet
// ignores one set on no handle): connecting, and the longest silence of the server while
// a request waits for data.
// Defaults: 60 s to connect, 30 s of silence.
void SetInternetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds receive);

// Process-wide low-speed limit of new requests: a request that receives fewer than
// `bytes` within `window` ends with an error. Default: 1 KiB in 60 s.
void SetInternetLowSpeedLimit(std::size_t bytes, std::chrono::seconds window);

// The settings above as a new request takes them.
struct InternetBounds {
    std::chrono::milliseconds connect;
    std::chrono::milliseconds receive;
    long long lowSpeedBytes;
    std::chrono::seconds lowSpeedWindow;
};
InternetBounds CurrentInternetBounds();

// Bounds of one request. A body longer than `maxBodyBytes` fails the request (announced
// by the server or counted as it arrives); a request still running after `deadline`,
// connecting included, fails. 0 stands for no bound.
struct InternetRequestLimits {
    std::uint64_t maxBodyBytes = 0;
    std::chrono::milliseconds deadline{0};
};

// InternetOpenW with INTERNET_OPEN_TYPE_DIRECT and INTERNET_FLAG_NO_CACHE_WRITE.
class InternetSession {
public:
    explicit InternetSession(WStringView userAgent) : userAgent_(Utf16ToUtf8(userAgent)) {}
    const std::string& userAgent() const { return userAgent_; }

private:
    std::string userAgent_;
};

// InternetConnectW with INTERNET_SERVICE_HTTP: only remembers the server; the network is
// first used when a request is sent.
class InternetConnection {
public:
    InternetConnection(const InternetSession& session, WStringView host, int port)
        : userAgent_(session.userAgent()), host_(Utf16ToUtf8(host)), port_(port) {}
    const std::string& userAgent() const { return userAgent_; }
    const std::string& host() const { return host_; }
    int port() const { return port_; }

private:
    std::string userAgent_;
    std::string host_;
    int port_;
};

// One GET request (HttpOpenRequestW, HttpSendRequestW, InternetReadFile).
class InternetRequest {
public:
    // "GET /object" over HTTP/1.0; `secure` uses TLS. Null when the host, port or object
    // cannot form a request.
    static std::unique_ptr<InternetRequest> Open(const InternetConnection& connection, WStringView object,
                                                 bool secure, const InternetRequestLimits& limits = {});
    virtual ~InternetRequest() = default;

    // Connects, sends the request and waits for the answer. False when a network step
    // fails, the certificate is not trusted, the server falls silent, the final status is
    // outside 200-299, or the announced body is longer than the limit.
    virtual bool Send() = 0;

    // Reads up to `size` bytes of the body. False when the transfer fails (a cut
    // connection, a silent or too slow server, a body past its limit, the deadline);
    // `read` is 0 at the end of the body.
    virtual bool Read(void* buffer, std::size_t size, std::size_t& read) = 0;
};

}  // namespace halvex
