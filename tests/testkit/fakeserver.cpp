/*
 * Answers HTTP and HTTPS requests on a loopback port with scripted replies and keeps a copy of
 * each request. Whichever listener the scheme picks, a request passes through dispatch(), which
 * records it, looks up its handler by method and path, and waits out the reply's delay. For the
 * library's servers, handle() then turns the reply into a normal, short, chunked, endless or
 * broken answer. Handlers run on the server's threads while the test reads records or adds routes,
 * so both sides share the routes and records under one mutex.
 */
#include "testkit/fakeserver.h"

#include "testkit/rawhttp.h"
#include "testkit/testca.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace fs = std::filesystem;

namespace testkit {

namespace {

int portOf(const sockaddr_storage& addr)
{
    if (addr.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
    if (addr.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
    // A Unix socket, for example, has no port; -1 equals no real port, so the comparison in
    // findSocket() fails for it.
    return -1;
}

// The socket of a plain-HTTP connection, found by its two ports.
int findSocket(int localPort, int remotePort)
{
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t len = sizeof local;
        // Descriptors that are not sockets fail here; a listening socket has no peer and fails at
        // getpeername below.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0)
            continue;
        // The call above overwrote len with the size of the local address, so the full buffer size
        // is restored for the peer.
        len = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0)
            continue;
        // The client may live in this same process, so the order of the ports matters. With the
        // server on 40000 and the client on 51000, the server's end has local 40000 and peer
        // 51000, the client's end the reverse.
        if (portOf(local) == localPort && portOf(peer) == remotePort)
            return fd;
    }
    return -1;
}

// Disconnecting a TCP socket with AF_UNSPEC makes Linux send a reset to the peer while the file
// descriptor stays valid for the server library, which then fails its write and closes it.
void resetConnection(const httplib::Request& req)
{
    int fd = -1;
    if (req.ssl != nullptr)
        fd = SSL_get_fd(req.ssl);
    else
        fd = findSocket(req.local_port, req.remote_port);
    if (fd < 0)
        throw std::runtime_error("FakeServer: connection to reset not found");
    sockaddr unspec{};
    unspec.sa_family = AF_UNSPEC;
    ::connect(fd, &unspec, sizeof unspec);
}

// Ends the server's side of the connection in order: the peer reads the end of the stream before
// any answer.
void hangUp(const httplib::Request& req)
{
    const int fd = req.ssl != nullptr ? SSL_get_fd(req.ssl) : findSocket(req.local_port, req.remote_port);
    if (fd < 0)
        throw std::runtime_error("FakeServer: connection to close not found");
    ::shutdown(fd, SHUT_WR);
}

// Copies the request out of the library's object, so that the record outlives the call. The
// multimaps keep repeated names as separate entries.
RecordedRequest record(const httplib::Request& req)
{
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    r.params.insert(req.params.begin(), req.params.end());
    r.headers.insert(req.headers.begin(), req.headers.end());
    r.body = req.body;
    return r;
}

// The four-iterator form of equal makes texts of different length unequal. The casts matter
// because tolower is undefined for negative char values.
bool equalsNoCase(const std::string& a, const std::string& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

// Scans the whole map because its keys are ordered case-sensitively, so a find() for
// "content-type" would miss "Content-Type". With repeated names the first in map order wins.
std::string RecordedRequest::header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (equalsNoCase(key, name))
            return value;
    }
    return {};
}

class FakeServer::Impl
{
public:
    explicit Impl(Scheme scheme) : mScheme(scheme)
    {
        // Writing to a connection that was reset or closed raises SIGPIPE, whose default action
        // ends the whole test process. The setting is process-wide and outlives this server.
        std::signal(SIGPIPE, SIG_IGN);
        // The raw listener brings requests straight to dispatch(), so handle() and mThread are not
        // used. mServer stays null, which the destructor checks.
        if (scheme == Scheme::HttpRaw) {
            mRaw = std::make_unique<detail::RawHttpListener>([this](const RecordedRequest& r) { return dispatch(r); });
            mPort = mRaw->port();
            return;
        }
        if (scheme == Scheme::Http) {
            mServer = std::make_unique<httplib::Server>();
        } else {
            const auto& ca = scheme == Scheme::Https ? testCa() : untrustedServer();
            mCaFile = ca.caCertFile.string();
            mServer = std::make_unique<httplib::SSLServer>(ca.serverCertFile.c_str(), ca.serverKeyFile.c_str());
        }
        // One catch-all handler serves these methods, and the choice of answer is left to mRoutes.
        // Routes can therefore be added or replaced while the server is running.
        const auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
        const std::string any = ".*";
        mServer->Get(any, handler);
        mServer->Post(any, handler);
        mServer->Put(any, handler);
        mServer->Patch(any, handler);
        mServer->Delete(any, handler);
        mServer->Options(any, handler);
        // Binding here and not on the thread means that mPort is known, and a failure can be
        // thrown, before the constructor returns.
        mPort = mServer->bind_to_any_port("127.0.0.1");
        if (mPort <= 0)
            throw std::runtime_error("FakeServer: cannot bind 127.0.0.1");
        mThread = std::thread([this] {
            mServer->listen_after_bind();
            // Ends the wait below when the accept loop returns at once and is_running() would not
            // be seen as true.
            mListenEnded = true;
        });
        // stop() only stops a server whose accept loop is running: a server stopped before its
        // thread got there would never return from listen_after_bind(), and the join would hang.
        while (!mServer->is_running() && !mListenEnded)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ~Impl()
    {
        // Must come before the servers are stopped: an endless reply checks this flag, and with a
        // client that keeps reading it would otherwise go on and hold up the join.
        mStopping = true;
        mRaw.reset();
        if (!mServer)
            return;
        mServer->stop();
        if (mThread.joinable())
            mThread.join();
    }

    // The key is method and path, as in "GET /status"; a second route for the same pair replaces
    // the first.
    void route(const std::string& method, const std::string& path, Handler handler)
    {
        std::lock_guard lock(mMutex);
        mRoutes[method + " " + path] = std::move(handler);
    }

    // Records the request and finds its answer (after the reply's delay).
    Reply dispatch(const RecordedRequest& recorded)
    {
        // The handler is copied under the lock but called after it is released. A slow one then
        // does not block other connections, and it may itself call requests() or on() without a
        // deadlock.
        Handler handler;
        {
            std::lock_guard lock(mMutex);
            mRequests.push_back(recorded);
            const auto it = mRoutes.find(recorded.method + " " + recorded.path);
            if (it != mRoutes.end())
                handler = it->second;
        }
        const Reply reply = handler ? handler(recorded) : Reply{.status = 404, .body = "not found"};
        if (reply.delay.count() > 0)
            std::this_thread::sleep_for(reply.delay);
        return reply;
    }

    // The order of the checks decides when several options are set: reset, hangUp, declaredLength,
    // endless or trickle, chunked, then a plain body.
    void handle(const httplib::Request& req, httplib::Response& res)
    {
        const Reply reply = dispatch(record(req));
        if (reply.reset) {
            resetConnection(req);
            res.status = 500;
            return;
        }
        if (reply.hangUp) {
            hangUp(req);
            res.status = 500;
            return;
        }
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            res.set_header(name, value);
        if (reply.declaredLength) {
            // The library calls the provider after handle() has returned and the reply is gone, so
            // the lambda shares ownership of the body.
            const auto body = std::make_shared<std::string>(reply.body);
            res.set_content_provider(*reply.declaredLength, reply.contentType,
                                     [body](std::size_t offset, std::size_t /*length*/, httplib::DataSink& sink) {
                                         // With 100 bytes declared and a body of 40, the first
                                         // call writes 40 at offset 0; the next comes with offset
                                         // 40 and returns false, leaving the client 60 short.
                                         if (offset < body->size()) {
                                             sink.write(body->data() + offset, body->size() - offset);
                                             return true;
                                         }
                                         return false; // announced more than there is: drop the connection
                                     });
            return;
        }
        if (reply.endless || reply.trickle.count() > 0) {
            stream(reply, res);
            return;
        }
        if (reply.chunked) {
            const auto body = std::make_shared<std::string>(reply.body);
            // A body of 150000 bytes goes out in pieces of 65536, 65536 and 18928; the call after
            // that ends the answer with done().
            res.set_chunked_content_provider(reply.contentType, [body](std::size_t offset, httplib::DataSink& sink) {
                if (offset < body->size())
                    sink.write(body->data() + offset, std::min<std::size_t>(body->size() - offset, 65536));
                else
                    sink.done();
                return true;
            });
            return;
        }
        res.set_content(reply.body, reply.contentType);
    }

    // An answer without end: the whole body again and again, or one byte after each pause.
    void stream(const Reply& reply, httplib::Response& res)
    {
        const auto pause = reply.trickle;
        // The replacement for an empty body also keeps the size above zero, which the modulo below
        // needs.
        const auto body = std::make_shared<std::string>(
            !reply.body.empty() ? reply.body : std::string(pause.count() > 0 ? 1 : 65536, 'x'));
        res.set_chunked_content_provider(
            reply.contentType, [this, body, pause](std::size_t offset, httplib::DataSink& sink) {
                if (mStopping)
                    return false;
                if (pause.count() > 0)
                    std::this_thread::sleep_for(pause);
                // When trickling, the offset counts the bytes sent so far, so the body "abc"
                // yields a, b, c, a and so on. Without a pause the whole body is sent each time.
                const char* data = pause.count() > 0 ? body->data() + offset % body->size() : body->data();
                const std::size_t size = pause.count() > 0 ? 1 : body->size();
                if (!sink.write(data, size))
                    return false; // the client hung up
                // Counts body bytes the sink accepted, without the framing of the chunks.
                mStreamed += size;
                return true;
            });
    }

    Scheme mScheme;
    std::atomic<bool> mStopping{false};
    std::atomic<std::uint64_t> mStreamed{0};
    std::unique_ptr<httplib::Server> mServer;
    std::unique_ptr<detail::RawHttpListener> mRaw;
    std::thread mThread;
    std::atomic<bool> mListenEnded{false};
    int mPort = 0;
    std::string mCaFile;
    mutable std::mutex mMutex;
    std::map<std::string, Handler> mRoutes;
    std::vector<RecordedRequest> mRequests;
};

FakeServer::FakeServer(Scheme scheme) : mImpl(std::make_unique<Impl>(scheme)) {}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
FakeServer::~FakeServer() = default;

void FakeServer::on(const std::string& method, const std::string& path, Handler handler)
{
    mImpl->route(method, path, std::move(handler));
}

void FakeServer::reply(const std::string& method, const std::string& path, Reply reply)
{
    on(method, path, [reply](const RecordedRequest&) { return reply; });
}

void FakeServer::replySequence(const std::string& method, const std::string& path, std::vector<Reply> replies)
{
    // An empty list would make size() - 1 below wrap round to a huge index.
    if (replies.empty())
        throw std::invalid_argument("FakeServer::replySequence: no replies");
    // dispatch() copies the handler for each request, so the position is held through shared
    // pointers; a counter inside the lambda would start again in each copy. The separate mutex is
    // needed because handlers run outside the server's lock.
    auto queue = std::make_shared<std::vector<Reply>>(std::move(replies));
    auto next = std::make_shared<std::size_t>(0);
    auto mutex = std::make_shared<std::mutex>();
    on(method, path, [queue, next, mutex](const RecordedRequest&) {
        std::lock_guard lock(*mutex);
        // Three replies give the indexes 0, 1, 2, 2 for four requests.
        const auto index = std::min(*next, queue->size() - 1);
        ++*next;
        return (*queue)[index];
    });
}

int FakeServer::port() const noexcept
{
    return mImpl->mPort;
}

std::string FakeServer::baseUrl() const
{
    const bool plain = mImpl->mScheme == Scheme::Http || mImpl->mScheme == Scheme::HttpRaw;
    return std::string(plain ? "http" : "https") + "://127.0.0.1:" + std::to_string(port());
}

std::string FakeServer::caFile() const
{
    return mImpl->mCaFile;
}

// Returns a copy taken under the lock, so the caller can walk through it while more requests
// arrive.
std::vector<RecordedRequest> FakeServer::requests() const
{
    std::lock_guard lock(mImpl->mMutex);
    return mImpl->mRequests;
}

// Counts requests of whatever method, including those answered with 404.
std::size_t FakeServer::count(const std::string& path) const
{
    std::lock_guard lock(mImpl->mMutex);
    return static_cast<std::size_t>(std::count_if(mImpl->mRequests.begin(), mImpl->mRequests.end(),
                                                  [&](const RecordedRequest& r) { return r.path == path; }));
}

std::uint64_t FakeServer::streamedBytes() const noexcept
{
    return mImpl->mStreamed;
}

// Forgets the records alone: routes, the position in a reply sequence and the streamed byte count
// stay as they are.
void FakeServer::clearRequests()
{
    std::lock_guard lock(mImpl->mMutex);
    mImpl->mRequests.clear();
}

} // namespace testkit
