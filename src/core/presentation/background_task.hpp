#pragma once

#include <QObject>
#include <exception>
#include <type_traits>
#include <utility>

#include "src/core/async/executor.hpp"
#include "src/core/async/unhandled_error.hpp"
#include "src/core/presentation/gui_executor.hpp"

namespace quorvel {

// Runs work off the GUI thread, on the background executor (the work pool), then hands its outcome to done
// on the GUI thread, only if the context object (the model of a card or page) still exists then: a card
// that is gone receives nothing.
//
// done takes the failure (null on success) and, when work returns a value, the value (default-constructed
// after a failure). A failure that done throws on goes to the unhandled-error handler.
// The done of work whose failure the card leaves to the unhandled-error handler: hands the failure on.
inline void rethrowFailure(const std::exception_ptr& failure) {
    if (failure) {
        std::rethrow_exception(failure);
    }
}

template <typename Work, typename Done>
void runInBackground(const Executor& background, QObject* context, Work work, Done done) {
    using Result = std::invoke_result_t<Work&>;
    background([work = std::move(work), done = std::move(done), gui = guiExecutor(context)]() mutable {
        std::exception_ptr failure;
        if constexpr (std::is_void_v<Result>) {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            gui([done = std::move(done), failure]() mutable {
                try {
                    done(failure);
                } catch (...) {
                    reportUnhandledError(std::current_exception());
                }
            });
        } else {
            Result result{};
            try {
                result = work();
            } catch (...) {
                failure = std::current_exception();
            }
            gui([done = std::move(done), failure, result = std::move(result)]() mutable {
                try {
                    done(failure, std::move(result));
                } catch (...) {
                    reportUnhandledError(std::current_exception());
                }
            });
        }
    });
}

}  // namespace quorvel
