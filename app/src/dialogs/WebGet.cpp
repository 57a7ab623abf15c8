/*
 * Fetches one address synchronously by running a local event loop around Qt's asynchronous network
 * classes. The reply's signals, a timer and the exit signal all just quit that loop; the code
 * after it works out from the remaining state which of them happened. The body is gathered while
 * the loop runs and is handed over only on success.
 */
#include "dialogs/WebGet.h"

#include "dialogs/OnlineExit.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

constexpr qint64 kReadBufferBytes = 64 * 1024;

} // namespace

bool isWebUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

WebReply webGet(const QString& address, qint64 maxBytes, int timeoutMs)
{
    WebReply result;
    const QUrl url(address, QUrl::StrictMode);
    if (!isWebUrl(url)) {
        result.error = "not a web address: " + address;
        return result;
    }

    QNetworkAccessManager manager;
    QEventLoop loop;
    // Connected before the check, so a request arriving between the two is not lost.
    QObject::connect(OnlineExit::instance(), &OnlineExit::requested, &loop, &QEventLoop::quit);
    if (OnlineExit::isRequested()) {
        result.error = "the program is closing";
        return result;
    }

    QNetworkRequest request(url);
    // Declared after the manager, so the reply is destroyed before it.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    // The network stops reading while this much waits unread, so a body
    // beyond its limit costs no more than the limit and one buffer, however
    // fast it comes.
    reply->setReadBufferSize(kReadBufferBytes);
    QByteArray body;
    qint64 received = 0;
    bool tooLarge = false;
    auto take = [&] {
        while (!tooLarge && reply->bytesAvailable() > 0) {
            const QByteArray piece = reply->read(kReadBufferBytes);
            if (piece.isEmpty())
                break;
            // Counted before the piece is kept: with a limit of 100, pieces of 60 and 50 bytes
            // make 110, and the second is never appended.
            received += piece.size();
            if (maxBytes < 0)
                continue;
            if (received > maxBytes) {
                tooLarge = true;
                loop.quit();
                return;
            }
            body += piece;
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, take);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        // A declared length beyond the limit is refused before its body comes.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (maxBytes >= 0 && length.isValid() && length.toLongLong() > maxBytes) {
            tooLarge = true;
            loop.quit();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Started once and never restarted by arriving data, so it limits the whole transfer, not the
    // pauses in it.
    if (timeoutMs > 0)
        timer.start(timeoutMs);

    if (!reply->isFinished())
        loop.exec();

    if (!tooLarge && reply->isFinished())
        take(); // what came with the end
    if (tooLarge || !reply->isFinished()) {
        // A single-shot timer is inactive once it has fired, but also when it was never started,
        // hence the test of timeoutMs.
        const bool timedOut = timeoutMs > 0 && !timer.isActive() && !tooLarge;
        // Aborting emits finished and may emit other signals at once; disconnected, they no longer
        // reach the handlers above.
        reply->disconnect(&loop);
        reply->abort();
        result.error = tooLarge ? QString("reply larger than %1 bytes").arg(maxBytes)
                       : timedOut ? QString("no reply within %1 ms").arg(timeoutMs)
                                  : QString("request ended");
        return result;
    }
    if (reply->error() != QNetworkReply::NoError) {
        result.error = reply->errorString();
        return result;
    }
    result.ok = true;
    result.body = std::move(body);
    return result;
}

bool openWebUrl(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!isWebUrl(url))
        return false;
    return QDesktopServices::openUrl(url);
}
