#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "src/core/log/ilog_repository.hpp"
#include "src/features/api_server/infrastructure/http/body_plan.hpp"
#include "src/features/api_server/infrastructure/http/http_pipeline.hpp"
#include "src/features/api_server/infrastructure/http/server_loop.hpp"

namespace quorvel {

struct HttpServerLimits {
    // Largest request body accepted, streamed to its sink (photo uploads); a larger one is answered 413
    // without being read.
    std::uint64_t streamedBodyLimit{512ull * 1024 * 1024};
    // Largest request body held in memory (every request whose plan gives no sink); a larger one is answered
    // 413 before any of it is read, or, sent in chunks, as soon as it grows past this.
    std::uint64_t heldBodyLimit{1024 * 1024};
    // Inactivity allowed while a request is read or a response written (reset at every byte received or
    // sent), and while a kept-alive connection waits for its next request.
    std::chrono::milliseconds ioTimeout{std::chrono::seconds(60)};
    // A streamed body is handed to its sink in pieces of this size; the connection reads on while no more
    // than maxBodyBytesWaiting bytes wait to be taken.
    std::size_t bodyPieceBytes{256 * 1024};
    std::size_t maxBodyBytesWaiting{1024 * 1024};
    // How long stop() waits for the devices to answer the close frames of their WebSockets.
    std::chrono::milliseconds webSocketCloseTimeout{std::chrono::seconds(1)};
    // A WebSocket whose device stops reading is dropped once more than this many messages, or bytes, wait
    // to be sent on it, or once one write has waited this long for the device to take it. Nothing else
    // times a WebSocket out: an idle one stays open, and the server sends no pings.
    std::size_t webSocketMaxUnsentMessages{1000};
    std::size_t webSocketMaxUnsentBytes{8 * 1024 * 1024};
    std::chrono::milliseconds webSocketWriteTimeout{std::chrono::seconds(60)};
    // HTTP connections are spread over this many threads, each with its own loop (at least one).
    unsigned connectionThreads{defaultConnectionThreads()};

    // One per core, at most four: beyond that the devices of a practice gain nothing.
    [[nodiscard]] static unsigned defaultConnectionThreads();
};

// The HTTP/1.1 and WebSocket transport. The server thread's event loop holds the listening socket, every
// WebSocket and the posted tasks and timers; HTTP connections are spread over a few connection threads,
// each with its own loop, so that requests of several devices are read and answered on several cores (a
// connection that becomes a WebSocket moves to the server thread). It reads each request's head, plans its
// body from it (answered at once without the body, streamed to a sink with a bound on the bytes waiting to
// be taken, or held whole within a small limit), hands the request to the pipeline as plain structs, and
// writes the answer (a file body straight from the file, with sendfile); keep-alive, HEAD, 100-continue,
// body and header limits are handled here. An answer completed on another thread (the work pool) starts
// leaving from that thread, without waiting for the connection's thread to wake up; the connection's
// thread sends what the socket did not take at once, then reads the next request. The process ignores SIGPIPE
// from start() on. Malformed requests get 400 (headers above the limits 431, bodies above their limit 413)
// and the connection is closed. WebSockets get no idle timeout and no server pings; one whose device stops
// reading is dropped (see the limits).
class HttpServer {
  public:
    explicit HttpServer(ILogRepository& logRepository, HttpServerLimits limits = {});
    // Stops a running server.
    ~HttpServer();

    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // The server thread's loop (WebSockets, posted tasks, timers); valid from construction until the last
    // holder lets it go. Tasks posted to it before start() run once the server has started.
    [[nodiscard]] std::shared_ptr<IServerLoop> loop() const;

    // Binds address:port (port 0: an ephemeral port) and serves every request through handler, called on
    // the thread of the request's connection. planBody decides from each request's head what becomes of
    // its body (see BodyPlan); without it every body is held in memory. Throws std::system_error when
    // binding fails (port taken). Only once per object.
    void start(const std::string& address, std::uint16_t port, HttpHandler handler,
               BodyPlanner planBody = {});

    // The bound port; 0 before start().
    [[nodiscard]] std::uint16_t port() const;

    // Runs the task on the server thread and waits for it. Not from the server thread.
    void runOnServerThread(const std::function<void()>& task);

    // Sends a close frame (no code, no reason) on every WebSocket at once and waits until every one has
    // ended, at most webSocketCloseTimeout; then closes the sockets of those left. Each ends through its
    // onDone callback, run on the server thread. Not from the server thread.
    void closeWebSockets();

    // Closes the listening socket, drops every connection (nothing is drained) and ends the server thread
    // and the connection threads. Not from any of them. Nothing happens on a server that is not running.
    void stop();

    class Core;

  private:
    std::shared_ptr<Core> _core;
    bool _running{false};
    std::uint16_t _port{0};
};

}  // namespace quorvel
