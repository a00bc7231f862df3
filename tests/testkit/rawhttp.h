#pragma once

#include "testkit/fakeserver.h"

#include <atomic>
#include <functional>
#include <thread>

namespace testkit::detail {

/// @brief A plain-HTTP loopback listener of our own for FakeServer::Scheme::HttpRaw: it keeps each
/// request's body exactly as it came (the library server parses multipart bodies and keeps no raw
/// copy, and refuses some it cannot parse). One connection at a time, each answered and closed;
/// bodies need a Content-Length.
class RawHttpListener
{
public:
    using Dispatch = std::function<Reply(const RecordedRequest&)>;

    explicit RawHttpListener(Dispatch dispatch);
    ~RawHttpListener();
    RawHttpListener(const RawHttpListener&) = delete;
    RawHttpListener& operator=(const RawHttpListener&) = delete;

    [[nodiscard]] int port() const noexcept { return mPort; }

private:
    void loop();
    void serve(int fd);

    Dispatch mDispatch;
    int mListen = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

} // namespace testkit::detail
