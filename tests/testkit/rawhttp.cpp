/*
 * Answers HTTP/1.1 requests on a loopback socket, reading and writing the messages by hand. The
 * constructor binds, then starts one thread running loop(), which accepts a connection, lets
 * serve() handle it and closes it before taking the next. In serve() the data goes from
 * readUntil() through parseHead() to the dispatch function, whose Reply is sent back. Dispatch
 * therefore runs on the listener's thread, so state it shares with the test needs its own
 * synchronisation. The destructor raises mStop and joins that thread.
 */
#include "testkit/rawhttp.h"

#include <cctype>
#include <stdexcept>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testkit::detail {

namespace {

// Limits each single wait for data, not the whole request: a peer that sends something every 4
// seconds is still read to the end.
constexpr int kWaitMs = 5000;

// Decodes form encoding: "a%20b+c" gives "a b c". A '%' without two hex digits after it is copied
// as it is, so "50%" stays "50%" and std::stoi only ever sees valid digits.
std::string decoded(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1]))
                   && std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Reads until @p done says the data is complete; false when the peer stops first.
template <class Done>
bool readUntil(int fd, std::string& data, Done done)
{
    char buf[16384];
    // Asked before the first read too: a body that arrived together with the head must not wait
    // for bytes that will not come.
    while (!done(data)) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kWaitMs) <= 0)
            return false;
        const auto n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        data.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

// send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed
// connection into an error instead of a SIGPIPE that would end the test process; on an error the
// rest is dropped silently.
void sendAll(int fd, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        const auto n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

// Expects the request line and headers, each ended by CRLF, without the closing empty line. The
// target is what lies between the first and the last space: "GET /a?x=1 HTTP/1.1" gives target
// "/a?x=1", path "/a" and the parameter x = "1".
RecordedRequest parseHead(const std::string& head)
{
    RecordedRequest r;
    const auto lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const auto sp1 = line.find(' ');
    const auto sp2 = line.rfind(' ');
    r.method = line.substr(0, sp1);
    r.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const auto q = r.target.find('?');
    r.path = decoded(r.target.substr(0, q));
    if (q != std::string::npos) {
        std::size_t start = q + 1;
        while (start < r.target.size()) {
            const auto end = std::min(r.target.find('&', start), r.target.size());
            const std::string pair = r.target.substr(start, end - start);
            const auto eq = pair.find('=');
            // Split before decoding, so an encoded "%3D" or "%26" stays inside its name or value.
            // Only the first '=' separates: "a=b=c" gives "b=c", and a bare "a" gives an empty
            // value.
            r.params.emplace(decoded(pair.substr(0, eq)), eq == std::string::npos ? "" : decoded(pair.substr(eq + 1)));
            start = end + 1;
        }
    }
    std::size_t pos = lineEnd + 2;
    while (pos < head.size()) {
        const auto end = head.find("\r\n", pos);
        const std::string h = head.substr(pos, end - pos);
        pos = end + 2;
        const auto colon = h.find(':');
        if (colon == std::string::npos)
            continue;
        const auto valueStart = h.find_first_not_of(' ', colon + 1);
        r.headers.emplace(h.substr(0, colon), valueStart == std::string::npos ? "" : h.substr(valueStart));
    }
    return r;
}

} // namespace

RawHttpListener::RawHttpListener(Dispatch dispatch) : mDispatch(std::move(dispatch))
{
    mListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in addr is still 0, so bind() takes a free one and getsockname() writes the chosen
    // port back into addr.
    if (mListen < 0 || ::bind(mListen, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(mListen, 16) != 0
        || ::getsockname(mListen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("FakeServer: cannot bind 127.0.0.1");
    mPort = ntohs(addr.sin_port);
    // Comes last because loop() uses the listening socket at once.
    mThread = std::thread([this] { loop(); });
}

// The join must come before the close, since loop() still polls and accepts on mListen. A request
// being served is finished first, as the flag is read only between connections.
RawHttpListener::~RawHttpListener()
{
    mStop = true;
    if (mThread.joinable())
        mThread.join();
    ::close(mListen);
}

void RawHttpListener::loop()
{
    while (!mStop) {
        pollfd p{mListen, POLLIN, 0};
        // The short timeout lets an idle loop see mStop after about 20 ms.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        serve(fd);
        ::close(fd);
    }
}

void RawHttpListener::serve(int fd)
{
    std::string data;
    if (!readUntil(fd, data, [](const std::string& d) { return d.find("\r\n\r\n") != std::string::npos; }))
        return;
    // With the empty line's "\r\n\r\n" at offset 40, headEnd is 44 and parseHead() gets 42 bytes:
    // the last header keeps its CRLF and the empty line is left out.
    const auto headEnd = data.find("\r\n\r\n") + 4;
    RecordedRequest request = parseHead(data.substr(0, headEnd - 2));
    const std::string length = request.header("Content-Length");
    // Without a Content-Length the body counts as empty. Bytes beyond the total are not passed on.
    const std::size_t total = headEnd + (length.empty() ? 0 : std::stoul(length));
    if (!readUntil(fd, data, [total](const std::string& d) { return d.size() >= total; }))
        return;
    request.body = data.substr(headEnd, total - headEnd);

    const Reply reply = mDispatch(request);
    if (reply.reset) {
        // Lingering for 0 seconds makes the close in loop() send a reset instead of an orderly
        // end, so the client sees a broken connection.
        linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        return;
    }
    // A declaredLength replaces the real size in the header only; the body still goes out whole as
    // it is, so a reply can promise more bytes than it sends.
    std::string answer = "HTTP/1.1 " + std::to_string(reply.status) + " Fake\r\nContent-Type: " + reply.contentType
                         + "\r\nContent-Length: " + std::to_string(reply.declaredLength.value_or(reply.body.size()))
                         + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : reply.headers)
        answer += name + ": " + value + "\r\n";
    sendAll(fd, answer + "\r\n" + reply.body);
}

} // namespace testkit::detail
