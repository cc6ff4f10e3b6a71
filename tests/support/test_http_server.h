// An HTTP or HTTPS server on 127.0.0.1 for the engine tests, and a certificate authority
// made at test time.
//
// The Windows form serves plain HTTP itself; for HTTPS the TLS front on the build machine
// (tls_front.py, started with the Wine prefix and named by HALVEX_TEST_TLS_FRONT) makes the
// certificates and ends TLS in front of the plain server.
#pragma once

// Debian's cpp-httplib is built with TLS support; its pkg-config flags say so. The
// Windows form has no OpenSSL.
#if !defined(_WIN32) && !defined(CPPHTTPLIB_OPENSSL_SUPPORT)
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/http_download.h"
#include "tests/support/test_support.h"

namespace halvex::test {

// A test certificate authority and one server certificate signed by it, as PEM files.
struct TestCertificates {
    std::string caFile;
    std::string certFile;
    std::string keyFile;
};

// `subjectAltName` as openssl writes it, e.g. "IP:127.0.0.1" or "DNS:other.test".
TestCertificates MakeTestCertificates(const std::filesystem::path& folder, const std::string& subjectAltName);

// Makes the client trust `certificates`' authority for the life of the object: through
// HALVEX_CA_FILE on Linux, in the current user's Root store on Windows, which is the
// test's private registry's (the test's settings need MachineKeys::Cryptography there),
// so tests beside it never see or change what it trusts. Under Wine the trust must come
// before the process's first secure request: its chain engine reads the Root store once
// (ctest runs each case in a process of its own).
class ScopedTrustedCa {
public:
    explicit ScopedTrustedCa(const TestCertificates& certificates);
    ~ScopedTrustedCa();
    ScopedTrustedCa(const ScopedTrustedCa&) = delete;
    ScopedTrustedCa& operator=(const ScopedTrustedCa&) = delete;

private:
#ifdef _WIN32
    std::string der_;  // the authority, found by its bytes to be removed again
#else
    ScopedEnv caFile_;
#endif
};

// How long a hostile answer lasts at most: past the deadline the engine gives a fetch,
// which the tests give their transfers too. A client that ignores its byte or speed bounds
// therefore meets that deadline, where the tests see it, before the answer ends; one
// that ignores every bound still cannot hold a test for ever.
inline constexpr std::chrono::seconds kLongestAnswer = kTransferBaseTime + std::chrono::seconds(30);

// The clients count their time bounds in whole milliseconds on clocks of their own, so a
// bound may end a transfer a little before the test's clock has it due. A test checks
// "not before bound B" as "not before B - kClockSlack", and "ended by something other
// than B" as "before B - kClockSlack".
inline constexpr std::chrono::milliseconds kClockSlack{10};

// Hostile answers. Each body ends when the client goes away, or after kLongestAnswer.
//
// Sends `step` bytes every `interval` for ever, without announcing a length.
void ServeTrickle(httplib::Server& server, const std::string& path, std::size_t step,
                  std::chrono::milliseconds interval);
// Sends bytes for ever, announcing `announced` bytes (0: no length at all). Without a
// length it comes in small blocks with a pause after each (some 16 MB/s at most), so the
// test processes beside it keep their share of the machine, and of the one wineserver
// under Wine. An announced body comes slowly (some 5 KB/s): the client is to refuse it on
// its length before reading any of it, so one that only counts what arrives meets its
// deadline first; and Wine's WinINet, which reads what the connection holds of an
// announced body before it lets the connection go, finds next to nothing there.
void ServeEndless(httplib::Server& server, const std::string& path, std::size_t announced = 0);
// Answers 302 with the absolute address `location`.
void ServeRedirect(httplib::Server& server, const std::string& path, const std::string& location);

#ifdef _WIN32
// The detached CMS signature (DER) of `data` by the certificate and its key (the texts of
// PEM files), made by the TLS front with OpenSSL.
std::string FrontCmsSignature(const std::string& certificatePem, const std::string& keyPem, const std::string& data);
#endif

class TestHttpServer {
public:
    TestHttpServer();  // plain HTTP
    explicit TestHttpServer(const TestCertificates& certificates);  // HTTPS
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // Register handlers before Start.
    httplib::Server& server() { return *server_; }
    void Start();
    int port() const { return port_; }
    // "http://127.0.0.1:PORT" (or https) followed by `path`.
    std::string Url(const std::string& path) const;

private:
    void StartPlain();
    void StopPlain();

    std::unique_ptr<httplib::Server> server_;
    bool secure_ = false;
    int port_ = 0;
    std::thread thread_;
#ifdef _WIN32
    TestCertificates certificates_;
    socket_t front_ = INVALID_SOCKET;  // the TLS port lives as long as this connection
#endif
};

}  // namespace halvex::test
