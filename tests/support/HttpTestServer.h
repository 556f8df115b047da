// A small HTTP server on 127.0.0.1 for the download tests, driven by the test's own event loop: each
// path answers as its route says (a status, a body, an announced length or none, a chunked body, a
// redirect, a body cut short, a server that stops sending). Nothing here reaches beyond the machine.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace tl::test {

class HttpTestServer {
public:
    struct Route {
        int status = 200;
        QByteArray body;
        bool announceLength = true; // Content-Length: the whole body's size
        qint64 sendBytes = -1;      // how much of the body is sent; -1 all of it
        bool stall = false;         // after sendBytes keep the connection open and send nothing more
        QByteArray location;        // a redirect's Location
        bool chunked = false;       // Transfer-Encoding: chunked; a body cut short lacks the last chunk
        QByteArray contentType = "application/zip";
    };

    HttpTestServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }
    // The address of a path, on 127.0.0.1 or on another name of this machine.
    QString url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const
    {
        return QStringLiteral("http://%1:%2%3").arg(host).arg(port()).arg(path);
    }
    void route(const QByteArray& path, const Route& r) { m_routes.insert(path, r); }
    int requests(const QByteArray& path) const { return m_requests.value(path); }

private:
    void serve(QTcpSocket* socket)
    {
        socket->setParent(&m_server);
        auto* request = new QByteArray;
        QObject::connect(socket, &QObject::destroyed, [request] { delete request; });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, [this, socket, request] {
            *request += socket->readAll();
            if (!request->contains("\r\n\r\n"))
                return;
            const QList<QByteArray> line = request->left(request->indexOf("\r\n")).split(' ');
            const QByteArray path = line.value(1);
            request->clear();
            ++m_requests[path];
            answer(socket, m_routes.value(path, Route{404, "not found", true, -1, false, {}}));
        });
    }

    static void answer(QTcpSocket* socket, const Route& r)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + (r.status == 200 ? " OK" : " Status") +
                          "\r\nContent-Type: " + r.contentType + "\r\nConnection: close\r\n";
        if (r.chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else if (r.announceLength)
            head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        if (!r.location.isEmpty())
            head += "Location: " + r.location + "\r\n";
        head += "\r\n";
        socket->write(head);
        const QByteArray body = r.sendBytes < 0 ? r.body : r.body.left(r.sendBytes);
        if (r.chunked) {
            constexpr qsizetype kChunk = 16 * 1024;
            for (qsizetype at = 0; at < body.size(); at += kChunk) {
                const QByteArray chunk = body.mid(at, kChunk);
                socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
            }
            if (r.sendBytes < 0)
                socket->write("0\r\n\r\n");
        } else {
            socket->write(body);
        }
        socket->flush();
        if (!r.stall)
            socket->disconnectFromHost(); // after what is queued has been written
    }

    QTcpServer m_server;
    QHash<QByteArray, Route> m_routes;
    QHash<QByteArray, int> m_requests;
};

} // namespace tl::test
