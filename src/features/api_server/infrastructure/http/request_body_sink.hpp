#pragma once

#include <functional>
#include <string>

namespace quorvel {

// Takes a request's body as it arrives, instead of the transport holding it whole in memory (photo
// uploads). The transport hands it the body in pieces, in order, and reads on while few bytes wait to be
// taken; then it calls finish() and runs the request's handler, which finds the sink in the request.
// Dropping the sink before finish() (a client gone mid-body) must leave nothing behind.
class IRequestBodySink {
  public:
    virtual ~IRequestBodySink() = default;
    // A piece of the body (never empty). `taken` is called, once, from any thread, when the piece has been
    // dealt with and its memory can count as free.
    virtual void consume(std::string piece, std::function<void()> taken) = 0;
    // The whole body has arrived; `ready` is called, once, from any thread, when the sink can be handed to
    // the handler.
    virtual void finish(std::function<void()> ready) = 0;
};

}  // namespace quorvel
