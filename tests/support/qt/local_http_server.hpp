#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace quorvel::test {

// A small HTTP/1.1 server on 127.0.0.1 and an ephemeral port, run by the test thread's Qt event loop: each
// request is answered by its target as sent (path and query, percent-encoding kept) with the response the
// test gave for it, else 404; the targets are recorded. A response can also never come (a stalled server).
class LocalHttpServer {
  public:
    struct Response {
        // extraHeaders: whole lines, each ending with "\r\n".
        Response(int status = 200, QByteArray body = {}, QByteArray extraHeaders = {})
            : status(status), body(std::move(body)), extraHeaders(std::move(extraHeaders)) {}

        // The body without its length: it ends when the connection closes.
        static Response closeDelimited(int status, QByteArray body) {
            Response response(status, std::move(body));
            response.withLength = false;
            return response;
        }
        // The request is read and never answered.
        static Response stalled() {
            Response response;
            response.stall = true;
            return response;
        }

        int status;
        QByteArray body;
        QByteArray extraHeaders;
        bool withLength{true};
        bool stall{false};
    };

    LocalHttpServer() {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                _serve(socket);
            }
        });
    }

    [[nodiscard]] quint16 port() const { return _server.serverPort(); }
    // "http://127.0.0.1:<port>"
    [[nodiscard]] std::string origin() const { return "http://127.0.0.1:" + std::to_string(port()); }

    void serve(const QByteArray& target, Response response) {
        _responses.insert(target, std::move(response));
    }

    [[nodiscard]] const std::vector<QByteArray>& targets() const { return _targets; }

  private:
    void _serve(QTcpSocket* socket) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            request->append(socket->readAll());
            const qsizetype end = request->indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            const QList<QByteArray> requestLine = request->left(request->indexOf("\r\n")).split(' ');
            const QByteArray target = requestLine.value(1);
            _targets.push_back(target);
            request->clear();
            const Response response = _responses.value(target, Response{404, "Not found"});
            if (response.stall) {
                return;
            }
            QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
            if (response.withLength) {
                head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            }
            head += "Content-Type: application/xml\r\nConnection: close\r\n" + response.extraHeaders + "\r\n";
            socket->write(head + response.body);
            socket->disconnectFromHost();  // once everything is written
        });
    }

    QTcpServer _server;
    QMap<QByteArray, Response> _responses;
    std::vector<QByteArray> _targets;
};

// The Qt application object of a test program that needs an event loop but no window.
inline QCoreApplication& testApplication() {
    static int argc = 1;
    static char name[] = "quorvel_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

// Runs the test thread's events until the condition holds or the timeout passes; whether it holds.
inline bool processEventsUntil(const std::function<bool()>& condition,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    QTimer tick;  // wakes the wait below now and then, to look at the clock
    tick.start(10);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace quorvel::test
