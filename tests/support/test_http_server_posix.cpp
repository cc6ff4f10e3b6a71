/*
 * Makes the test certificates with the openssl command line and serves HTTPS inside the test
 * process through httplib::SSLServer. The files written to the caller's folder feed both ends: the
 * server loads certFile and keyFile, and the client gets caFile through HALVEX_CA_FILE. A command
 * that fails throws, so a test stops at its setup.
 */
#include <cstdlib>
#include <stdexcept>

#include "tests/support/test_http_server.h"

namespace halvex::test {
namespace {

void Run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

TestCertificates MakeTestCertificates(const std::filesystem::path& folder, const std::string& subjectAltName) {
    const std::string d = folder.string();
    TestCertificates c{d + "/ca.pem", d + "/server.pem", d + "/server.key"};
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    Run("openssl req -x509" + ec + " -keyout " + d + "/ca.key -out " + c.caFile +
        " -days 2 -subj /CN=Halvex-Test-CA");
    Run("openssl req" + ec + " -keyout " + c.keyFile + " -out " + d + "/server.csr -subj /CN=halvex-test-server");
    {
        std::FILE* ext = std::fopen((d + "/server.ext").c_str(), "w");
        if (ext == nullptr) throw std::runtime_error("cannot write server.ext");
        std::fprintf(ext, "subjectAltName=%s\n", subjectAltName.c_str());
        // The line may sit in the stream's buffer until fclose, so the file is closed before
        // openssl reads it as -extfile.
        std::fclose(ext);
    }
    Run("openssl x509 -req -in " + d + "/server.csr -CA " + c.caFile + " -CAkey " + d +
        "/ca.key -CAcreateserial -days 2 -extfile " + d + "/server.ext -out " + c.certFile);
    return c;
}

ScopedTrustedCa::ScopedTrustedCa(const TestCertificates& certificates) : caFile_("HALVEX_CA_FILE", certificates.caFile) {}

ScopedTrustedCa::~ScopedTrustedCa() = default;

TestHttpServer::TestHttpServer(const TestCertificates& certificates)
    : server_(std::make_unique<httplib::SSLServer>(certificates.certFile.c_str(), certificates.keyFile.c_str())),
      secure_(true) {
    // SSLServer does not throw on a certificate or key it cannot load; it reports that through
    // is_valid().
    if (!server_->is_valid()) throw std::runtime_error("the test TLS server cannot load its certificate");
}

void TestHttpServer::Start() { StartPlain(); }

TestHttpServer::~TestHttpServer() { StopPlain(); }

}  // namespace halvex::test
