#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "src/features/api_server/infrastructure/http/http_pipeline.hpp"
#include "src/features/api_server/infrastructure/http/request_body_sink.hpp"
#include "src/features/api_server/infrastructure/http/server_loop.hpp"
#include "src/features/log/domain/repositories/ilog_repository.hpp"

namespace quorvel {

struct HttpServerLimits {
    // Largest request body accepted (photo uploads); a larger one is answered 413 without being read.
    std::uint64_t bodyLimit{512ull * 1024 * 1024};
    // Inactivity allowed while a request is read or a response written (reset at every byte received or
    // sent), and while a kept-alive connection waits for its next request.
    std::chrono::milliseconds ioTimeout{std::chrono::seconds(60)};
    // A streamed body is handed to its sink in pieces of this size; the connection reads on while no more
    // than maxBodyBytesWaiting bytes wait to be taken.
    std::size_t bodyPieceBytes{256 * 1024};
    std::size_t maxBodyBytesWaiting{1024 * 1024};
    // How long stop() waits for the devices to answer the close frames of their WebSockets.
    std::chrono::milliseconds webSocketCloseTimeout{std::chrono::seconds(1)};
    // HTTP connections are spread over this many threads, each with its own loop (at least one).
    unsigned connectionThreads{defaultConnectionThreads()};

    // One per core, at most four: beyond that the devices of a practice gain nothing.
    [[nodiscard]] static unsigned defaultConnectionThreads();
};

// The HTTP/1.1 and WebSocket transport. The server thread's event loop holds the listening socket, every
// WebSocket and the posted tasks and timers; HTTP connections are spread over a few connection threads,
// each with its own loop, so that requests of several devices are read and answered on several cores (a
// connection that becomes a WebSocket moves to the server thread). It reads each request (the body whole, or streamed to a sink with a bound on the
// bytes waiting to be taken), hands it to the pipeline as plain structs, and writes the answer (a file body straight from the file, with sendfile); keep-alive, HEAD,
// 100-continue, body and header limits are handled here. An answer completed on another thread (the work
// pool) starts leaving from that thread, without waiting for the server thread to wake up; the server
// thread sends what the socket did not take at once, then reads the next request. The process ignores
// SIGPIPE from start() on.
// Malformed requests get 400 (headers above the limits 431, bodies above the limit 413) and the
// connection is closed. WebSockets get no idle timeout and no server pings.
class HttpServer {
  public:
    explicit HttpServer(ILogRepository& logRepository, HttpServerLimits limits = {});
    // Stops a running server.
    ~HttpServer();

    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // The server thread's loop (WebSockets, posted tasks, timers); valid from construction until the last holder lets it go. Tasks posted to
    // it before start() run once the server has started.
    [[nodiscard]] std::shared_ptr<IServerLoop> loop() const;

    // Binds address:port (port 0: an ephemeral port) and serves every request through handler, called on
    // the thread of the request's connection. A request whose head bodySinkFor answers with a sink has its
    // body streamed to that sink instead of held in memory. Throws std::system_error when binding fails
    // (port taken). Only once per object.
    void start(const std::string& address, std::uint16_t port, HttpHandler handler,
               BodySinkFactory bodySinkFor = {});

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
