#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <utility>

namespace quorvel {

// Callbacks waiting for the window's answer (a dialog closed, a folder chosen), by request number. An
// answer reaches its callback only while the caller's context object still exists; an unknown or already
// answered number is ignored. GUI thread only.
template <typename... Answer>
class PendingRequests {
  public:
    using Callback = std::function<void(Answer...)>;

    int add(QObject* context, Callback callback) {
        const int id = _nextId++;
        _pending.emplace(id, Entry{QPointer<QObject>(context), std::move(callback)});
        return id;
    }

    void complete(int id, Answer... answer) {
        const auto found = _pending.find(id);
        if (found == _pending.end()) {
            return;
        }
        Entry entry = std::move(found->second);
        _pending.erase(found);
        if (entry.context && entry.callback) {
            entry.callback(std::move(answer)...);
        }
    }

  private:
    struct Entry {
        QPointer<QObject> context;
        Callback callback;
    };

    int _nextId{1};
    std::map<int, Entry> _pending;
};

}  // namespace quorvel
