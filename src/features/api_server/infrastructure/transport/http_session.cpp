#include "src/features/api_server/infrastructure/transport/http_session.hpp"

#include <array>

#include <boost/asio/dispatch.hpp>

#include "src/core/platform/transport_socket.hpp"
#include "src/core/util/json.hpp"
#include "src/features/api_server/domain/entities/error_entity.hpp"
#include "src/features/api_server/infrastructure/transport/websocket_session.hpp"

namespace quorvel {
namespace {

bool isHttpParseError(const beast::error_code& ec) {
    return &ec.category() == &http::make_error_code(http::error::bad_target).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

// The request line and the header fields, as they were sent.
void copyHead(const http::request<http::empty_body>& message, HttpRequest& request) {
    const auto method = message.method_string();
    request.method.assign(method.data(), method.size());
    const auto target = message.target();
    request.target.assign(target.data(), target.size());
    splitRequestTarget(request.target, request.path, request.query);
    request.version = message.version();
    request.headers.reserve(8);
    for (const auto& field : message) {
        const auto name = field.name_string();
        const auto value = field.value();
        request.headers.emplace_back(std::string(name.data(), name.size()),
                                     std::string(value.data(), value.size()));
    }
}

bool wantsContinue(const http::request<http::empty_body>& message) {
    const auto expect = message[http::field::expect];
    return message.version() >= 11 && beast::iequals(expect, "100-continue");
}

}  // namespace

net::awaitable<void> HttpSession::_serve() {
    const auto timeout = _core.limits.ioTimeout;
    beast::error_code ec;
    // Answers are sent with plain system calls that must never block, from any thread (OutgoingAnswer).
    _stream.socket().native_non_blocking(true, ec);
    if (ec) {
        co_return;
    }
    for (;;) {
        // The head first; what becomes of the body is decided from it, before any of the body is read.
        http::request_parser<http::empty_body> headParser;
        headParser.body_limit(_core.limits.streamedBodyLimit);  // Beast's default (1 MiB) would refuse photos
        _stream.expires_after(timeout);
        co_await http::async_read_header(_stream, _buffer, headParser,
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

        const auto& head = headParser.get();
        const AnswerForm form{head.version(), head.keep_alive(), head.method() == http::verb::head};
        auto request = std::make_shared<HttpRequest>();
        copyHead(head, *request);
        BodyPlan plan;
        bool planFailed = false;
        try {
            if (_core.planBody) {
                plan = _core.planBody(*request);
            }
        } catch (...) {
            _core.logEscapedError("Planning a request's body", std::current_exception());
            plan = {jsonErrorResponse(500, ApiErrorCode::internalError, "Internal server error"), nullptr};
            planFailed = true;
        }
        const bool bodyFollows = !headParser.is_done();
        if (plan.answer && (bodyFollows || planFailed)) {
            if (!co_await _answerWithoutBody(*std::move(plan.answer), form, headParser)) {
                co_return;
            }
            continue;
        }
        const std::uint64_t bodyLimit =
            plan.sink ? _core.limits.streamedBodyLimit : _core.limits.heldBodyLimit;
        if (const auto length = headParser.content_length(); length && *length > bodyLimit) {
            co_await _refuse(http::status::payload_too_large, "Request body too large");
            co_return;
        }
        if (bodyFollows && wantsContinue(head)) {
            http::response<http::empty_body> goOn{http::status::continue_, 11};
            _stream.expires_after(timeout);
            co_await http::async_write(_stream, goOn, net::redirect_error(net::use_awaitable, ec));
            if (ec) {
                co_return;
            }
        }

        http::request<http::string_body> message;
        if (plan.sink) {
            if (!co_await _streamBody(headParser, plan.sink)) {
                co_return;
            }
            request->bodySink = std::move(plan.sink);
        } else {
            http::request_parser<http::string_body> parser(std::move(headParser));
            parser.body_limit(bodyLimit);  // a chunked body is cut off as soon as it grows past it
            if (!co_await _readBody(parser)) {
                co_return;
            }
            message = parser.release();
            request->body = std::move(message.body());
        }

        PipelineResult result = co_await _runPipeline(std::move(request), form);
        HttpOutcome& outcome = result.outcome;
        if (outcome.error) {
            _core.logEscapedError("Request pipeline", outcome.error);
            outcome.response = jsonErrorResponse(500, ApiErrorCode::internalError, "Internal server error");
        }
        HttpResponse& answer = outcome.response;

        if (answer.webSocketUpgrade) {
            _shared->forget();
            _becomeWebSocket(std::move(message), std::move(answer.webSocketUpgrade));
            co_return;
        }

        std::shared_ptr<OutgoingAnswer> outgoing = std::move(result.started);
        if (!outgoing) {
            outgoing = std::make_shared<OutgoingAnswer>(answer, form.version, form.keepAlive, form.isHead);
        }
        if (!co_await _send(*outgoing)) {
            co_return;
        }
        if (!outgoing->keepAlive()) {
            _stream.socket().shutdown(tcp::socket::shutdown_send, ec);
            co_return;
        }
    }
}

net::awaitable<bool> HttpSession::_readBody(http::request_parser<http::string_body>& parser) {
    beast::error_code ec;
    while (!parser.is_done()) {
        _stream.expires_after(_core.limits.ioTimeout);
        co_await http::async_read_some(_stream, _buffer, parser, net::redirect_error(net::use_awaitable, ec));
        if (!co_await _bodyReadWentWell(ec)) {
            co_return false;
        }
    }
    co_return true;
}

net::awaitable<bool> HttpSession::_bodyReadWentWell(beast::error_code ec) {
    if (ec == http::error::body_limit) {
        co_await _refuse(http::status::payload_too_large, "Request body too large");
        co_return false;
    }
    if (isHttpParseError(ec)) {
        co_await _refuse(http::status::bad_request, "Malformed request");
        co_return false;
    }
    co_return !ec;
}

net::awaitable<bool> HttpSession::_streamBody(http::request_parser<http::empty_body>& headParser,
                                              std::shared_ptr<IRequestBodySink> sink) {
    // The sink takes pieces on other threads and says so from there; the session's thread keeps the
    // count of bytes not yet taken and waits while it is above the bound. The core keeps the loop alive.
    auto flow = std::make_shared<BodyFlow>();
    const auto core = _core.shared_from_this();
    ConnectionLoop* const loop = &_loop;
    auto takenCallback = [flow, core, loop](std::size_t bytes) {
        return [flow, core, loop, bytes] {
            loop->post([flow, bytes] { flow->taken(bytes); });
        };
    };

    http::request_parser<http::buffer_body> parser(std::move(headParser));
    parser.body_limit(_core.limits.streamedBodyLimit);
    auto& body = parser.get().body();
    beast::error_code ec;
    while (!parser.is_done()) {
        std::string piece(_core.limits.bodyPieceBytes, '\0');
        std::size_t filled = 0;
        while (filled < piece.size() && !parser.is_done()) {
            body.data = piece.data() + filled;
            body.size = piece.size() - filled;
            _stream.expires_after(_core.limits.ioTimeout);
            co_await http::async_read_some(_stream, _buffer, parser,
                                           net::redirect_error(net::use_awaitable, ec));
            filled = piece.size() - body.size;
            if (ec == http::error::need_buffer) {
                ec = {};
            }
            if (!co_await _bodyReadWentWell(ec)) {
                co_return false;
            }
        }
        if (filled == 0) {
            continue;
        }
        piece.resize(filled);
        flow->waiting += filled;
        sink->consume(std::move(piece), takenCallback(filled));
        if (flow->waiting > _core.limits.maxBodyBytesWaiting && !co_await _waitForFlow(flow, false)) {
            co_return false;
        }
    }
    sink->finish([flow, core, loop] { loop->post([flow] { flow->finished(); }); });
    co_return co_await _waitForFlow(flow, true);
}

net::awaitable<bool> HttpSession::_waitForFlow(std::shared_ptr<BodyFlow> flow, bool untilFinished) {
    // g++ 12 may destroy temporaries of a co_await expression twice: the lambda only holds a raw pointer
    // (the flow stays alive through the parameter).
    BodyFlow* const waiting = flow.get();
    const bool ready =
        untilFinished ? waiting->isFinished : waiting->waiting <= _core.limits.maxBodyBytesWaiting;
    if (ready) {
        co_return true;
    }
    const std::size_t bound = _core.limits.maxBodyBytesWaiting;
    co_await net::async_initiate<decltype(net::use_awaitable), void()>(
        [waiting, untilFinished, bound](auto handler) {
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            waiting->resume = [waiting, untilFinished, bound, shared]() -> bool {
                if (untilFinished ? !waiting->isFinished : waiting->waiting > bound) {
                    return false;
                }
                auto executor = net::get_associated_executor(*shared);
                net::dispatch(executor, std::move(*shared));
                return true;
            };
        },
        net::use_awaitable);
    co_return true;
}

net::awaitable<HttpSession::PipelineResult> HttpSession::_runPipeline(
    std::shared_ptr<const HttpRequest> request, AnswerForm form) {
    auto slot = std::make_shared<OutcomeSlot>();
    // The core keeps the loop alive.
    auto complete = [hold = CompletionHold{_core.shared_from_this(), slot}, loop = &_loop, shared = _shared,
                     form](HttpOutcome outcome) {
        if (loop->runsInThisThread()) {
            hold.slot->complete(PipelineResult{std::move(outcome), nullptr});
            return;
        }
        // Another thread (the work pool) has the answer: it starts sending it from here, so that the client
        // does not wait for the session's thread to wake up; that thread sends what is left, if any.
        std::shared_ptr<OutgoingAnswer> started;
        if (!outcome.error && !outcome.response.webSocketUpgrade) {
            try {
                started = std::make_shared<OutgoingAnswer>(outcome.response, form.version, form.keepAlive,
                                                           form.isHead);
            } catch (...) {
                outcome.error = std::current_exception();  // answered 500 by the server thread
            }
        }
        if (started) {
            std::lock_guard lock(shared->mutex);
            if (shared->descriptor != noSocketHandle) {
                started->sendSome(shared->descriptor);  // what is left or failed shows at the next call
            }
        }
        loop->post(
            [slot = hold.slot, result = PipelineResult{std::move(outcome), std::move(started)}]() mutable {
                slot->complete(std::move(result));
            });
    };
    try {
        _core.handler(request, std::move(complete));
    } catch (...) {
        slot->complete(PipelineResult{HttpOutcome{{}, std::current_exception()}, nullptr});
    }
    if (slot->ready) {
        co_return std::move(slot->result);
    }
    // From here the frame only knows the slot (see OutcomeSlot). g++ 12 may destroy temporaries of a
    // co_await expression twice: nothing in this one owns anything.
    std::weak_ptr<OutcomeSlot> weakSlot = slot;
    slot.reset();
    std::weak_ptr<OutcomeSlot>* const waiting = &weakSlot;
    PipelineResult result = co_await net::async_initiate<decltype(net::use_awaitable), void(PipelineResult)>(
        [waiting](auto handler) {
            // No slot left: nothing would ever complete it, and dropping the handler ends this coroutine.
            if (const auto target = waiting->lock()) {
                auto shared = std::make_shared<decltype(handler)>(std::move(handler));
                target->resume = [shared](PipelineResult value) {
                    auto executor = net::get_associated_executor(*shared);
                    net::dispatch(executor, beast::bind_front_handler(std::move(*shared), std::move(value)));
                };
            }
        },
        net::use_awaitable);
    co_return result;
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

net::awaitable<bool> HttpSession::_send(OutgoingAnswer& answer) {
    for (;;) {
        const auto progress = answer.sendSome(_stream.socket().native_handle());
        if (progress == OutgoingAnswer::Progress::done) {
            co_return true;
        }
        if (progress == OutgoingAnswer::Progress::failed) {
            co_return false;
        }
        if (!co_await _waitUntilWritable()) {
            co_return false;
        }
    }
}

net::awaitable<bool> HttpSession::_waitUntilWritable() {
    // The timer's handler may run after this frame is gone: it holds the session and its own flag.
    auto timedOut = std::make_shared<bool>(false);
    net::steady_timer timer(_stream.get_executor(), _core.limits.ioTimeout);
    timer.async_wait([self = shared_from_this(), timedOut](const beast::error_code& ec) {
        if (!ec) {
            *timedOut = true;
            beast::error_code ignored;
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
    http::response<http::string_body> response{status, 11};
    response.set(http::field::content_type, std::string(jsonContentType));
    response.body() = errorResponseJson(ApiErrorCode::invalidRequest, message);
    response.keep_alive(false);
    response.prepare_payload();
    if (co_await _write(response)) {
        co_await _closeGently();
    }
}

net::awaitable<bool> HttpSession::_answerWithoutBody(HttpResponse answer, AnswerForm form,
                                                     http::request_parser<http::empty_body>& headParser) {
    // A small body announced by its length is read and dropped, so that the connection can serve the
    // next request. A large one, one sent in chunks (of a size unknown until its end), or one the client
    // waits to send until told to go on: the connection is closed after the answer.
    const auto length = headParser.content_length();
    const bool drain = length && *length <= _core.limits.heldBodyLimit && !wantsContinue(headParser.get());
    OutgoingAnswer outgoing(answer, form.version, drain && form.keepAlive, form.isHead);
    if (!co_await _send(outgoing)) {
        co_return false;
    }
    if (!drain) {
        co_await _closeGently();
        co_return false;
    }
    if (!co_await _dropBody(headParser)) {
        co_return false;
    }
    if (!outgoing.keepAlive()) {
        beast::error_code ignored;
        _stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        co_return false;
    }
    co_return true;
}

net::awaitable<bool> HttpSession::_dropBody(http::request_parser<http::empty_body>& headParser) {
    http::request_parser<http::buffer_body> parser(std::move(headParser));
    parser.body_limit(_core.limits.heldBodyLimit);
    auto& body = parser.get().body();
    std::array<char, 16 * 1024> scratch{};
    beast::error_code ec;
    while (!parser.is_done()) {
        body.data = scratch.data();
        body.size = scratch.size();
        _stream.expires_after(_core.limits.ioTimeout);
        co_await http::async_read_some(_stream, _buffer, parser, net::redirect_error(net::use_awaitable, ec));
        if (ec && ec != http::error::need_buffer) {
            co_return false;  // the answer has gone: nothing more to tell the client
        }
    }
    co_return true;
}

net::awaitable<void> HttpSession::_closeGently() {
    // Let the client read the answer: stop sending, then discard what it still sends for a moment, so that
    // closing does not reset the connection under an answer not yet read.
    beast::error_code ec;
    _stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    std::array<char, 64 * 1024> discard{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!ec && std::chrono::steady_clock::now() < deadline) {
        _stream.expires_at(deadline);
        co_await _stream.async_read_some(net::buffer(discard), net::redirect_error(net::use_awaitable, ec));
    }
}

void HttpSession::_becomeWebSocket(http::request<http::string_body> upgradeRequest,
                                   std::shared_ptr<WebSocketCallbacks> callbacks) {
    // The bare descriptor crosses over; it is closed if the server thread never takes it (server stopped).
    struct HandOver {
        SocketHandle descriptor{noSocketHandle};
        tcp protocol{tcp::v4()};
        http::request<http::string_body> request;
        std::shared_ptr<WebSocketCallbacks> callbacks;

        ~HandOver() {
            if (descriptor != noSocketHandle) {
                closeSocketHandle(descriptor);
            }
        }
    };
    beast::error_code ec;
    tcp::socket socket = _stream.release_socket();
    const auto endpoint = socket.local_endpoint(ec);
    if (ec) {
        return;
    }
    auto handOver = std::make_shared<HandOver>();
    handOver->protocol = endpoint.protocol();
    handOver->descriptor = socket.release(ec);
    if (ec) {
        return;
    }
    handOver->request = std::move(upgradeRequest);
    handOver->callbacks = std::move(callbacks);
    const auto core = _core.shared_from_this();
    core->post([core, handOver] {
        if (!core->acceptor.is_open()) {
            return;  // the server is stopping: the hand-over closes the connection
        }
        tcp::socket moved(core->ioc);
        beast::error_code error;
        moved.assign(handOver->protocol, handOver->descriptor, error);
        if (error) {
            return;  // the hand-over still owns the descriptor and closes it
        }
        handOver->descriptor = noSocketHandle;
        startWebSocketSession(*core, beast::tcp_stream(std::move(moved)), std::move(handOver->request),
                              std::move(handOver->callbacks));
    });
}

}  // namespace quorvel
