// A small HTTP server on 127.0.0.1 for the download tests, driven by the test's own event loop: each
// path answers as its route says (a status, a body, an announced length or none, a chunked body, a
// redirect, a body cut short, a server that stops sending, a validator, ranges answered well or
// badly). Nothing here reaches beyond the machine.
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
        QByteArray etag{};         // sent as ETag when not empty
        QByteArray lastModified{}; // sent as Last-Modified when not empty
        // "Range: bytes=N-" answered with 206 and the rest of the body when If-Range names this body's
        // ETag or Last-Modified (or is absent); otherwise the whole body with 200, as a server without
        // ranges always does. sendBytes then counts from N.
        bool ranges = false;
        qint64 rangeShift = 0;            // a faulty server: its 206 starts this many bytes after N
        bool rangeNotSatisfiable = false; // every Range is answered with 416
        bool ignoresIfRange = false; // a faulty server or cache: the range is sent whatever If-Range says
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
    // A header ("Range", "If-Range") of each request for path, in order, from the request numbered
    // from on; empty for a request without it.
    QList<QByteArray> headers(const QByteArray& path, const QByteArray& name, int from = 0) const
    {
        QList<QByteArray> values;
        for (const QByteArray& head : m_heads.value(path).mid(from))
            values << headerOf(head, name);
        return values;
    }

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
            const QByteArray head = request->left(request->indexOf("\r\n\r\n") + 2);
            const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
            const QByteArray path = line.value(1);
            request->clear();
            ++m_requests[path];
            m_heads[path].append(head);
            answer(socket, m_routes.value(path, Route{404, "not found", true, -1, false, {}}), head);
        });
    }

    static QByteArray headerOf(const QByteArray& head, const QByteArray& name)
    {
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }

    static void answer(QTcpSocket* socket, const Route& r, const QByteArray& request)
    {
        int status = r.status;
        QByteArray full = r.body;
        QByteArray range;
        const QByteArray asked = headerOf(request, "Range");
        if (status == 200 && r.ranges && asked.startsWith("bytes=") && asked.endsWith('-')) {
            const QByteArray ifRange = headerOf(request, "If-Range");
            const bool same = ifRange.isEmpty() || r.ignoresIfRange ||
                              (!r.etag.isEmpty() && ifRange == r.etag) ||
                              (!r.lastModified.isEmpty() && ifRange == r.lastModified);
            const qint64 from = asked.mid(6).chopped(1).toLongLong() + r.rangeShift;
            if (r.rangeNotSatisfiable) {
                status = 416;
                full = {};
                range = "bytes */" + QByteArray::number(r.body.size());
            } else if (same && from < r.body.size()) {
                status = 206;
                full = r.body.mid(from);
                range = "bytes " + QByteArray::number(from) + '-' + QByteArray::number(r.body.size() - 1) +
                        '/' + QByteArray::number(r.body.size());
            }
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Status") +
                          "\r\nContent-Type: " + r.contentType + "\r\nConnection: close\r\n";
        if (r.chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else if (r.announceLength)
            head += "Content-Length: " + QByteArray::number(full.size()) + "\r\n";
        if (!range.isEmpty())
            head += "Content-Range: " + range + "\r\n";
        if (r.ranges)
            head += "Accept-Ranges: bytes\r\n";
        if (!r.etag.isEmpty())
            head += "ETag: " + r.etag + "\r\n";
        if (!r.lastModified.isEmpty())
            head += "Last-Modified: " + r.lastModified + "\r\n";
        if (!r.location.isEmpty())
            head += "Location: " + r.location + "\r\n";
        head += "\r\n";
        socket->write(head);
        const QByteArray body = r.sendBytes < 0 ? full : full.left(r.sendBytes);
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
    QHash<QByteArray, QList<QByteArray>> m_heads;
};

} // namespace tl::test
