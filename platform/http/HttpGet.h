#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace http {

// One GET request as the Internet classes make it: connect time-out,
// redirects answered as they are (never followed), the proxy of the
// system's settings (the http_proxy / all_proxy / no_proxy environment),
// the status as text and the body read in pieces. Not thread-safe; one
// thread uses one request. A set `cancel` flag ends a waiting Send or Read
// within about 100 ms.
class HttpGet
{
public:
    explicit HttpGet(std::chrono::milliseconds connectTimeout = std::chrono::milliseconds(5000),
                     const std::atomic<bool>* cancel = nullptr);
    ~HttpGet();
    HttpGet(const HttpGet&) = delete;
    HttpGet& operator=(const HttpGet&) = delete;

    // Sends "GET object" to server:port and waits for the response's
    // status. False when the request cannot be sent or no response came;
    // ErrorText() then says why (CP936), as it does when the body breaks
    // off later.
    bool Send(const std::string& server, std::uint16_t port, const std::string& object);

    const std::string& ErrorText() const { return m_errorText; }

    // The status code as text, for example "200" or "404"; empty before a
    // successful Send.
    std::string StatusCodeText() const;

    // Copies the next at most `size` bytes of the body into `buffer`. 0 at
    // the end of the body, and when the connection failed or was cancelled
    // in the middle of it (BodyComplete() tells these apart).
    std::size_t Read(char* buffer, std::size_t size);

    // True once the whole body arrived without an error.
    bool BodyComplete() const;

private:
    struct State;
    bool Pump();
    void Finish(int code);

    std::unique_ptr<State> m_state;
    std::chrono::milliseconds m_connectTimeout;
    const std::atomic<bool>* m_cancel;
    std::string m_errorText;
};

} // namespace http
