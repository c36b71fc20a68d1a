/*
 * Performs blocking HTTPS requests by turning a local event loop until the answer is complete.
 * Get, AnnouncedLength and Download go through Request, which checks the address, fixes one
 * deadline and runs a fresh TExchange for each redirect hop. Inside an exchange the socket's
 * signals drive everything: encryption triggers SendRequest, arriving bytes go through Feed into
 * FIn, and Step consumes them according to FState. Finish records the first outcome and quits the
 * loop; Run then throws a TOnlineError or returns the answer. RunOnline turns that exception into
 * a message box.
 */
#include "online_client.h"

#include "message_boxes.h"
#include "online_settings.h"
#include "wait_cursor.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace online {
namespace {

// Redirects followed, not requests made: with 5, a sixth request is still sent, and only a
// redirect in its answer (hop 5) fails.
constexpr int kMaxRedirects = 5;
// Checked only while no line end has arrived, so that a chunk-size line without an end cannot grow
// FIn without bound.
constexpr qint64 kChunkLineLimit = 1024;
constexpr qint64 kReadPiece = 64 * 1024;
constexpr int kStopPollMs = 50;

// What one request asks for.
struct TAsk {
    bool head = false;
    // Ceiling of the body in bytes, applied to an announced length up front and to the running
    // total in Take.
    qint64 limit = 0;
    int seconds = 0;                     // the whole request's deadline
    const TDownload* download = nullptr;  // null: the body is kept in memory
};

// The status stays 0 when the transfer is stopped before a header block was read; the length stays
// -1 when none is announced; the body stays empty for a download.
struct TAnswer {
    int status = 0;
    qint64 contentLength = -1;
    QByteArray location;
    QByteArray body;
    bool stopped = false;
};

// 300 and 304 are left out on purpose of the flow in ReadHead: 304 ends there without a body, 300
// becomes an error.
bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool SameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(443) == b.port(443);
}

// One request and its answer on a connection of its own, run in a local event loop. Every
// failure ends the loop with a text; nothing leaves a Qt slot as an exception.
class TExchange {
public:
    // The ask is kept by reference and must outlive the exchange; the deadline is copied.
    TExchange(const QUrl& url, const TAsk& ask, const QDeadlineTimer& deadline)
        : FUrl(url), FAsk(ask), FDeadline(deadline) {}

    TAnswer Run() {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        const QString trusted = TrustedCertificatesFile();
        if (!trusted.isEmpty()) tls.addCaCertificates(QSslCertificate::fromPath(trusted, QSsl::Pem));
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        tls.setProtocol(QSsl::TlsV1_2OrLater);
        FSocket.setSslConfiguration(tls);
        // Holds at most 256 KB unread in the socket, so a slow sink slows the sender down instead
        // of filling memory.
        FSocket.setReadBufferSize(4 * kReadPiece);

        QObject::connect(&FSocket, &QSslSocket::encrypted, &FLoop, [this] { SendRequest(); });
        QObject::connect(&FSocket, &QSslSocket::readyRead, &FLoop, [this] { Feed(); });
        QObject::connect(&FSocket, &QSslSocket::disconnected, &FLoop, [this] { Closed(); });
        // The errors are never ignored, so the handshake fails as well; this text is set first and
        // Finish drops the later, vaguer one.
        QObject::connect(&FSocket, &QSslSocket::sslErrors, &FLoop, [this](const QList<QSslError>& errors) {
            QStringList texts;
            for (const QSslError& e : errors) texts << e.errorString();
            Finish(QStringLiteral("the server's certificate was refused (SSL: %1)").arg(texts.join(QStringLiteral("; "))));
        });
        // With "Connection: close" the server's closing is a normal end, so it is judged by the
        // state of the answer and not reported as a socket error.
        QObject::connect(&FSocket, &QSslSocket::errorOccurred, &FLoop, [this](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError) return Closed();
            Finish(SocketErrorText(error));
        });
        QObject::connect(&FSocket, &QSslSocket::bytesWritten, &FLoop, [this] { FIdle.start(); });

        FIdle.setSingleShot(true);
        FIdle.setInterval(kIdleLimitMs);
        QObject::connect(&FIdle, &QTimer::timeout, &FLoop,
                         [this] { Finish(QStringLiteral("the server sent nothing for %1 s").arg(kIdleLimitMs / 1000)); });
        FWhole.setSingleShot(true);
        QObject::connect(&FWhole, &QTimer::timeout, &FLoop, [this] {
            Finish((FAnswered ? QStringLiteral("the server did not send its whole answer within %1 s")
                              : QStringLiteral("the server did not answer within %1 s"))
                       .arg(FAsk.seconds));
        });
        // Only a download with a stop handler lets clicks and keys through; other requests hold
        // user input back while they wait.
        const bool userInput = FAsk.download && FAsk.download->stopped;
        if (userInput) {
            FStopPoll.setInterval(kStopPollMs);
            QObject::connect(&FStopPoll, &QTimer::timeout, &FLoop, [this] { CheckStop(); });
            FStopPoll.start();
        }

        // What is left of the deadline shared by all hops: if a first hop used 7 s of 10, this one
        // gets 3000 ms. An expired deadline still gives 1 ms, so it ends through the timer's text.
        FWhole.start(int(std::max<qint64>(FDeadline.remainingTime(), 1)));
        FIdle.start();
        FSocket.connectToHostEncrypted(FUrl.host(), quint16(FUrl.port(443)));
        // A failure signalled during the connect call has already called quit(), which does
        // nothing before exec(). Entering the loop then would hang, as Finish ignores every later
        // call.
        if (!FFinished)
            FLoop.exec(userInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        FIdle.stop();
        FWhole.stop();
        FStopPoll.stop();
        // A disconnect signalled by the abort is harmless to the result, because Feed and Finish
        // do nothing more once FFinished is set.
        FSocket.abort();
        // Thrown here, after the loop has returned, and not from a slot.
        if (!FError.isEmpty()) throw TOnlineError(FError);
        return std::move(FAnswer);
    }

private:
    // Head leads to Length, UntilClose or ChunkSize. Chunks cycle through ChunkSize, ChunkData and
    // ChunkEnd until a size of 0 leads to Trailers.
    enum class TState { Head, Length, UntilClose, ChunkSize, ChunkData, ChunkEnd, Trailers };

    QString Server() const { return FUrl.adjusted(QUrl::RemoveUserInfo).authority(); }

    QString SocketErrorText(QAbstractSocket::SocketError error) const {
        switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return QStringLiteral("the server %1 refused the connection").arg(Server());
        case QAbstractSocket::HostNotFoundError:
            return QStringLiteral("the server %1 was not found").arg(FUrl.host());
        case QAbstractSocket::SslHandshakeFailedError:
            return QStringLiteral("no secure connection to %1 (SSL: %2)").arg(Server(), FSocket.errorString());
        default:
            return QStringLiteral("the connection to %1 failed: %2").arg(Server(), FSocket.errorString());
        }
    }

    // Runs once encryption stands. "Connection: close" lets a body without a length end with the
    // connection, and "identity" asks for plain bytes, since the body is passed on undecoded.
    void SendRequest() {
        QByteArray target = FUrl.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (!target.startsWith('/')) target.prepend('/');
        FSocket.write((FAsk.head ? "HEAD " : "GET ") + target + " HTTP/1.1\r\nHost: " +
                      FUrl.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() +
                      "\r\nUser-Agent: Beamdesk\r\nAccept: */*\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n");
        FIdle.start();
    }

    // The first call wins. An empty text means success or a stop by the user; Run tells a failure
    // by the text alone.
    void Finish(const QString& error = {}) {
        if (FFinished) return;
        FFinished = true;
        FError = error;
        FLoop.quit();
    }

    // Called by the poll timer and after each piece. A stop leaves no error text, so Run returns
    // normally and Download reports false.
    void CheckStop() {
        if (FFinished || !FAsk.download || !FAsk.download->stopped || !FAsk.download->stopped()) return;
        FAnswer.stopped = true;
        Finish();
    }

    // The server closed the connection: what it sent before is read first (by the outer read
    // when this comes from inside one).
    void Closed() {
        FClosed = true;
        Feed();
    }

    // Closing is a valid end only for a body without length or chunks; in the other states
    // something is still owed.
    void EndOfStream() {
        if (FState == TState::UntilClose) return Finish();
        Finish(FAnswered ? QStringLiteral("the connection closed before the whole answer arrived")
                         : QStringLiteral("the server %1 closed the connection without an answer").arg(Server()));
    }

    // Reads what arrived in pieces; the progress handler may turn the event loop, so a nested
    // call leaves the reading to the outer one.
    void Feed() {
        if (FFeeding) return;
        FFeeding = true;
        while (!FFinished) {
            const QByteArray more = FSocket.read(kReadPiece);
            if (more.isEmpty()) break;
            FIdle.start();
            FAnswered = true;
            FIn += more;
            Step();
        }
        FFeeding = false;
        // Judged only after the buffered bytes are used up. A close that arrived during the loop
        // was merely noted in FClosed by the nested call and is handled here.
        if (FClosed && !FFinished) EndOfStream();
    }

    // Takes from FIn whatever the current state can use.
    void Step() {
        while (!FFinished) {
            switch (FState) {
            case TState::Head: {
                const qsizetype end = FIn.indexOf("\r\n\r\n");
                // The limit includes the blank line: with 65536 bytes a terminator found at 65532
                // passes, at 65533 it fails.
                if (end < 0 || end + 4 > kHeaderLimit) {
                    if (end >= 0 || FIn.size() > kHeaderLimit)
                        return Finish(QStringLiteral("the server's answer has more than %1 KB of headers")
                                          .arg(kHeaderLimit >> 10));
                    return;
                }
                const QByteArray head = FIn.left(end);
                FIn.remove(0, end + 4);
                // After an interim answer the state is still Head, so the next round looks for the
                // real header block in what remains.
                ReadHead(head);
                break;
            }
            case TState::Length:
            case TState::ChunkData: {
                // Takes no more than is owed: with 10 bytes in FIn and 4 remaining, 4 go to Take
                // and 6 stay for the next state.
                const qint64 n = std::min<qint64>(FIn.size(), FRemaining);
                if (n > 0 && !Take(FIn.constData(), n)) return;
                FIn.remove(0, n);
                FRemaining -= n;
                if (FRemaining > 0) return;
                if (FState == TState::Length) return Finish();
                FState = TState::ChunkEnd;
                break;
            }
            case TState::UntilClose:
                if (!FIn.isEmpty() && !Take(FIn.constData(), FIn.size())) return;
                FIn.clear();
                return;
            case TState::ChunkSize: {
                const qsizetype end = FIn.indexOf("\r\n");
                if (end < 0) {
                    if (FIn.size() > kChunkLineLimit) return Finish(NotReadable());
                    return;
                }
                // An extension after the semicolon is dropped: "1a;x=y" gives 1a, a chunk of 26
                // bytes.
                const QByteArray line = FIn.left(end).split(';').first().trimmed();
                FIn.remove(0, end + 2);
                bool ok = false;
                // Fifteen hex digits fit in 60 bits, so the conversion cannot overflow; an empty
                // line fails it and a negative size is refused.
                const qint64 size = line.size() <= 15 ? line.toLongLong(&ok, 16) : -1;
                if (!ok || size < 0) return Finish(NotReadable());
                FRemaining = size;
                FState = size == 0 ? TState::Trailers : TState::ChunkData;
                break;
            }
            case TState::ChunkEnd:
                if (FIn.size() < 2) return;
                if (!FIn.startsWith("\r\n")) return Finish(NotReadable());
                FIn.remove(0, 2);
                FState = TState::ChunkSize;
                break;
            // Trailer lines are discarded up to the empty line that ends the body. Their total is
            // bounded like the headers, so endless trailers fail.
            case TState::Trailers: {
                const qsizetype end = FIn.indexOf("\r\n");
                if (end < 0) {
                    if (FTrailerBytes + FIn.size() > kHeaderLimit) return Finish(NotReadable());
                    return;
                }
                FTrailerBytes += end + 2;
                FIn.remove(0, end + 2);
                if (end == 0) return Finish();
                if (FTrailerBytes > kHeaderLimit) return Finish(NotReadable());
                break;
            }
            }
        }
    }

    QString NotReadable() const { return QStringLiteral("the server's answer is not readable HTTP"); }

    void ReadHead(const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> status = lines.first().trimmed().split(' ');
        bool ok = false;
        // "HTTP/1.1 200 OK" splits into three parts, of which the second is the code; the reason
        // text may be missing.
        const int code = status.size() >= 2 && status[0].startsWith("HTTP/1.") ? status[1].toInt(&ok) : 0;
        if (!ok || code < 100 || code > 999) return Finish(NotReadable());
        if (code < 200) return;  // an interim answer: the real one follows
        FAnswer.status = code;
        bool chunked = false;
        for (qsizetype k = 1; k < lines.size(); ++k) {
            const QByteArray line = lines[k].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) return Finish(NotReadable());
            const QByteArray name = line.left(colon).trimmed().toLower(), value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool numeric = false;
                // Eighteen digits always fit in 64 bits. A repeated header is accepted only with
                // the same length, since the end of the body depends on it.
                const qint64 length = value.size() <= 18 ? value.toLongLong(&numeric) : -1;
                if (!numeric || length < 0 || (FAnswer.contentLength >= 0 && FAnswer.contentLength != length))
                    return Finish(NotReadable());
                FAnswer.contentLength = length;
            } else if (name == "transfer-encoding") {
                chunked = value.toLower().endsWith("chunked");
            } else if (name == "location") {
                FAnswer.location = value;
            }
        }
        // These answers carry no body to wait for. Redirects must leave here, before the test for
        // 300 and above turns them into errors.
        if (FAsk.head || code == 204 || code == 304 || IsRedirect(code)) return Finish();
        if (code >= 300) return Finish(QStringLiteral("the server answered %1 for %2").arg(code).arg(FUrl.path()));
        // Chunking takes precedence over an announced length. Its total is unknown, so only Take
        // can enforce the limit.
        if (chunked) {
            FState = TState::ChunkSize;
        } else if (FAnswer.contentLength >= 0) {
            if (FAnswer.contentLength > FAsk.limit) return Finish(TooLarge());
            FRemaining = FAnswer.contentLength;
            FState = TState::Length;
            if (FRemaining == 0) Finish();
        } else {
            FState = TState::UntilClose;
        }
    }

    QString TooLarge() const {
        return QStringLiteral("the answer of %1 exceeds %2 bytes").arg(FUrl.toString()).arg(FAsk.limit);
    }

    // One piece of the body; false when the exchange ended with it.
    bool Take(const char* data, qint64 size) {
        FReceived += size;
        if (FReceived > FAsk.limit) {
            Finish(TooLarge());
            return false;
        }
        if (!FAsk.download) {
            FAnswer.body.append(data, size);
            return true;
        }
        if (FAsk.download->sink && !FAsk.download->sink(data, size)) {
            Finish(QStringLiteral("the received data could not be written"));
            return false;
        }
        if (FAsk.download->progress) FAsk.download->progress(FReceived);
        CheckStop();
        // The progress handler may have turned the event loop, in which a timer can have finished
        // the exchange.
        return !FFinished;
    }

    QUrl FUrl;
    const TAsk& FAsk;
    QDeadlineTimer FDeadline;
    QSslSocket FSocket;
    // Declared after the socket, hence destroyed before it: the loop is the context of every
    // connection, so signals from the dying socket reach no slot.
    QEventLoop FLoop;
    QTimer FIdle, FWhole, FStopPoll;
    QByteArray FIn;
    TState FState = TState::Head;
    // FRemaining counts what is still owed of the body or of the current chunk, FReceived the
    // whole body so far.
    qint64 FRemaining = 0, FReceived = 0, FTrailerBytes = 0;
    bool FAnswered = false, FFinished = false, FFeeding = false, FClosed = false;
    QString FError;
    TAnswer FAnswer;
};

// The request with its same-origin redirects, all within one deadline.
TAnswer Request(const QString& url, const TAsk& ask) {
    QUrl target(url);
    if (!target.isValid() || target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        target.host().isEmpty())
        throw TOnlineError(QStringLiteral("\"%1\" is not an https address; the web server is reached over https "
                                          "only (check the setting WebServerURL)")
                               .arg(url));
    // Set once before the first hop, so redirects cannot extend the total time.
    const QDeadlineTimer deadline(qint64(ask.seconds) * 1000);
    for (int hop = 0;; ++hop) {
        TAnswer answer = TExchange(target, ask, deadline).Run();
        if (!IsRedirect(answer.status)) return answer;
        const QUrl next = target.resolved(QUrl::fromEncoded(answer.location));
        if (answer.location.isEmpty() || !SameOrigin(next, target) || !next.userInfo().isEmpty())
            throw TOnlineError(QStringLiteral("the server sent %1 elsewhere than its own address")
                                   .arg(target.toString()));
        if (hop == kMaxRedirects) throw TOnlineError(QStringLiteral("the server redirected too often"));
        target = next;
    }
}

}  // namespace

QByteArray Get(const QString& url, qint64 limit) {
    WaitCursor busy;
    return Request(url, {false, limit, TextAnswerSeconds(), nullptr}).body;
}

qint64 AnnouncedLength(const QString& url) {
    WaitCursor busy;
    return Request(url, {true, kTextLimit, TextAnswerSeconds(), nullptr}).contentLength;
}

// Only a stop gives false; a failure leaves as TOnlineError, after the sink may already have taken
// part of the body.
bool Download(const QString& url, const TDownload& download, qint64 limit) {
    return !Request(url, {false, limit, DownloadSeconds(), &download}).stopped;
}

// The cut applies per piece: in a body of 1500 bytes whose only zero is at 10, the text is bytes 0
// to 9 followed by 1024 to 1499.
QString BodyText(const QByteArray& body) {
    QString text;
    for (qsizetype at = 0; at < body.size(); at += 1024) {
        const QByteArray piece = body.mid(at, 1024);
        const qsizetype zero = piece.indexOf('\0');
        text += QString::fromLatin1(zero < 0 ? piece : piece.left(zero));
    }
    return text;
}

bool LooksLikeHtml(const QString& text) {
    const QString lower = text.toLower();
    for (const char* marker : {"<html>", "<!doctype html>", "<html class", "</html>"})
        if (lower.contains(QLatin1String(marker))) return true;
    return false;
}

// The path is not compared, so any page of that host and port counts; an address with user info
// does not.
bool OnWebServer(const QString& url) {
    const QUrl server(WebServerURL());
    const QUrl target(url);
    return target.isValid() && target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           target.host().compare(server.host(), Qt::CaseInsensitive) == 0 && target.port(443) == server.port(443) &&
           target.userInfo().isEmpty();
}

// Catches only TOnlineError; any other exception from the action passes through to the caller.
void RunOnline(const QString& failed, const std::function<void()>& action) {
    try {
        action();
    } catch (const TOnlineError& e) {
        ShowMessageBox(TMsgKind::Error, failed + QStringLiteral(": ") + QString::fromStdString(e.what()));
    }
}

}  // namespace online
