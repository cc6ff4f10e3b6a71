#include "platform/internet.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/settings.h"

namespace halvex {
namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Adds every certificate of the PEM file HALVEX_CA_FILE to the store that already holds
// the system's trusted certificates.
CURLcode AddExtraCertificates(CURL*, void* sslContext, void* caFile) {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    BIO* bio = BIO_new_file(static_cast<const std::string*>(caFile)->c_str(), "r");
    if (bio == nullptr) return CURLE_SSL_CACERT_BADFILE;
    STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (infos == nullptr) return CURLE_SSL_CACERT_BADFILE;
    for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
        X509_INFO* info = sk_X509_INFO_value(infos, i);
        if (info->x509 != nullptr) X509_STORE_add_cert(store, info->x509);
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    return CURLE_OK;
}

class CurlRequest final : public InternetRequest {
public:
    CurlRequest() = default;
    ~CurlRequest() override {
        if (multi_ != nullptr && easy_ != nullptr && added_) curl_multi_remove_handle(multi_, easy_);
        if (easy_ != nullptr) curl_easy_cleanup(easy_);
        if (multi_ != nullptr) curl_multi_cleanup(multi_);
        if (headers_ != nullptr) curl_slist_free_all(headers_);
        if (url_ != nullptr) curl_url_cleanup(url_);
    }

    bool Init(const InternetConnection& connection, WStringView object, bool secure,
              const InternetRequestLimits& limits) {
        GlobalInit();
        if (connection.port() < 1 || connection.port() > 65535) return false;
        url_ = curl_url();
        easy_ = curl_easy_init();
        multi_ = curl_multi_init();
        if (url_ == nullptr || easy_ == nullptr || multi_ == nullptr) return false;
        // The parts are set one by one, so a host or path can never change the meaning of
        // another part; an invalid host name is refused here.
        std::string path = "/" + Utf16ToUtf8(object);
        std::string port = std::to_string(connection.port());
        if (curl_url_set(url_, CURLUPART_SCHEME, secure ? "https" : "http", 0) != CURLUE_OK ||
            curl_url_set(url_, CURLUPART_HOST, connection.host().c_str(), 0) != CURLUE_OK ||
            curl_url_set(url_, CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK ||
            curl_url_set(url_, CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK)
            return false;

        headers_ = curl_slist_append(nullptr, "Pragma: no-cache");
        headers_ = headers_ ? curl_slist_append(headers_, "Cache-Control: no-cache") : nullptr;
        if (headers_ == nullptr) return false;

        bool ok = true;
        auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(easy_, option, value) == CURLE_OK; };
        set(CURLOPT_CURLU, url_);
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        // A secure request never continues in the clear, as WinINet refuses https -> http.
        set(CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
        set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
        set(CURLOPT_USERAGENT, connection.userAgent().c_str());
        set(CURLOPT_PROXY, "");  // direct: no proxy from the environment either
        set(CURLOPT_HTTPHEADER, headers_);
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, static_cast<long>(kInternetMaxRedirects));
        set(CURLOPT_NOSIGNAL, 1L);
        const InternetBounds bounds = CurrentInternetBounds();
        set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(bounds.connect.count()));
        // curl measures the low speed in whole bytes per second: the rate that brings the
        // limit's bytes in its window, rounded up.
        const long window = static_cast<long>(std::max<long long>(1, bounds.lowSpeedWindow.count()));
        set(CURLOPT_LOW_SPEED_LIMIT, static_cast<long>((bounds.lowSpeedBytes + window - 1) / window));
        set(CURLOPT_LOW_SPEED_TIME, window);
        if (limits.deadline.count() > 0) set(CURLOPT_TIMEOUT_MS, static_cast<long>(limits.deadline.count()));
        // The announced length is refused at once; what arrives is counted in OnBody, since
        // a server need not announce it.
        maxBodyBytes_ = limits.maxBodyBytes;
        if (maxBodyBytes_ > 0) set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBodyBytes_));
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
        caFile_ = settings::CaFile();
        if (caFile_) {
            set(CURLOPT_SSL_CTX_FUNCTION, &AddExtraCertificates);
            set(CURLOPT_SSL_CTX_DATA, &*caFile_);
        }
        set(CURLOPT_HEADERFUNCTION, &CurlRequest::OnHeader);
        set(CURLOPT_HEADERDATA, this);
        set(CURLOPT_WRITEFUNCTION, &CurlRequest::OnBody);
        set(CURLOPT_WRITEDATA, this);
        return ok;
    }

    bool Send() override {
        if (sent_) return false;
        sent_ = true;
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return false;
        added_ = true;
        // The answer is in when the first bytes of the body arrived or the transfer ended.
        if (!Pump([this] { return Buffered() > 0; })) return false;
        if (done_ && result_ != CURLE_OK) return false;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status_);
        return status_ >= 200 && status_ <= 299;
    }

    bool Read(void* buffer, std::size_t size, std::size_t& read) override {
        read = 0;
        if (!sent_ || failed_) return false;
        if (Buffered() == 0) {
            if (paused_) {
                paused_ = false;
                curl_easy_pause(easy_, CURLPAUSE_CONT);  // hands over the held-back data
            }
            if (!Pump([this] { return Buffered() > 0; })) return false;
        }
        if (Buffered() == 0) return result_ == CURLE_OK;  // the end, or a failed transfer
        read = std::min(size, Buffered());
        std::memcpy(buffer, pending_.data() + offset_, read);
        offset_ += read;
        return true;
    }

private:
    std::size_t Buffered() const { return pending_.size() - offset_; }

    static size_t OnHeader(char*, size_t size, size_t count, void* self) {
        static_cast<CurlRequest*>(self)->lastActivity_ = std::chrono::steady_clock::now();
        return size * count;
    }

    // Takes one block while nothing is buffered; otherwise curl holds the data back until
    // the reader has drained the buffer, so memory stays bounded.
    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        auto* request = static_cast<CurlRequest*>(self);
        request->lastActivity_ = std::chrono::steady_clock::now();
        if (request->Buffered() > 0) {
            request->paused_ = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        request->received_ += size * count;
        if (request->maxBodyBytes_ > 0 && request->received_ > request->maxBodyBytes_) return 0;  // ends the transfer
        request->pending_.assign(data, data + size * count);
        request->offset_ = 0;
        return size * count;
    }

    // Drives the transfer until `ready` holds or it ends. False when curl fails or the
    // server stays silent longer than the receive time-out.
    template <class Ready>
    bool Pump(Ready ready) {
        const auto silence = CurrentInternetBounds().receive;
        lastActivity_ = std::chrono::steady_clock::now();
        while (!done_ && !ready()) {
            int running = 0;
            if (curl_multi_perform(multi_, &running) != CURLM_OK) return Fail();
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    done_ = true;
                    result_ = message->data.result;
                }
            }
            if (done_ || ready()) break;
            auto idle = std::chrono::steady_clock::now() - lastActivity_;
            if (idle >= silence) return Fail();
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(silence - idle);
            int waitMs = static_cast<int>(std::min<long long>(wait.count() + 1, 100));
            if (curl_multi_poll(multi_, nullptr, 0, waitMs, nullptr) != CURLM_OK) return Fail();
        }
        if (done_ && result_ != CURLE_OK && Buffered() == 0) failed_ = true;
        return !failed_;
    }

    bool Fail() {
        failed_ = true;
        return false;
    }

    CURLU* url_ = nullptr;
    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    curl_slist* headers_ = nullptr;
    std::optional<std::string> caFile_;
    bool added_ = false;
    bool sent_ = false;
    bool done_ = false;
    bool failed_ = false;
    bool paused_ = false;
    CURLcode result_ = CURLE_OK;
    long status_ = 0;
    std::vector<char> pending_;
    std::size_t offset_ = 0;
    std::uint64_t maxBodyBytes_ = 0;
    std::uint64_t received_ = 0;
    std::chrono::steady_clock::time_point lastActivity_;
};

}  // namespace

std::unique_ptr<InternetRequest> InternetRequest::Open(const InternetConnection& connection, WStringView object,
                                                       bool secure, const InternetRequestLimits& limits) {
    auto request = std::make_unique<CurlRequest>();
    if (!request->Init(connection, object, secure, limits)) return nullptr;
    return request;
}

}  // namespace halvex
