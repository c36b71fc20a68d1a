// The program's HTTPS client: one synchronous HTTP/1.1 request at a time on its own TLS
// connection, certificate checks always on (the system's authorities plus the file the setting
// names), redirects only to the same origin. Every request is bounded: its response headers,
// its body, the silence between two pieces and the whole request's time.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

namespace online {

// A request that failed: a refused address, no connection, a refused certificate, an HTTP error
// status, a time-out or an answer above its ceiling. The text is for the user, in the words of
// "the server did not answer within 10 s".
class TOnlineError : public std::runtime_error {
public:
    explicit TOnlineError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Ceilings of what one request may bring: a text answer (list, update answer, info page), a
// downloaded file (a manual, the software archive) and the response headers of either.
constexpr qint64 kTextLimit = 1 << 20;
constexpr qint64 kFileLimit = qint64(512) << 20;
constexpr qint64 kHeaderLimit = 64 << 10;
// Silence after which a request fails, whatever its deadline.
constexpr int kIdleLimitMs = 30000;

// A text answer, whole in memory, within the text deadline. The window repaints while it waits.
QByteArray Get(const QString& url, qint64 limit = kTextLimit);
// The length the server announces for the address (a HEAD, within the text deadline); -1 when
// it announces none.
qint64 AnnouncedLength(const QString& url);

// A download streamed piece by piece into `sink` within the download deadline; the whole body
// never sits in memory. `sink` returns false when it cannot take a piece (the request fails).
// `stopped` is asked at every piece and every 50 ms: true ends the transfer at once. The event
// loop takes user input meanwhile, so the Stop button works. Returns false when stopped.
struct TDownload {
    std::function<bool(const char* data, qint64 size)> sink;
    std::function<void(qint64 received)> progress;
    std::function<bool()> stopped;
};
bool Download(const QString& url, const TDownload& download, qint64 limit = kFileLimit);

// A body as text: read in pieces of up to 1024 bytes, each taken as 8-bit text up to its first
// zero byte.
QString BodyText(const QByteArray& body);
// Whether a text is a web page (an error page of the server instead of the file asked for).
bool LooksLikeHtml(const QString& text);
// Whether an address lies on the program's own web server: https, its host and its port.
bool OnWebServer(const QString& url);

// Runs one online action; a failed request ends it with an error box that reads
// "<failed>: <the client's text>", e.g. "The update check failed: the server did not answer
// within 10 s".
void RunOnline(const QString& failed, const std::function<void()>& action);

}  // namespace online
