/*
 * Runs an HTTP server on one thread that drives core.ioc. start() opens the listening socket, then
 * spawns the accept loop and the thread; each accepted socket gets an HttpSession, whose coroutine
 * reads a request, passes it to core.handler, waits for the outcome and writes it, or gives the
 * stream away to a WebSocket session. The core's lists hold weak references and are changed on the
 * server thread, so other threads reach them through post(). closeWebSockets() has to come before
 * stop(), because after stop() it returns without doing anything.
 */
#include "src/features/api_server/infrastructure/http_server.hpp"

#include <array>

#include <boost/asio/dispatch.hpp>
#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include "src/core/errors/error_text.hpp"
#include "src/core/util/json.hpp"
#include "src/features/api_server/domain/entities/error_entity.hpp"
#include "src/features/api_server/infrastructure/server_core.hpp"
#include "src/features/api_server/infrastructure/websocket_session.hpp"

namespace quorvel {

// ---------------------------------------------------------------------------------------------------------
// One HTTP connection: reads requests one after the other, hands each to the pipeline, writes the answers.

class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(HttpServer::Core& core, tcp::socket socket) : _core(core), _stream(std::move(socket)) {}

    // Taking the pointer by value puts it in the coroutine frame, which keeps the session alive
    // until _serve() ends. A plain member coroutine would hold just a raw this.
    static net::awaitable<void> run(std::shared_ptr<HttpSession> self) { co_await self->_serve(); }

    // Closing makes the pending read or write complete with an error, on which _serve() returns by
    // itself. Must run on the server thread, like the coroutine that uses the stream.
    void closeSocket() {
        beast::error_code ignored;
        _stream.socket().close(ignored);
    }

  private:
    // The pipeline answers at once (then no suspension is needed) or later from a posted task. This slot
    // receives the outcome either way and resumes the waiting coroutine when it arrives later.
    struct OutcomeSlot {
        // Not atomic and not locked: complete() has to be called on the thread that runs the
        // session's coroutine.
        bool ready{false};
        HttpOutcome outcome;
        // Empty unless the coroutine is suspended. While set, it owns the suspended coroutine,
        // which in turn owns this slot; complete() breaks that circle by emptying it.
        std::function<void()> resume;

        void complete(HttpOutcome result) {
            // The first outcome wins. A handler that answers and then throws reaches this a second
            // time from the catch in _runPipeline(), and the answer already given stands.
            if (ready) {
                return;
            }
            ready = true;
            outcome = std::move(result);
            // With nobody waiting yet, the outcome is just stored, and _runPipeline() finds ready
            // set and does not suspend.
            if (auto resumeNow = std::exchange(resume, nullptr)) {
                resumeNow();
            }
        }
    };

    net::awaitable<void> _serve();
    net::awaitable<HttpOutcome> _runPipeline(std::shared_ptr<const HttpRequest> request);
    // Gives false when the connection failed or made no progress within the timeout; the caller
    // then ends the session, since part of the answer may already be out.
    net::awaitable<bool> _write(http::response<http::string_body>& response);
    // Writes the header, then the file's first size() bytes straight from the file (sendfile). False when
    // the connection failed or went silent, or the file turned out shorter than announced.
    net::awaitable<bool> _writeFile(http::response<http::empty_body>& header, const OpenFile& file);
    // Waits until the socket takes more bytes, at most the inactivity timeout.
    net::awaitable<bool> _waitUntilWritable();
    // Answers a request that cannot be served (malformed, too large), then closes the connection.
    net::awaitable<void> _refuse(http::status status, const char* message);

    // A plain reference: the core must outlive the session, whose coroutine runs on the core's
    // io_context.
    HttpServer::Core& _core;
    beast::tcp_stream _stream;
    // Lives as long as the connection, because a read may take in bytes beyond the current
    // request; the next round of _serve() parses them first.
    beast::flat_buffer _buffer;
};

namespace {

// Tells bytes that are not valid HTTP, which deserve an answer, from a peer that left or a socket
// error, which do not. Beast's own errors share one category object, so comparing addresses is
// enough. The body and header limits belong to that category too, so callers must test for them
// first.
bool isHttpParseError(const beast::error_code& ec) {
    return &ec.category() == &http::make_error_code(http::error::bad_target).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

// Copies the request line and headers but moves the body out, so afterwards the message has its
// headers and no usable body. The WebSocket handover in _serve() still needs those headers.
std::shared_ptr<HttpRequest> toHttpRequest(http::request<http::string_body>& message) {
    auto request = std::make_shared<HttpRequest>();
    // The text form also covers methods that Beast has no verb for; they arrive as the client
    // wrote them.
    const auto method = message.method_string();
    request->method.assign(method.data(), method.size());
    const auto target = message.target();
    request->target.assign(target.data(), target.size());
    splitRequestTarget(request->target, request->path, request->query);
    request->version = message.version();
    request->headers.reserve(8);
    for (const auto& field : message) {
        const auto name = field.name_string();
        const auto value = field.value();
        request->headers.emplace_back(std::string(name.data(), name.size()),
                                      std::string(value.data(), value.size()));
    }
    request->body = std::move(message.body());
    return request;
}

// HTTP/1.0 has no interim answers, so an Expect header from such a client is passed over.
bool wantsContinue(const http::request<http::string_body>& message) {
    const auto expect = message[http::field::expect];
    return message.version() >= 11 && beast::iequals(expect, "100-continue");
}

}  // namespace

net::awaitable<void> HttpSession::_serve() {
    const auto timeout = _core.limits.ioTimeout;
    beast::error_code ec;
    for (;;) {
        // A parser handles a single message, so each round needs a new one; unread bytes carry
        // over in _buffer.
        http::request_parser<http::string_body> parser;
        // Always an explicit limit: Beast's default (1 MiB) would refuse photos.
        parser.body_limit(_core.limits.bodyLimit);

        // Set once for the whole header, so this one timeout covers both the idle wait for the
        // next request and the reading of all its header bytes. A client that sends them one by
        // one does not extend it.
        _stream.expires_after(timeout);
        co_await http::async_read_header(_stream, _buffer, parser,
                                         net::redirect_error(net::use_awaitable, ec));
        if (ec == http::error::body_limit) {
            co_await _refuse(http::status::payload_too_large, "Request body too large");
            co_return;
        }
        if (ec == http::error::header_limit) {
            co_await _refuse(http::status::request_header_fields_too_large, "Request headers too large");
            co_return;
        }
        if (isHttpParseError(ec)) {
            co_await _refuse(http::status::bad_request, "Malformed request");
            co_return;
        }
        if (ec) {
            co_return;  // the peer closed or went silent between requests
        }

        auto& message = parser.get();
        // Refused on the announced length alone, before any 100 Continue, so that a client waiting
        // for permission does not send a body that would be thrown away.
        if (const auto length = parser.content_length(); length && *length > _core.limits.bodyLimit) {
            co_await _refuse(http::status::payload_too_large, "Request body too large");
            co_return;
        }
        // A request without a body is complete once its header is read and skips this block.
        if (!parser.is_done()) {
            if (wantsContinue(message)) {
                // The client may hold back the body until this interim answer arrives; without it
                // both sides could wait for each other.
                http::response<http::empty_body> goOn{http::status::continue_, 11};
                _stream.expires_after(timeout);
                co_await http::async_write(_stream, goOn, net::redirect_error(net::use_awaitable, ec));
                if (ec) {
                    co_return;
                }
            }
            while (!parser.is_done()) {
                // Renewed for each piece, unlike the header's timeout: a long upload may go on as
                // long as no single pause exceeds the limit.
                _stream.expires_after(timeout);
                co_await http::async_read_some(_stream, _buffer, parser,
                                               net::redirect_error(net::use_awaitable, ec));
                if (ec == http::error::body_limit) {
                    co_await _refuse(http::status::payload_too_large, "Request body too large");
                    co_return;
                }
                if (isHttpParseError(ec)) {
                    co_await _refuse(http::status::bad_request, "Malformed request");
                    co_return;
                }
                if (ec) {
                    co_return;
                }
            }
        }

        const bool isHead = message.method() == http::verb::head;
        const bool keepAlive = message.keep_alive();
        auto request = toHttpRequest(message);
        HttpOutcome outcome = co_await _runPipeline(std::move(request));
        // A failed pipeline becomes an ordinary 500 answer and takes the normal write path below,
        // so the connection can stay open for the next request. The cause goes to the log, not to
        // the client.
        if (outcome.error) {
            _core.logEscapedError("Request pipeline", outcome.error);
            outcome.response = jsonErrorResponse(500, ApiErrorCode::internalError, "Internal server error");
        }
        HttpResponse& answer = outcome.response;

        if (answer.webSocketUpgrade) {
            // The stream is moved away, so this session must not touch it again and has to end
            // here.
            startWebSocketSession(_core, std::move(_stream), std::move(message),
                                  std::move(answer.webSocketUpgrade));
            co_return;
        }

        // HEAD takes the path below even when the answer names a file, since no file bytes may be
        // sent for it.
        if (answer.file && !isHead) {
            http::response<http::empty_body> header;
            header.version(message.version());
            header.result(static_cast<unsigned>(answer.status));
            for (auto& [name, value] : answer.headers) {
                // insert() keeps repeated names as separate lines, where set() would leave just
                // the last; an answer with two Set-Cookie headers needs both.
                header.insert(name, value);
            }
            header.keep_alive(keepAlive);
            // Commits to an exact number of bytes. The client finds the start of the next answer
            // by this count, so _writeFile() must deliver all of them or the connection must end.
            header.content_length(answer.file->size());
            if (!co_await _writeFile(header, *answer.file)) {
                co_return;
            }
            if (!keepAlive) {
                // Ends the sending side after the bytes already queued; the socket itself closes
                // when the session is destroyed.
                _stream.socket().shutdown(tcp::socket::shutdown_send, ec);
                co_return;
            }
            continue;
        }

        http::response<http::string_body> response;
        response.version(message.version());
        response.result(static_cast<unsigned>(answer.status));
        for (auto& [name, value] : answer.headers) {
            response.insert(name, value);
        }
        if (!isHead) {
            response.body() = std::move(answer.body);
        }
        response.keep_alive(keepAlive);
        response.prepare_payload();  // Content-Length from the body; "0" for HEAD
        if (!co_await _write(response)) {
            co_return;
        }
        if (!response.keep_alive()) {
            _stream.socket().shutdown(tcp::socket::shutdown_send, ec);
            co_return;
        }
    }
}

net::awaitable<HttpOutcome> HttpSession::_runPipeline(std::shared_ptr<const HttpRequest> request) {
    auto slot = std::make_shared<OutcomeSlot>();
    try {
        // The callback shares ownership of the slot, so an outcome that arrives after this
        // coroutine is gone still has somewhere to go.
        _core.handler(request, [slot](HttpOutcome outcome) { slot->complete(std::move(outcome)); });
    } catch (...) {
        // An exception thrown by the handler itself takes the same way as a reported error, and
        // _serve() turns both into a 500.
        slot->complete(HttpOutcome{{}, std::current_exception()});
    }
    // Testing and then suspending leaves no gap for a lost outcome, because complete() runs on
    // this same thread and cannot come in between.
    if (!slot->ready) {
        // g++ 12 may destroy temporaries of a co_await expression twice: nothing in this one owns anything
        // (the slot stays alive through the local above).
        OutcomeSlot* const waiting = slot.get();
        co_await net::async_initiate<decltype(net::use_awaitable), void()>(
            [waiting](auto handler) {
                // std::function needs a copyable callable, but the coroutine's handler can only be
                // moved; the shared pointer bridges the two.
                auto shared = std::make_shared<decltype(handler)>(std::move(handler));
                waiting->resume = [shared] {
                    auto executor = net::get_associated_executor(*shared);
                    // Resumes on the coroutine's own executor. When complete() already runs there,
                    // the coroutine may continue inside that call, before complete() returns.
                    net::dispatch(executor, std::move(*shared));
                };
            },
            net::use_awaitable);
    }
    // The outcome is a member of the slot, not a local, so it would be copied without the explicit
    // move.
    co_return std::move(slot->outcome);
}

net::awaitable<bool> HttpSession::_write(http::response<http::string_body>& response) {
    http::response_serializer<http::string_body> serializer{response};
    beast::error_code ec;
    while (!serializer.is_done()) {
        // Inactivity, not total time: a large photo takes a while on a slow network.
        _stream.expires_after(_core.limits.ioTimeout);
        co_await http::async_write_some(_stream, serializer, net::redirect_error(net::use_awaitable, ec));
        if (ec) {
            co_return false;
        }
    }
    co_return true;
}

net::awaitable<bool> HttpSession::_writeFile(http::response<http::empty_body>& header, const OpenFile& file) {
    std::string head;
    http::response_serializer<http::empty_body> serializer{header};
    // Makes the serializer stop after the header, which is collected in head so that plain send()
    // calls can write it ahead of the file.
    serializer.split(true);
    beast::error_code ec;
    while (!ec && !serializer.is_header_done()) {
        serializer.next(ec, [&](beast::error_code&, const auto& buffers) {
            const std::size_t size = beast::buffer_bytes(buffers);
            const std::size_t start = head.size();
            head.resize(start + size);
            net::buffer_copy(net::buffer(head.data() + start, size), buffers);
            // Marks the copied bytes as taken; without it next() would offer the same buffers
            // again and the header would never be done.
            serializer.consume(size);
        });
    }
    if (ec) {
        co_return false;
    }

    auto& socket = _stream.socket();
    // send() and sendfile() below bypass Asio. On a blocking descriptor they would halt the whole
    // server thread until a slow client reads, instead of returning EAGAIN.
    if (!socket.native_non_blocking()) {  // set already by the reads before, as a rule
        socket.native_non_blocking(true, ec);
        if (ec) {
            co_return false;
        }
    }
    const int out = socket.native_handle();
    const std::uint64_t size = file.size();
    // The header waits for the first bytes of the body (MSG_MORE), so that both leave in one segment.
    std::size_t headDone = 0;
    // send() may take just a part: if 120 of 200 header bytes go out, headDone is 120 and the next
    // call offers the remaining 80. An empty file gets no MSG_MORE, as no body would follow to
    // push the header out.
    while (headDone < head.size()) {
        const ssize_t count = ::send(out, head.data() + headDone, head.size() - headDone,
                                     MSG_NOSIGNAL | (size > 0 ? MSG_MORE : 0));
        if (count >= 0) {
            headDone += static_cast<std::size_t>(count);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!co_await _waitUntilWritable()) {
                co_return false;
            }
        } else if (errno != EINTR) {
            co_return false;
        }
    }
    off_t offset = 0;
    // sendfile() advances offset by itself. For a file of 100,000 bytes of which 60,000 are taken,
    // offset becomes 60,000 and the next call asks for 40,000.
    while (static_cast<std::uint64_t>(offset) < size) {
        const ssize_t count =
            ::sendfile(out, file.descriptor(), &offset, static_cast<std::size_t>(size - offset));
        if (count > 0) {
            continue;
        }
        if (count == 0) {
            co_return false;  // the file is shorter than the Content-Length sent: only closing tells
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!co_await _waitUntilWritable()) {
                co_return false;
            }
        } else if (errno != EINTR) {
            co_return false;
        }
    }
    co_return true;
}

net::awaitable<bool> HttpSession::_waitUntilWritable() {
    // The timer's handler may run after this frame is gone: it holds the session and its own flag.
    auto timedOut = std::make_shared<bool>(false);
    // The stream's own expiry covers only operations made through the stream. This wait goes to
    // the socket directly and therefore needs a timer of its own.
    net::steady_timer timer(_stream.get_executor(), _core.limits.ioTimeout);
    timer.async_wait([self = shared_from_this(), timedOut](const beast::error_code& ec) {
        if (!ec) {
            *timedOut = true;
            beast::error_code ignored;
            // Cancelling makes the wait below complete with an error, which resumes the coroutine.
            self->_stream.socket().cancel(ignored);
        }
    });
    beast::error_code ec;
    co_await _stream.socket().async_wait(tcp::socket::wait_write,
                                         net::redirect_error(net::use_awaitable, ec));
    timer.cancel();
    co_return !ec && !*timedOut;
}

net::awaitable<void> HttpSession::_refuse(http::status status, const char* message) {
    // The version is fixed, as a request that failed to parse may not have given a usable one.
    http::response<http::string_body> response{status, 11};
    response.set(http::field::content_type, std::string(jsonContentType));
    response.body() = errorResponseJson(ApiErrorCode::invalidRequest, message);
    response.keep_alive(false);
    response.prepare_payload();
    if (!co_await _write(response)) {
        co_return;
    }
    // Let the client read the answer: stop sending, then discard what it still sends for a moment, so that
    // closing does not reset the connection under an answer not yet read.
    beast::error_code ec;
    _stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    std::array<char, 64 * 1024> discard{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!ec && std::chrono::steady_clock::now() < deadline) {
        // An absolute deadline, so a client that keeps sending cannot prolong the two seconds. The
        // loop ends sooner when the client closes, which arrives as an error.
        _stream.expires_at(deadline);
        co_await _stream.async_read_some(net::buffer(discard), net::redirect_error(net::use_awaitable, ec));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Core

HttpServer::Core::Core(ILogRepository& logRepository, HttpServerLimits limits)
    : log(logRepository), limits(limits) {}

// Covers a core destroyed while its thread was never joined, since destroying a joinable
// std::thread terminates the process. After HttpServer::stop() there is nothing left to do here.
HttpServer::Core::~Core() {
    if (thread.joinable()) {
        ioc.stop();
        thread.join();
    }
}

void HttpServer::Core::post(std::function<void()> task) {
    // net::post() never runs the task inside the call, even on the server thread, so the caller's
    // current task finishes first.
    net::post(ioc, std::move(task));
}

void HttpServer::Core::postAfter(std::chrono::milliseconds delay, std::function<void()> task) {
    // Timers are created on the server thread, where they are also cancelled when the server stops.
    net::post(ioc, [this, delay, task = std::move(task)]() mutable {
        auto timer = std::make_shared<net::steady_timer>(ioc, delay);
        if (++_additionsSincePrune % 64 == 0) {
            _prune(_timers);
        }
        _timers.push_back(timer);
        // The handler owns the timer and keeps it alive until it fires; _timers refers to it
        // weakly, just for cancelling. A cancelled timer reports an error, and its task is then
        // dropped without running.
        timer->async_wait([timer, task = std::move(task)](const beast::error_code& ec) {
            if (!ec) {
                task();
            }
        });
    });
}

bool HttpServer::Core::runsInThisThread() const {
    return threadId.load() == std::this_thread::get_id();
}

void HttpServer::Core::addHttpSession(const std::shared_ptr<HttpSession>& session) {
    if (++_additionsSincePrune % 64 == 0) {
        _prune(_httpSessions);
        _prune(_webSockets);
    }
    // A weak entry: the coroutine owns the session, so one that has ended leaves an entry whose
    // lock() gives null.
    _httpSessions.push_back(session);
}

void HttpServer::Core::addWebSocket(const std::shared_ptr<WebSocketSession>& session) {
    // Counted apart from the list, which may still hold entries of ended sessions. Each addition
    // must be matched by exactly one webSocketFinished(), or the count never returns to zero and
    // closeAllWebSockets() never reports.
    ++_openWebSockets;
    _webSockets.push_back(session);
}

void HttpServer::Core::webSocketFinished() {
    --_openWebSockets;
    // Reaching zero in normal running means nothing; the callback is set only while
    // closeAllWebSockets() waits.
    if (_openWebSockets == 0 && _onAllWebSocketsClosed) {
        if (_webSocketCloseTimer) {
            _webSocketCloseTimer->cancel();
            _webSocketCloseTimer.reset();
        }
        // Cleared before the call, so it runs once even if the callback leads back here.
        std::exchange(_onAllWebSocketsClosed, nullptr)();
    }
}

void HttpServer::Core::closeAllWebSockets(std::function<void()> onAllClosed) {
    // With no open connection webSocketFinished() would never be called, so the answer has to be
    // given here.
    if (_openWebSockets == 0) {
        onAllClosed();
        return;
    }
    _onAllWebSocketsClosed = std::move(onAllClosed);
    // All at once: a close handshake waits for the device's answer.
    for (const auto& entry : _webSockets) {
        if (const auto session = entry.lock()) {
            session->closeGracefully();
        }
    }
    _webSocketCloseTimer = std::make_shared<net::steady_timer>(ioc, limits.webSocketCloseTimeout);
    _webSocketCloseTimer->async_wait([this](const beast::error_code& ec) {
        if (ec) {
            return;
        }
        // Time is up: the remaining sockets are closed without waiting for the handshake.
        // onAllClosed is not called from here; it still comes from webSocketFinished() when the
        // last session reports its end.
        for (const auto& entry : _webSockets) {
            if (const auto session = entry.lock()) {
                session->closeSocket();
            }
        }
    });
}

// Must run on the server thread. It ends nothing directly: closing and cancelling make the pending
// operations complete with errors, and each coroutine then returns on its own.
void HttpServer::Core::dropEverything() {
    beast::error_code ignored;
    acceptor.close(ignored);
    for (const auto& entry : _httpSessions) {
        if (const auto session = entry.lock()) {
            session->closeSocket();
        }
    }
    for (const auto& entry : _webSockets) {
        if (const auto session = entry.lock()) {
            session->closeSocket();
        }
    }
    // Otherwise run() would go on until the longest delay had passed, and the tasks would still be
    // executed.
    for (const auto& entry : _timers) {
        if (const auto timer = entry.lock()) {
            timer->cancel();
        }
    }
    if (_webSocketCloseTimer) {
        _webSocketCloseTimer->cancel();
    }
    // The guard keeps run() from returning while idle. Once it is gone, run() returns as soon as
    // the last pending operation has completed.
    workGuard.reset();
}

void HttpServer::Core::logEscapedError(std::string_view what, const std::exception_ptr& error) {
    // co_spawn also reports a normal end, with a null exception, and that is not logged.
    if (error) {
        log.logException("[DEBUG] HttpServer: " + std::string(what) + " failed", error);
    }
}

namespace {

net::awaitable<void> acceptConnections(HttpServer::Core& core) {
    for (;;) {
        beast::error_code ec;
        tcp::socket socket = co_await core.acceptor.async_accept(net::redirect_error(net::use_awaitable, ec));
        // Closing the acceptor in dropEverything() ends the loop here; the second test catches a
        // close that came with a different result.
        if (ec == net::error::operation_aborted || !core.acceptor.is_open()) {
            co_return;
        }
        if (ec) {
            // Out of file descriptors, typically: give the open connections a moment to end.
            core.log.logWarning("[DEBUG] HttpServer: Accepting a connection failed: " + ec.message());
            // Without the pause a lasting error would make this loop spin and flood the log.
            net::steady_timer pause(core.ioc, std::chrono::milliseconds(100));
            co_await pause.async_wait(net::redirect_error(net::use_awaitable, ec));
            continue;
        }
        // A failure here is ignored: the connection still works, with small writes perhaps
        // delayed.
        socket.set_option(tcp::no_delay(true), ec);
        auto session = std::make_shared<HttpSession>(core, std::move(socket));
        // Must come before the spawn, which moves the session pointer away. Registered, the
        // session can be reached by dropEverything().
        core.addHttpSession(session);
        net::co_spawn(
            core.ioc, HttpSession::run(std::move(session)),
            [&core](const std::exception_ptr& error) { core.logEscapedError("HTTP session", error); });
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// HttpServer

HttpServer::HttpServer(ILogRepository& logRepository, HttpServerLimits limits)
    : _core(std::make_shared<Core>(logRepository, limits)) {}

HttpServer::~HttpServer() {
    stop();
}

std::shared_ptr<IServerLoop> HttpServer::loop() const {
    // Shares ownership, so the core can outlive the HttpServer for as long as someone holds the
    // loop; tasks posted after the stop are then never run.
    return _core;
}

void HttpServer::start(const std::string& address, std::uint16_t port, HttpHandler handler) {
    const tcp::endpoint endpoint(net::ip::make_address(address), port);
    auto& acceptor = _core->acceptor;
    // These calls throw on failure, for example when the port is taken. No thread runs yet and
    // _running is still false, so the later stop() does nothing.
    acceptor.open(endpoint.protocol());
    acceptor.set_option(net::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(net::socket_base::max_listen_connections);
    // Read back from the socket, because port 0 lets the system choose a free one.
    _port = acceptor.local_endpoint().port();

    // Set before the thread starts, so the server thread sees it without a lock.
    _core->handler = std::move(handler);
    Core& core = *_core;
    net::co_spawn(core.ioc, acceptConnections(core), [&core](const std::exception_ptr& error) {
        core.logEscapedError("Accepting connections", error);
    });
    core.thread = std::thread([&core] {
        core.threadId = std::this_thread::get_id();
        // Writing to a connection the peer has closed must fail with EPIPE, not raise SIGPIPE (sendfile
        // has no MSG_NOSIGNAL).
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        pthread_setname_np(pthread_self(), "quorvel-http");
        // An exception from a task leaves run() but does not stop the io_context, so run() may be
        // called again at once and the remaining work goes on. A normal return means that the work
        // is finished or the loop was stopped.
        for (;;) {
            try {
                core.ioc.run();
                break;
            } catch (...) {
                core.logEscapedError("A server task", std::current_exception());
            }
        }
        // Lets stop() wait with a time limit, which join() cannot do.
        core.threadEnded.set_value();
    });
    _running = true;
}

std::uint16_t HttpServer::port() const {
    return _port;
}

// Blocks until the task has run and rethrows what it threw. While the server runs, it must not be
// called on the server thread, which would wait for a task that it alone can execute. Without a
// running server the task runs directly in the caller.
void HttpServer::runOnServerThread(const std::function<void()>& task) {
    if (!_running) {
        task();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    // The task is captured by reference, which holds because the caller stays in get() until the
    // task has finished.
    _core->post([&task, done] {
        try {
            task();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    future.get();
}

void HttpServer::closeWebSockets() {
    if (!_running) {
        return;
    }
    // Shared with the callback, because the wait below may give up first and the callback would
    // still set the value later.
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    Core& core = *_core;
    core.post([&core, done] { core.closeAllWebSockets([done] { done->set_value(); }); });
    // The server thread forces the close after the timeout; the margin only guards against a stuck loop.
    future.wait_for(core.limits.webSocketCloseTimeout + std::chrono::seconds(2));
}

void HttpServer::stop() {
    if (!_running) {
        return;
    }
    // Cleared first, so that the destructor's call after an explicit stop() returns early;
    // get_future() below would throw if called a second time.
    _running = false;
    Core& core = *_core;
    auto ended = core.threadEnded.get_future();
    core.post([&core] { core.dropEverything(); });
    // Closed connections end at once; a handler still busy on the work pool holds its connection's task
    // until it returns. Past this bound the loop is stopped and what it still holds is destroyed with it.
    if (ended.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
        // Makes run() return without waiting for pending operations, so that the join below can
        // finish.
        core.ioc.stop();
    }
    core.thread.join();
    core.handler = nullptr;  // it may hold the loop: let the core go once the last task has let it go
}

}  // namespace quorvel
