// An HTTP or HTTPS server on 127.0.0.1 for the engine tests, and a certificate authority
// made at test time.
#pragma once

// Debian's cpp-httplib is built with TLS support; its pkg-config flags say so.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace halvex::test {

// A test certificate authority and one server certificate signed by it, as PEM files.
struct TestCertificates {
    std::string caFile;
    std::string certFile;
    std::string keyFile;
};

// `subjectAltName` as openssl writes it, e.g. "IP:127.0.0.1" or "DNS:other.test".
TestCertificates MakeTestCertificates(const std::filesystem::path& folder, const std::string& subjectAltName);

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
    std::unique_ptr<httplib::Server> server_;
    bool secure_ = false;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace halvex::test
