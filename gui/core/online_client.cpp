#include "online_client.h"

#include "message_boxes.h"
#include "online_settings.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

namespace online {
namespace {

constexpr int kTransferTimeoutMs = 30000;

QNetworkRequest Request(const QString& url) {
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    const QString trusted = TrustedCertificatesFile();
    if (!trusted.isEmpty()) tls.addCaCertificates(QSslCertificate::fromPath(trusted, QSsl::Pem));
    request.setSslConfiguration(tls);
    return request;
}

// Waits for the reply; above `limit` bytes the transfer is stopped and the request fails.
QByteArray Finish(QNetworkReply* reply, qint64 limit) {
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
        if (received > limit || total > limit) {
            tooLarge = true;
            reply->abort();
        }
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    const QByteArray body = reply->readAll();
    const QString url = reply->url().toString();
    const QString error = reply->errorString();
    const bool failed = reply->error() != QNetworkReply::NoError;
    reply->deleteLater();
    if (tooLarge) throw TOnlineError(QStringLiteral("The answer of %1 exceeds %2 bytes.").arg(url).arg(limit));
    if (failed) throw TOnlineError(error);
    return body;
}

QNetworkAccessManager& Manager() {
    static QNetworkAccessManager* manager = new QNetworkAccessManager;  // lives as long as the program
    return *manager;
}

}  // namespace

QByteArray Get(const QString& url, qint64 limit) {
    return Finish(Manager().get(Request(url)), limit);
}

qint64 AnnouncedLength(const QString& url) {
    QNetworkReply* reply = Manager().head(Request(url));
    Finish(reply, kTextLimit);
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}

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

bool OnWebServer(const QString& url) {
    const QUrl server(WebServerURL());
    const QUrl target(url);
    return target.isValid() && target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           target.host().compare(server.host(), Qt::CaseInsensitive) == 0 && target.port(443) == server.port(443) &&
           target.userInfo().isEmpty();
}

void RunOnline(const std::function<void()>& action) {
    try {
        action();
    } catch (const TOnlineError& e) {
        ShowMessageBox(TMsgKind::Error, QString::fromStdString(e.what()));
    }
}

}  // namespace online
