#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "src/features/api_server/infrastructure/transport/outgoing_answer.hpp"
#include "src/features/api_server/infrastructure/transport/server_core.hpp"

namespace quorvel {

// One HTTP connection, on the thread of its loop: reads requests one after the other, hands each to the
// pipeline, writes the answers.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(HttpServer::Core& core, ConnectionLoop& loop, tcp::socket socket)
        : _core(core), _loop(loop), _stream(std::move(socket)), _shared(std::make_shared<SharedSocket>()) {
        _shared->descriptor = _stream.socket().native_handle();
    }
    ~HttpSession() { _shared->forget(); }

    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    static net::awaitable<void> run(std::shared_ptr<HttpSession> self) { co_await self->_serve(); }

    [[nodiscard]] ConnectionLoop& loop() const { return _loop; }

    // On the session's own thread.
    void closeSocket() {
        _shared->forget();
        beast::error_code ignored;
        _stream.socket().close(ignored);
    }

  private:
    // The socket as the thread that completes a request sees it. The socket has one writer at a time by
    // the order of the work: while a request is in the pipeline the connection's coroutine waits for its
    // outcome and writes nothing, so the thread that completes it (the work pool) starts sending the answer
    // at once, and only then hands it (what is left of it) to the connection's thread. The descriptor is noSocketHandle
    // once the socket is closed (or handed over to a WebSocket); the mutex keeps it from being closed in
    // the middle of that first send.
    struct SharedSocket {
        std::mutex mutex;
        SocketHandle descriptor{noSocketHandle};

        void forget() {
            std::lock_guard lock(mutex);
            descriptor = noSocketHandle;
        }
    };

    // What the pipeline gave: the outcome, and the answer already being sent when another thread did
    // that (then the outcome's response has given up its body).
    struct PipelineResult {
        HttpOutcome outcome;
        std::shared_ptr<OutgoingAnswer> started;
    };

    // The pipeline answers at once (then no suspension is needed) or later from a posted task. This slot
    // receives the result either way, on the connection's thread: it keeps it when it comes at once, and
    // hands it to the waiting coroutine when it comes later. While the coroutine waits, the slot holds it
    // (through resume) and only the completion holds the slot: a completion that never comes (the server
    // stopped first, its loop gone) lets both go, with no cycle through the coroutine's frame.
    struct OutcomeSlot {
        bool ready{false};
        PipelineResult result;  // when it came at once
        std::function<void(PipelineResult)> resume;

        void complete(PipelineResult value) {
            if (ready) {
                return;
            }
            ready = true;
            if (auto resumeNow = std::exchange(resume, nullptr)) {
                resumeNow(std::move(value));
            } else {
                result = std::move(value);
            }
        }
    };

    // What the completion of a request holds. The slot goes first: letting it go may end the waiting
    // coroutine, whose unwinding is posted to the connection's loop, which the core keeps alive.
    struct CompletionHold {
        std::shared_ptr<HttpServer::Core> core;
        std::shared_ptr<OutcomeSlot> slot;
    };

    // How the answer to the request being served is to be written.
    struct AnswerForm {
        unsigned version{11};
        bool keepAlive{false};
        bool isHead{false};
    };

    // A streamed body's bytes handed to its sink and not yet taken, and what the reading coroutine waits
    // for. The session's thread only.
    struct BodyFlow {
        std::size_t waiting{0};
        bool isFinished{false};
        // Resumes the waiting coroutine when what it waits for has come; false when it has not yet.
        std::function<bool()> resume;

        void taken(std::size_t bytes) {
            waiting -= bytes;
            _wake();
        }
        void finished() {
            isFinished = true;
            _wake();
        }

      private:
        void _wake() {
            // Taken out before the call: resuming runs the reader at once, and it may install its next wait
            // before the call returns.
            if (auto current = std::exchange(resume, nullptr); current && !current()) {
                resume = std::move(current);  // not yet: it keeps waiting
            }
        }
    };

    net::awaitable<void> _serve();
    // Reads the rest of a body held in memory. False when the connection failed or was refused.
    net::awaitable<bool> _readBody(http::request_parser<http::string_body>& parser);
    // Hands the body to the sink piece by piece, reading on while few bytes wait, then finishes it. The
    // head's parser (not movable) belongs to the awaiting caller and is used up.
    net::awaitable<bool> _streamBody(http::request_parser<http::empty_body>& headParser,
                                     std::shared_ptr<IRequestBodySink> sink);
    net::awaitable<bool> _waitForFlow(std::shared_ptr<BodyFlow> flow, bool untilFinished);
    // After a read of body bytes: answers a body too large or malformed, and tells whether to go on.
    net::awaitable<bool> _bodyReadWentWell(beast::error_code ec);
    net::awaitable<PipelineResult> _runPipeline(std::shared_ptr<const HttpRequest> request, AnswerForm form);
    net::awaitable<bool> _write(http::response<http::string_body>& response);
    // Sends the rest of an answer, waiting for the client to read as needed. False when the connection
    // failed or went silent, or a file turned out shorter than announced.
    net::awaitable<bool> _send(OutgoingAnswer& answer);
    // Waits until the socket takes more bytes, at most the inactivity timeout.
    net::awaitable<bool> _waitUntilWritable();
    // Answers a request that cannot be served (malformed, too large), then closes the connection.
    net::awaitable<void> _refuse(http::status status, const char* message);
    // Answers a request whose body follows with the answer its plan gave, without holding the body. True
    // when the connection goes on with the next request.
    net::awaitable<bool> _answerWithoutBody(HttpResponse answer, AnswerForm form,
                                            http::request_parser<http::empty_body>& headParser);
    // Reads a body of at most the held limit and drops it. The head's parser is used up.
    net::awaitable<bool> _dropBody(http::request_parser<http::empty_body>& headParser);
    // After an answer that ends the connection: stops sending, and drops what the client still sends for a
    // moment before the socket is closed.
    net::awaitable<void> _closeGently();
    // Moves the connection to the server thread, where WebSockets live, and starts its WebSocket there.
    void _becomeWebSocket(http::request<http::string_body> upgradeRequest,
                          std::shared_ptr<WebSocketCallbacks> callbacks);

    HttpServer::Core& _core;
    ConnectionLoop& _loop;
    beast::tcp_stream _stream;
    beast::flat_buffer _buffer;
    const std::shared_ptr<SharedSocket> _shared;
};

}  // namespace quorvel
