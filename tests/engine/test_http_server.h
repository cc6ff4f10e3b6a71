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
// HALVEX_CA_FILE on Linux, in the Root store of the current user on Windows. Under Wine
// the trust must come before the process's first secure request: its chain engine reads
// the Root store once (ctest runs each case in a process of its own).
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

// Hostile answers. Each body ends when the client goes away, and at the latest after 30 s
// so that a client which never gives up cannot hold a test.
//
// Sends `step` bytes every `interval` for ever, without announcing a length.
void ServeTrickle(httplib::Server& server, const std::string& path, std::size_t step,
                  std::chrono::milliseconds interval);
// Sends bytes as fast as the client takes them, for ever, announcing `announced` bytes
// (0: no length at all).
void ServeEndless(httplib::Server& server, const std::string& path, std::size_t announced = 0);
// Answers 302 with the absolute address `location`.
void ServeRedirect(httplib::Server& server, const std::string& path, const std::string& location);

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
