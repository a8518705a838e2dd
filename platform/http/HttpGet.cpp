#include "HttpGet.h"

#include "platform/codepage/Codepage.h"

#include <cstring>
#include <curl/curl.h>
#include <mutex>

namespace http {
namespace {

using namespace cp936::literals;

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The texts the Internet functions give for the failures a GET meets.
std::string ErrorTextOf(CURLcode code, const char* detail)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return "无法与服务器建立连接"_gbk;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "无法解析服务器的名称或地址"_gbk;
    case CURLE_OPERATION_TIMEDOUT:
        return "操作超时"_gbk;
    case CURLE_URL_MALFORMAT:
        return "URL 无效"_gbk;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return "与服务器的连接意外终止"_gbk;
    default:
        return detail && *detail ? std::string(detail) : std::string(curl_easy_strerror(code));
    }
}

// The object as the request line carries it: blanks and control bytes,
// which the URL parser of libcurl refuses, are %-escaped; every other byte
// goes as it is.
std::string RequestObject(const std::string& object)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : object) {
        auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    return out;
}

constexpr long kReceiveBuffer = 256 * 1024;
constexpr int kPollMs = 100;

} // namespace

struct HttpGet::State
{
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    bool added = false;
    bool headersDone = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    long status = 0;
    std::string pending;
    std::size_t pendingPos = 0;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~State()
    {
        if (added)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self)
    {
        auto* state = static_cast<State*>(self);
        if (state->pendingPos == state->pending.size()) {
            state->pending.clear();
            state->pendingPos = 0;
        }
        state->pending.append(data, size * count);
        state->headersDone = true;
        return size * count;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self)
    {
        auto* state = static_cast<State*>(self);
        size_t n = size * count;
        bool blank = (n == 2 && data[0] == '\r') || (n == 1 && data[0] == '\n');
        if (blank) {
            long code = 0;
            curl_easy_getinfo(state->easy, CURLINFO_RESPONSE_CODE, &code);
            if (code >= 200 || code == 0)
                state->headersDone = true; // a 1xx answer is followed by the real one
        }
        return n;
    }
};

HttpGet::HttpGet(std::chrono::milliseconds connectTimeout, const std::atomic<bool>* cancel)
    : m_state(std::make_unique<State>()), m_connectTimeout(connectTimeout), m_cancel(cancel)
{
    GlobalInit();
}

HttpGet::~HttpGet() = default;

bool HttpGet::Send(const std::string& server, std::uint16_t port, const std::string& object)
{
    m_errorText.clear();
    m_state = std::make_unique<State>();
    State& s = *m_state;
    s.easy = curl_easy_init();
    s.multi = curl_multi_init();
    if (!s.easy || !s.multi) {
        m_errorText = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
        return false;
    }
    std::string url = "http://" + server + ":" + std::to_string(port) + RequestObject(object);
    curl_easy_setopt(s.easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(s.easy, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(s.easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(m_connectTimeout.count()));
    curl_easy_setopt(s.easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(s.easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(s.easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(s.easy, CURLOPT_ERRORBUFFER, s.errorBuffer);
    curl_easy_setopt(s.easy, CURLOPT_WRITEFUNCTION, &State::OnBody);
    curl_easy_setopt(s.easy, CURLOPT_WRITEDATA, &s);
    curl_easy_setopt(s.easy, CURLOPT_HEADERFUNCTION, &State::OnHeader);
    curl_easy_setopt(s.easy, CURLOPT_HEADERDATA, &s);
    if (curl_multi_add_handle(s.multi, s.easy) != CURLM_OK) {
        m_errorText = curl_easy_strerror(CURLE_FAILED_INIT);
        return false;
    }
    s.added = true;

    while (!s.headersDone && !s.done) {
        if (!Pump())
            break;
    }
    if (!s.headersDone) {
        if (m_errorText.empty())
            m_errorText =
                ErrorTextOf(s.result == CURLE_OK ? CURLE_GOT_NOTHING : s.result, s.errorBuffer);
        return false;
    }
    curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &s.status);
    return true;
}

std::string HttpGet::StatusCodeText() const
{
    if (!m_state || m_state->status == 0)
        return {};
    return std::to_string(m_state->status);
}

std::size_t HttpGet::Read(char* buffer, std::size_t size)
{
    State& s = *m_state;
    if (!s.added || size == 0)
        return 0;
    while (s.pendingPos == s.pending.size() && !s.done) {
        if (!Pump())
            return 0;
    }
    std::size_t n = std::min(size, s.pending.size() - s.pendingPos);
    std::memcpy(buffer, s.pending.data() + s.pendingPos, n);
    s.pendingPos += n;
    return n;
}

bool HttpGet::BodyComplete() const
{
    return m_state && m_state->done && m_state->result == CURLE_OK &&
           m_state->pendingPos == m_state->pending.size();
}

// One round of the transfer: false when it was cancelled.
bool HttpGet::Pump()
{
    State& s = *m_state;
    if (m_cancel && m_cancel->load()) {
        m_errorText = "操作已取消"_gbk;
        Finish(CURLE_ABORTED_BY_CALLBACK);
        return false;
    }
    bool headersBefore = s.headersDone;
    std::size_t pendingBefore = s.pending.size() - s.pendingPos;
    int running = 0;
    curl_multi_perform(s.multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(s.multi, &left)) {
        if (msg->msg == CURLMSG_DONE)
            Finish(msg->data.result);
    }
    if (!s.done && running == 0)
        Finish(CURLE_OK);
    bool progressed =
        s.headersDone != headersBefore || s.pending.size() - s.pendingPos != pendingBefore;
    if (!s.done && !progressed)
        curl_multi_poll(s.multi, nullptr, 0, kPollMs, nullptr);
    return true;
}

void HttpGet::Finish(int code)
{
    m_state->done = true;
    m_state->result = static_cast<CURLcode>(code);
    if (code != CURLE_OK && m_errorText.empty())
        m_errorText = ErrorTextOf(m_state->result, m_state->errorBuffer);
}

} // namespace http
