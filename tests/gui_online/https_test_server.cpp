/*
 * Answers HTTPS requests on a loopback port with replies set per target, among them slow, cut-off,
 * silent and endless ones. MakeTestCertificate produces the key and certificate that the
 * constructor loads before it listens. Accepted connections go to Serve, which gathers bytes until
 * the request head is complete, records the request and picks the reply. All of this happens in
 * signal handlers, so nothing is accepted or sent unless the owning thread turns its event loop.
 */
#include "https_test_server.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

#include <stdexcept>

namespace {
// A request head larger than this is dropped.
constexpr qsizetype kMaxRequestHead = 16 * 1024;

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}
}  // namespace

// Writes both PEM files into dir and reads them back, so dir must live as long as certFile is
// used. Throws when the tool fails or a file cannot be read.
TTestCertificate MakeTestCertificate(const QTemporaryDir& dir) {
    TTestCertificate c;
    c.certFile = dir.filePath(QStringLiteral("server-cert.pem"));
    const QString keyFile = dir.filePath(QStringLiteral("server-key.pem"));
    QProcess openssl;
    // With -nodes the key is unencrypted and loads without a passphrase. Clients connect by
    // address, so the IP must be in subjectAltName; CA:TRUE lets the same certificate act as the
    // client's CA file.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), keyFile, QStringLiteral("-out"), c.certFile, QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE")});
    // waitForFinished also returns false when the program could not be started, so a missing
    // openssl ends here too.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        throw std::runtime_error("openssl could not make the test certificate: " +
                                 openssl.readAllStandardError().toStdString());
    c.cert = ReadAll(c.certFile);
    c.key = ReadAll(keyFile);
    return c;
}

TTestHttpsServer::TTestHttpsServer(const TTestCertificate& certificate) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(certificate.cert, QSsl::Pem));
    // The algorithm must match the key type requested from openssl, or the key does not load.
    tls.setPrivateKey(QSslKey(certificate.key, QSsl::Ec, QSsl::Pem));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // the server asks no client certificate
    FServer.setSslConfiguration(tls);
    // Port 0 lets the system choose a free port, which BaseUrl reads afterwards.
    if (!FServer.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("the test server cannot listen");
    connect(&FServer, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (FServer.hasPendingConnections())
            if (auto* socket = qobject_cast<QSslSocket*>(FServer.nextPendingConnection())) Serve(socket);
    });
}

QString TTestHttpsServer::BaseUrl() const {
    return QStringLiteral("https://127.0.0.1:%1/").arg(FServer.serverPort());
}

// The socket is the context of the handlers and the parent of the timers, so its deletion on
// disconnect ends them all. The head buffer is shared because a request may arrive in several
// pieces.
void TTestHttpsServer::Serve(QSslSocket* socket) {
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    auto head = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, head] {
        *head += socket->readAll();
        if (head->size() > kMaxRequestHead) {
            socket->abort();
            return;
        }
        const qsizetype end = head->indexOf("\r\n\r\n");
        if (end < 0) return;
        // "GET /a?x=1 HTTP/1.1" gives three parts; without its slash the target is "a?x=1",
        // recorded as "GET a?x=1".
        const QList<QByteArray> requestLine = head->left(head->indexOf("\r\n")).split(' ');
        head->clear();
        if (requestLine.size() != 3) {
            socket->abort();
            return;
        }
        const QString method = QString::fromLatin1(requestLine[0]);
        const QString target = QString::fromLatin1(requestLine[1]).mid(1);
        FRequests << method + QLatin1Char(' ') + target;
        const TTestReply reply = FReplies.value(target, TTestReply{404, "not here"});
        const bool isHead = method == QLatin1String("HEAD");
        // The request is already recorded and the socket stays open, so the client waits until it
        // gives up.
        if (reply.silent) return;
        if (reply.endlessHeaders) {
            socket->write("HTTP/1.1 200 X\r\n");
            auto* timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [this, socket] {
                // Kept ahead of the client without filling the server's memory.
                if (socket->bytesToWrite() > 256 * 1024) return;
                const QByteArray lines = QByteArray("X-Filler: ") + QByteArray(1000, 'f') + "\r\n";
                for (int k = 0; k < 64; ++k) socket->write(lines);
                // A line has 10 + 1000 + 2 = 1012 bytes, so each tick adds 64768. The count covers
                // bytes queued, not bytes received.
                FEndlessBytes += 64 * lines.size();
            });
            timer->start(1);
            return;
        }
        QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nConnection: close\r\n";
        if (reply.announceLength) {
            // A headLength of 0 or more counts for HEAD only; GET announces the real body size.
            const qint64 length = isHead && reply.headLength >= 0 ? reply.headLength : reply.body.size();
            response += "Content-Length: " + QByteArray::number(length) + "\r\n";
        }
        response += "\r\n";
        if (reply.dripMs > 0 && !isHead) {
            socket->write(response);
            auto* timer = new QTimer(socket);
            auto sent = std::make_shared<qsizetype>(0);
            // For the body "abc", three ticks send one byte each and the fourth closes the
            // connection. The body is captured by copy because reply ends with this call.
            connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = reply.body] {
                if (*sent >= body.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                    return;
                }
                socket->write(body.mid((*sent)++, 1));
            });
            timer->start(reply.dripMs);
            return;
        }
        // A 10-byte body is announced as 10, but only 5 bytes follow.
        if (!isHead) response += reply.closeEarly ? reply.body.left(reply.body.size() / 2) : reply.body;
        socket->write(response);
        if (reply.closeEarly) {
            // abort discards what is still buffered, so the half body is pushed out first;
            // disconnectFromHost waits for pending data by itself.
            socket->flush();
            socket->abort();
        } else {
            socket->disconnectFromHost();
        }
    });
}
