// The program's HTTPS client: one synchronous request at a time, the body received into memory
// with a ceiling, certificate checks always on (the system's authorities plus the file the
// setting names), redirects only to the same origin.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

namespace online {

// A request that failed: no connection, a refused certificate, an HTTP error status, a time-out
// or a body above its ceiling. The text is for the user.
class TOnlineError : public std::runtime_error {
public:
    explicit TOnlineError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Ceilings of what one request may bring: a text answer (list, update answer, info page) and a
// downloaded file (a manual, the software archive).
constexpr qint64 kTextLimit = 1 << 20;
constexpr qint64 kFileLimit = qint64(512) << 20;

QByteArray Get(const QString& url, qint64 limit);
// The length the server announces for the address; -1 when it announces none.
qint64 AnnouncedLength(const QString& url);

// A body as text: read in pieces of up to 1024 bytes, each taken as 8-bit text up to its first
// zero byte.
QString BodyText(const QByteArray& body);
// Whether a text is a web page (an error page of the server instead of the file asked for).
bool LooksLikeHtml(const QString& text);
// Whether an address lies on the program's own web server: https, its host and its port.
bool OnWebServer(const QString& url);

// Runs one online action; a failed request ends it with an error box holding the client's text.
void RunOnline(const std::function<void()>& action);

}  // namespace online
