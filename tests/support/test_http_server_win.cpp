#include "tests/support/test_http_server.h"  // Winsock and windows.h come first

#include <wincrypt.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace halvex::test {
namespace {

socket_t ConnectToFront() {
    const char* port = std::getenv("HALVEX_TEST_TLS_FRONT");
    if (port == nullptr || *port == '\0')
        throw std::runtime_error("HALVEX_TEST_TLS_FRONT is not set: scripts/wine-prefix.sh starts the TLS front");
    socket_t front = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (front == INVALID_SOCKET) throw std::runtime_error("no socket for the TLS front");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(std::atoi(port)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(front, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        closesocket(front);
        throw std::runtime_error("the TLS front does not answer on port " + std::string(port));
    }
    return front;
}

// Sends one command line and returns the words of the answer after its "OK".
std::vector<std::string> Ask(socket_t front, const std::string& command) {
    const std::string line = command + "\n";
    if (send(front, line.data(), static_cast<int>(line.size()), 0) != static_cast<int>(line.size()))
        throw std::runtime_error("cannot send to the TLS front");
    std::string answer;
    char c = 0;
    while (recv(front, &c, 1, 0) == 1 && c != '\n') answer.push_back(c);
    std::istringstream in(answer);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    if (words.empty() || words[0] != "OK") throw std::runtime_error("the TLS front refused " + command + ": " + answer);
    words.erase(words.begin());
    return words;
}

}  // namespace

// The authority and the server's certificate and key are made by the TLS front and stay
// on its side; the authority comes back as DER, written to `folder` for ScopedTrustedCa.
TestCertificates MakeTestCertificates(const std::filesystem::path& folder, const std::string& subjectAltName) {
    // Wine compares the host with the certificate's DNS names only, never with an IP
    // address entry: the address is named both ways, as a real server's could be.
    std::string names = subjectAltName;
    if (names.rfind("IP:", 0) == 0) names += ",DNS:" + names.substr(3);
    const socket_t front = ConnectToFront();
    std::vector<std::string> words;
    try {
        words = Ask(front, "CERT " + names);
    } catch (...) {
        closesocket(front);
        throw;
    }
    closesocket(front);
    if (words.size() != 3) throw std::runtime_error("the TLS front gave no certificates");
    DWORD size = 0;
    if (!CryptStringToBinaryA(words[2].c_str(), 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr))
        throw std::runtime_error("the TLS front's authority is not base64");
    std::string der(size, '\0');
    CryptStringToBinaryA(words[2].c_str(), 0, CRYPT_STRING_BASE64, reinterpret_cast<BYTE*>(der.data()), &size,
                         nullptr, nullptr);
    const std::filesystem::path caFile = folder / "ca.der";
    WriteFile(caFile, der);
    return {caFile.string(), words[0], words[1]};
}

namespace {

// The Root store of the current user, which the chain engine reads: in a test it lives in
// the test's private registry (PrivateRegistry), so the authorities other test processes
// trust, add and remove beside it never reach this one, nor its own theirs.
HCERTSTORE OpenRootStore() { return CertOpenSystemStoreW(0, L"ROOT"); }

PCCERT_CONTEXT FindInStore(HCERTSTORE store, PCCERT_CONTEXT certificate) {
    return CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, certificate, nullptr);
}

PCCERT_CONTEXT Certificate(const std::string& der) {
    return CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                        static_cast<DWORD>(der.size()));
}

}  // namespace

// Wine asks nobody before a certificate joins the user's Root store (Windows would). A
// registry store writes its changes when its last reference goes, each certificate below
// its SHA-1 hash, which it can only reckon with the machine's cryptography key in the
// private registry (MachineKeys::Cryptography): without it the certificate would be
// dropped in silence, so it is looked for again.
ScopedTrustedCa::ScopedTrustedCa(const TestCertificates& certificates) : der_(ReadFile(certificates.caFile)) {
    PCCERT_CONTEXT authority = Certificate(der_);
    if (authority == nullptr) throw std::runtime_error("the test authority is no certificate");
    bool stored = false;
    if (HCERTSTORE root = OpenRootStore()) {
        CertAddCertificateContextToStore(root, authority, CERT_STORE_ADD_NEW, nullptr);
        CertCloseStore(root, 0);
    }
    if (HCERTSTORE root = OpenRootStore()) {
        PCCERT_CONTEXT found = FindInStore(root, authority);
        stored = found != nullptr;
        if (found != nullptr) CertFreeCertificateContext(found);
        CertCloseStore(root, 0);
    }
    CertFreeCertificateContext(authority);
    if (!stored)
        throw std::runtime_error(
            "the test authority did not reach the Root store: the test's settings need "
            "MachineKeys::Cryptography");
}

ScopedTrustedCa::~ScopedTrustedCa() {
    PCCERT_CONTEXT authority = Certificate(der_);
    if (authority == nullptr) return;
    if (HCERTSTORE root = OpenRootStore()) {
        if (PCCERT_CONTEXT stored = FindInStore(root, authority)) CertDeleteCertificateFromStore(stored);
        CertCloseStore(root, 0);
    }
    CertFreeCertificateContext(authority);
}

namespace {

std::string Base64(const std::string& bytes) {
    DWORD size = 0;
    const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, nullptr, &size);
    std::string text(size, '\0');
    CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, text.data(), &size);
    text.resize(size);
    return text;
}

}  // namespace

std::string FrontCmsSignature(const std::string& certificatePem, const std::string& keyPem, const std::string& data) {
    const socket_t front = ConnectToFront();
    std::vector<std::string> words;
    try {
        words = Ask(front, "CMS " + Base64(certificatePem) + " " + Base64(keyPem) + " " + Base64(data));
    } catch (...) {
        closesocket(front);
        throw;
    }
    closesocket(front);
    DWORD size = 0;
    if (words.size() != 1 || !CryptStringToBinaryA(words[0].c_str(), 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr,
                                                   nullptr))
        throw std::runtime_error("the TLS front gave no signature");
    std::string der(size, '\0');
    CryptStringToBinaryA(words[0].c_str(), 0, CRYPT_STRING_BASE64, reinterpret_cast<BYTE*>(der.data()), &size, nullptr,
                         nullptr);
    return der;
}

TestHttpServer::TestHttpServer(const TestCertificates& certificates)
    : server_(std::make_unique<httplib::Server>()), secure_(true), certificates_(certificates) {}

void TestHttpServer::Start() {
    StartPlain();
    if (!secure_) return;
    front_ = ConnectToFront();
    const std::vector<std::string> words =
        Ask(front_, "LISTEN " + certificates_.certFile + " " + certificates_.keyFile + " " + std::to_string(port_));
    if (words.size() != 1) throw std::runtime_error("the TLS front gave no port");
    port_ = std::atoi(words[0].c_str());
}

TestHttpServer::~TestHttpServer() {
    if (front_ != INVALID_SOCKET) closesocket(front_);
    StopPlain();
}

}  // namespace halvex::test
