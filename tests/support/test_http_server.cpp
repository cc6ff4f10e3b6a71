#include "tests/support/test_http_server.h"

#include <stdexcept>

namespace halvex::test {
namespace {

// The pace of an endless body: without a length, and announced.
constexpr std::size_t kEndlessStep = 16384;
constexpr auto kEndlessPause = std::chrono::milliseconds(1);
constexpr std::size_t kAnnouncedStep = 1024;
constexpr auto kAnnouncedPause = std::chrono::milliseconds(200);

// Writes `size` bytes of `x` at a time, `interval` apart, until the client is gone or
// the body has lasted kLongestAnswer.
bool Feed(httplib::DataSink& sink, std::size_t size, std::chrono::milliseconds interval) {
    const std::string block(size, 'x');
    const auto end = std::chrono::steady_clock::now() + kLongestAnswer;
    while (std::chrono::steady_clock::now() < end && sink.is_writable()) {
        if (!sink.write(block.data(), block.size())) return false;
        std::this_thread::sleep_for(interval);
    }
    return false;
}

}  // namespace

void ServeTrickle(httplib::Server& server, const std::string& path, std::size_t step,
                  std::chrono::milliseconds interval) {
    server.Get(path, [step, interval](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider("application/octet-stream", [step, interval](size_t, httplib::DataSink& sink) {
            return Feed(sink, step, interval);
        });
    });
}

void ServeEndless(httplib::Server& server, const std::string& path, std::size_t announced) {
    if (announced == 0) {
        ServeTrickle(server, path, kEndlessStep, kEndlessPause);
        return;
    }
    server.Get(path, [announced](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(announced, "application/octet-stream", [](size_t, size_t, httplib::DataSink& sink) {
            return Feed(sink, kAnnouncedStep, kAnnouncedPause);
        });
    });
}

void ServeRedirect(httplib::Server& server, const std::string& path, const std::string& location) {
    server.Get(path, [location](const httplib::Request&, httplib::Response& res) { res.set_redirect(location); });
}

TestHttpServer::TestHttpServer() : server_(std::make_unique<httplib::Server>()) {}

// Binds the plain server and runs its accept loop in a second thread.
void TestHttpServer::StartPlain() {
    // One request per connection: a client that keeps its connection for another request
    // (WinINet does) would otherwise hold stop() for the keep-alive time.
    server_->set_keep_alive_max_count(1);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind the test server");
    // Connections queue on the bound socket until the accept loop runs.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only ends a server that runs, so wait until the loop has started.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TestHttpServer::StopPlain() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string TestHttpServer::Url(const std::string& path) const {
    return std::string(secure_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace halvex::test
