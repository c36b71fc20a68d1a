// A small HTTPS server on 127.0.0.1 for the online features' tests: fixed replies per request
// target, a certificate made for the test, requests bounded in size. It runs in the test's own
// thread; the program's synchronous client turns the event loop while it waits.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QSslServer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// What the server answers for one target.
struct TTestReply {
    int status = 200;
    QByteArray body;
    bool announceLength = true;  // a Content-Length header (else the body ends with the connection)
    qint64 headLength = -1;      // the length a HEAD request announces; -1: the body's
    bool closeEarly = false;     // the connection is dropped after half of the body
    int dripMs = 0;              // the body goes out one byte each dripMs (the headers at once)
    bool silent = false;         // the request is read and never answered
    bool endlessHeaders = false; // header lines follow each other for as long as the client reads
};

// A self-signed certificate for 127.0.0.1 and its key, made with the openssl tool.
struct TTestCertificate {
    QString certFile;  // PEM; also the CA file the client is told to trust
    QByteArray cert, key;
};
TTestCertificate MakeTestCertificate(const QTemporaryDir& dir);

class TTestHttpsServer : public QObject {
    Q_OBJECT
public:
    explicit TTestHttpsServer(const TTestCertificate& certificate);

    // "https://127.0.0.1:<port>/"
    QString BaseUrl() const;
    // Sets the reply for a target, the path with its query, without the leading "/".
    void Set(const QString& target, const TTestReply& reply) { FReplies[target] = reply; }
    // The targets asked for, "GET x" or "HEAD x", in order.
    QStringList Requests() const { return FRequests; }
    // Bytes of header lines sent to clients that asked for endless headers.
    qint64 EndlessHeaderBytes() const { return FEndlessBytes; }

private:
    void Serve(QSslSocket* socket);

    QSslServer FServer;
    QMap<QString, TTestReply> FReplies;
    QStringList FRequests;
    qint64 FEndlessBytes = 0;
};
