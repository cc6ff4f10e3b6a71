#include "engine/http_download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/path.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

using test::ReadFile;
using test::TestHttpServer;
namespace fs = std::filesystem;

// ---- splitting the URL ----

struct SplitCase {
    const char16_t* url;
    int count;
    const char16_t* scheme;
    const char16_t* host;
    const char16_t* port;
    const char16_t* path;
};

TEST(SplitUrl, FollowsTheTwoPatterns) {
    const WString longHost = u"http://" + WString(kUrlHostCapacity, u'h') + u"/x";
    const SplitCase cases[] = {
        {u"http://host/dir/file", 3, u"http", u"host", u"", u"dir/file"},
        {u"https://host/dir/file", 3, u"https", u"host", u"", u"dir/file"},
        {u"http://host:8080/dir/file", 4, u"http", u"host", u"8080", u"dir/file"},
        {u"http://host: 8080/dir/file", 4, u"http", u"host", u"8080", u"dir/file"},
        {u"http://host:\t \r\n8080/d", 4, u"http", u"host", u"8080", u"d"},
        // "%s" stops at the first blank, and skips blanks before it.
        {u"http://host/my setup.exe.acm", 3, u"http", u"host", u"", u"my"},
        {u"http://host/ dir/x", 3, u"http", u"host", u"", u"dir/x"},
        {u"http://host/my%20setup.exe.acm", 3, u"http", u"host", u"", u"my%20setup.exe.acm"},
        // A local path, a host without a path, an empty host, an empty URL.
        {u"C:\\plugins\\sample\\Update.ini", 1, u"C", u"", u"", u""},
        {u"http://host", 2, u"http", u"host", u"", u""},
        {u"http://host/", 2, u"http", u"host", u"", u""},
        {u"http://:80/x", 1, u"http", u"", u"", u""},
        {u"", -1, u"", u"", u"", u""},
        // The first pattern reads three parts: the port is the default one later.
        {u"http://host:8080", 3, u"http", u"host", u"8080", u""},
        // A part longer than its capacity.
        {longHost.c_str(), 0, u"", u"", u"", u""},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.url));
        UrlParts parts = SplitUrl(c.url);
        EXPECT_EQ(parts.count, c.count);
        if (c.count == 0) continue;
        EXPECT_EQ(parts.scheme, c.scheme);
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.path, c.path);
    }
}

// ---- downloads against a real server ----

class HttpDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.server().Get("/dir/file", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            version_ = req.version;
            agent_ = req.get_header_value("User-Agent");
            res.set_content("file body", "application/octet-stream");
        });
        server_.server().Get("/说明.txt.acm", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("a name beyond ASCII", "application/octet-stream");
        });
        server_.server().Get("/my", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("only the part before the blank", "text/plain");
        });
        server_.server().Get("/big", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(big_, "application/octet-stream");
        });
        server_.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<html><body>404 Not Found</body></html>", "text/html");
        });
        server_.server().Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("<html><body>500</body></html>", "text/html");
        });
        server_.server().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/dir/file");
        });
        server_.server().Get("/loop", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/loop");
        });
        // "/hops/N" is N redirects away from its body.
        server_.server().Get(R"(/hops/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const int hops = std::stoi(req.matches[1]);
            if (hops == 0) res.set_content("after the hops", "text/plain");
            else res.set_redirect("/hops/" + std::to_string(hops - 1));
        });
        // Announces 100000 bytes and drops the connection after half of them.
        server_.server().Get("/cut", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(100000, "application/octet-stream",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset >= 50000) return false;
                                         std::string half(50000, 'c');
                                         sink.write(half.data(), half.size());
                                         return true;
                                     });
        });
        // Sends part of the body, then nothing until the test ends.
        server_.server().Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(100000, "application/octet-stream",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0) {
                                             sink.write("partial", 7);
                                             return true;
                                         }
                                         WaitForRelease();
                                         return false;
                                     });
        });
        // Accepts the request and never answers until the test ends.
        server_.server().Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
            WaitForRelease();
            res.status = 500;
        });
        test::ServeEndless(server_.server(), "/endless");
        test::ServeEndless(server_.server(), "/announced", 64u << 20);
        // 20 bytes a second: under any low-speed limit the tests set.
        test::ServeTrickle(server_.server(), "/trickle", 2, std::chrono::milliseconds(100));
        // 100 KB a second: well above the limit, but never done.
        test::ServeTrickle(server_.server(), "/steady", 10000, std::chrono::milliseconds(100));
        big_.resize(3 * 1024 * 1024 + 123);
        for (size_t i = 0; i < big_.size(); ++i) big_[i] = static_cast<char>((i * 2654435761u) >> 13);
        server_.Start();
    }

    void TearDown() override {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        release_.notify_all();
    }

    // Until the test ends: past every bound a test gives its client.
    void WaitForRelease() {
        std::unique_lock lock(mutex_);
        release_.wait_for(lock, test::kLongestAnswer, [this] { return released_; });
    }

    // A Windows path of a file in the temporary folder.
    WString Local(const std::string& name) const { return FromPosixPath((settings_.root().path() / name).string()); }
    fs::path Posix(const std::string& name) const { return settings_.root().path() / name; }
    WString Url(const std::string& path) const { return Utf8ToUtf16(server_.Url(path)); }

    test::IsolatedSettings settings_;
    TestHttpServer server_;
    std::string big_;
    std::mutex mutex_;
    std::condition_variable release_;
    bool released_ = false;
    std::string version_;
    std::string agent_;
};

TEST_F(HttpDownloadTest, SavesTheBodyWithAGetOverHttp10) {
    // A proxy in the environment is never used.
    test::ScopedEnv proxy("http_proxy", "http://127.0.0.1:9");
    test::ScopedEnv allProxy("ALL_PROXY", "http://127.0.0.1:9");
    EXPECT_EQ(CHttpDownload().Download(Url("/dir/file"), Local("file")), kDownloadOk);
    EXPECT_EQ(ReadFile(Posix("file")), "file body");
    std::lock_guard lock(mutex_);
    EXPECT_EQ(version_, "HTTP/1.0");
    EXPECT_EQ(agent_, "MyAgent");
}

TEST_F(HttpDownloadTest, UrlForms) {
    const std::string port = std::to_string(server_.port());
    struct Case {
        std::string url;
        std::string body;
    } cases[] = {
        {"http://127.0.0.1:" + port + "/dir/file", "file body"},
        {"http://127.0.0.1: " + port + "/dir/file", "file body"},
        // Only "https" in lower case makes a secure transfer.
        {"HTTPS://127.0.0.1:" + port + "/dir/file", "file body"},
        {"http://127.0.0.1:" + port + "/my setup.exe.acm", "only the part before the blank"},
        {"http://127.0.0.1:" + port + "/moved", "file body"},
        // A file name beyond ASCII reaches the server as its UTF-8 bytes.
        {"http://127.0.0.1:" + port + "/说明.txt.acm", "a name beyond ASCII"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        fs::remove(Posix("out"));
        EXPECT_EQ(CHttpDownload().Download(Utf8ToUtf16(c.url), Local("out")), kDownloadOk);
        EXPECT_EQ(ReadFile(Posix("out")), c.body);
    }
}

TEST_F(HttpDownloadTest, LargeBodyArrivesWhole) {
    EXPECT_EQ(CHttpDownload().Download(Url("/big"), Local("big")), kDownloadOk);
    EXPECT_TRUE(ReadFile(Posix("big")) == big_);
}

TEST_F(HttpDownloadTest, ErrorStatusFailsAndKeepsNoBody) {
    for (const char* path : {"/missing", "/broken", "/loop", "/nothing-here"}) {
        SCOPED_TRACE(path);
        test::WriteFile(Posix("Update.ini"), "previous");
        EXPECT_EQ(CHttpDownload().Download(Url(path), Local("Update.ini")), kDownloadNetworkError);
        EXPECT_EQ(ReadFile(Posix("Update.ini")), "previous");
    }
}

// The Windows client's bound: the tenth redirect is followed, the eleventh is not.
TEST_F(HttpDownloadTest, FollowsTenRedirectsAndNoMore) {
    EXPECT_EQ(CHttpDownload().Download(Url("/hops/10"), Local("ten")), kDownloadOk);
    EXPECT_EQ(ReadFile(Posix("ten")), "after the hops");
    EXPECT_EQ(CHttpDownload().Download(Url("/hops/11"), Local("eleven")), kDownloadNetworkError);
    EXPECT_FALSE(fs::exists(Posix("eleven")));
}

TEST_F(HttpDownloadTest, LocalFileErrors) {
    EXPECT_EQ(CHttpDownload().Download(Url("/dir/file"), Local("no-such-folder/file")), kDownloadFileError);
    EXPECT_FALSE(fs::exists(Posix("no-such-folder")));
}

TEST_F(HttpDownloadTest, UnsplittableUrlCreatesNoFile) {
    const fs::path source = Posix("source.acm");
    test::WriteFile(source, "x");
    for (WString url : {FromPosixPath(source.string()), WString(u"http://127.0.0.1"), WString()}) {
        EXPECT_EQ(CHttpDownload().Download(url, Local("out")), kDownloadBadUrl);
        EXPECT_FALSE(fs::exists(Posix("out")));
    }
}

TEST_F(HttpDownloadTest, NetworkFailures) {
    // Nothing listens on the port of a server that has gone.
    int closedPort;
    {
        TestHttpServer gone;
        gone.Start();
        closedPort = gone.port();
    }
    const WString refused = Utf8ToUtf16("http://127.0.0.1:" + std::to_string(closedPort) + "/x");
    EXPECT_EQ(CHttpDownload().Download(refused, Local("refused")), kDownloadNetworkError);
    EXPECT_FALSE(fs::exists(Posix("refused")));
    // A host name curl refuses, a port out of range, TLS spoken to a plain server.
    EXPECT_EQ(CHttpDownload().Download(u"http://a b/x", Local("x")), kDownloadNetworkError);
    EXPECT_EQ(CHttpDownload().Download(u"http://127.0.0.1:70000/x", Local("x")), kDownloadNetworkError);
    const WString tls = Utf8ToUtf16("https://127.0.0.1:" + std::to_string(server_.port()) + "/dir/file");
    EXPECT_EQ(CHttpDownload().Download(tls, Local("x")), kDownloadNetworkError);
}

TEST_F(HttpDownloadTest, ConnectionCutInTheBodyFailsAndLeavesNoPartialFile) {
    EXPECT_EQ(CHttpDownload().Download(Url("/cut"), Local("cut")), kDownloadNetworkError);
    EXPECT_FALSE(fs::exists(Posix("cut")));
}

// Every time bound below is one of the client's own: a transfer must end on the bound
// that comes first, so not before it, and before the next one, which each case sets far
// off (test::kClockSlack allows for the clients' own clocks).
using test::kClockSlack;

TEST_F(HttpDownloadTest, BodyPastItsLimitStops) {
    // Each transfer has the deadline the engine gives a fetch, and the byte bound must end
    // it first: the deadline would end it with the same result.
    const struct {
        const char* path;
        std::uint64_t maxBytes;
        int32_t result;
    } cases[] = {
        {"/endless", 1u << 20, kDownloadNetworkError},
        // Refused on its announced length: counting up to the bound would take longer
        // than the deadline.
        {"/announced", 1u << 20, kDownloadNetworkError},
        {"/big", 3 * 1024 * 1024 + 123, kDownloadOk},
        {"/big", 3 * 1024 * 1024 + 122, kDownloadNetworkError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.maxBytes));
        const DownloadLimits limits{.maxBytes = c.maxBytes, .deadline = kTransferBaseTime};
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(CHttpDownload().Download(Url(c.path), Local("out"), limits), c.result);
        EXPECT_LT(std::chrono::steady_clock::now() - start, limits.deadline - kClockSlack);
        EXPECT_EQ(fs::exists(Posix("out")), c.result == kDownloadOk);
        fs::remove(Posix("out"));
    }
}

TEST_F(HttpDownloadTest, SlowTransfersEndWithinTheirBounds) {
    // A trickle under the low-speed limit, well before the engine's deadline for a fetch,
    // and a steady transfer at its own deadline; nothing else would end that one (the
    // server's end would save the body).
    SetInternetLowSpeedLimit(1024, std::chrono::seconds(2));
    const auto window = std::chrono::duration_cast<std::chrono::milliseconds>(CurrentInternetBounds().lowSpeedWindow);
    const DownloadLimits fetch{.maxBytes = 0, .deadline = kTransferBaseTime};
    const DownloadLimits steady{.maxBytes = 0, .deadline = std::chrono::milliseconds(1500)};
    const struct {
        const char* path;
        DownloadLimits limits;
        std::chrono::milliseconds ends;  // the bound that ends it
        std::chrono::milliseconds next;  // the one that would end it next
    } cases[] = {
        {"/trickle", fetch, window, fetch.deadline},
        {"/steady", steady, steady.deadline, test::kLongestAnswer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(CHttpDownload().Download(Url(c.path), Local("slow"), c.limits), kDownloadNetworkError);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, c.ends - kClockSlack);
        EXPECT_LT(took, c.next - kClockSlack);
        EXPECT_FALSE(fs::exists(Posix("slow")));
    }
    SetInternetLowSpeedLimit(1024, std::chrono::seconds(60));
}

TEST_F(HttpDownloadTest, SilentServerFailsWithinTheBound) {
    // The receive time-out well before the deadline, and the deadline well before the
    // receive time-out; before the answer and in the body. The server stays silent past
    // both.
    using std::chrono::milliseconds;
    const struct {
        const char* path;
        milliseconds receive;
        milliseconds deadline;
    } cases[] = {
        {"/stall", milliseconds(300), milliseconds(20000)},
        {"/silent", milliseconds(300), milliseconds(20000)},
        {"/stall", milliseconds(20000), milliseconds(1000)},
        {"/silent", milliseconds(20000), milliseconds(1000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " receive " + std::to_string(c.receive.count()) + " deadline " +
                     std::to_string(c.deadline.count()));
        SetInternetTimeouts(std::chrono::seconds(5), c.receive);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(CHttpDownload().Download(Url(c.path), Local("stall"), {.maxBytes = 0, .deadline = c.deadline}),
                  kDownloadNetworkError);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, std::min(c.receive, c.deadline) - kClockSlack);
        EXPECT_LT(took, std::max(c.receive, c.deadline) - kClockSlack);
    }
    SetInternetTimeouts(std::chrono::seconds(60), std::chrono::seconds(30));
}

// ---- TLS ----

class HttpsDownloadTest : public ::testing::Test {
protected:
    // The Windows form keeps the trusted authorities in the private registry's Root store,
    // which needs the machine's cryptography key to hold one.
    HttpsDownloadTest() : settings_(test::MachineKeys::Cryptography) {}

    WString Local(const std::string& name) const { return FromPosixPath((settings_.root().path() / name).string()); }
    std::string Body(const std::string& name) const { return ReadFile(settings_.root().path() / name); }

    static void Serve(TestHttpServer& server) {
        server.server().Get("/dir/file", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("secure body", "application/octet-stream");
        });
        server.Start();
    }

    test::IsolatedSettings settings_;
    test::TempDir certs_;
};

TEST_F(HttpsDownloadTest, CertificateMustBeTrusted) {
    // Two authorities, one of them trusted: trust in one never extends to the other.
    // Trust comes first, since Wine's chain engine reads the Root store once per process;
    // the trusted server is asked first too, so that no refusal met before can stand in
    // for its answer.
    test::TempDir strangerCerts;
    const test::TestCertificates certs = test::MakeTestCertificates(certs_.path(), "IP:127.0.0.1");
    const test::TestCertificates stranger = test::MakeTestCertificates(strangerCerts.path(), "IP:127.0.0.1");
    test::ScopedTrustedCa ca(certs);
    TestHttpServer server(certs);
    Serve(server);
    EXPECT_EQ(CHttpDownload().Download(Utf8ToUtf16(server.Url("/dir/file")), Local("trusted")), kDownloadOk);
    EXPECT_EQ(Body("trusted"), "secure body");

    TestHttpServer untrustedServer(stranger);
    Serve(untrustedServer);
    EXPECT_EQ(CHttpDownload().Download(Utf8ToUtf16(untrustedServer.Url("/dir/file")), Local("untrusted")),
              kDownloadNetworkError);
    EXPECT_FALSE(std::filesystem::exists(settings_.root().path() / "untrusted"));
}

TEST_F(HttpsDownloadTest, HostNameMustMatch) {
    const test::TestCertificates certs = test::MakeTestCertificates(certs_.path(), "DNS:other.test");
    TestHttpServer server(certs);
    Serve(server);
    test::ScopedTrustedCa ca(certs);
    EXPECT_EQ(CHttpDownload().Download(Utf8ToUtf16(server.Url("/dir/file")), Local("mismatch")),
              kDownloadNetworkError);
}

TEST_F(HttpsDownloadTest, SecureRequestFollowsRedirectsToHttpsOnly) {
    const test::TestCertificates certs = test::MakeTestCertificates(certs_.path(), "IP:127.0.0.1");
    test::ScopedTrustedCa ca(certs);
    TestHttpServer secure(certs);
    TestHttpServer plain;
    plain.server().Get("/dir/file", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("plain body", "application/octet-stream");
    });
    plain.server().Get("/to-https", [&secure](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(secure.Url("/dir/file"));
    });
    plain.Start();
    test::ServeRedirect(secure.server(), "/to-http", plain.Url("/dir/file"));
    test::ServeRedirect(secure.server(), "/to-https", "/dir/file");
    Serve(secure);

    const struct {
        std::string url;
        int32_t result;
        const char* body;
    } cases[] = {
        {secure.Url("/to-http"), kDownloadNetworkError, nullptr},
        {secure.Url("/to-https"), kDownloadOk, "secure body"},
        {plain.Url("/to-https"), kDownloadOk, "secure body"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(CHttpDownload().Download(Utf8ToUtf16(c.url), Local("out")), c.result);
        if (c.body != nullptr) EXPECT_EQ(Body("out"), c.body);
        else EXPECT_FALSE(std::filesystem::exists(settings_.root().path() / "out"));
        std::filesystem::remove(settings_.root().path() / "out");
    }
}

// The Windows form trusts the system's Root store alone; HALVEX_CA_FILE is the Linux
// form's setting.
#ifndef _WIN32
TEST_F(HttpsDownloadTest, UnreadableCaFileTrustsNothingMore) {
    const test::TestCertificates certs = test::MakeTestCertificates(certs_.path(), "IP:127.0.0.1");
    TestHttpServer server(certs);
    Serve(server);
    test::ScopedEnv ca("HALVEX_CA_FILE", (certs_.path() / "missing.pem").string());
    EXPECT_EQ(CHttpDownload().Download(Utf8ToUtf16(server.Url("/dir/file")), Local("x")), kDownloadNetworkError);
}
#endif

}  // namespace
}  // namespace halvex
