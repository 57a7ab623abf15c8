/*
 * Turns host settings into base URLs and keeps one configuration for the whole process. Readers
 * get a copy and set() replaces the whole under the same mutex, so nobody sees a half-written one.
 */
#include "dialogs/OnlineCfg.h"

#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

#ifndef SV_SERVER_HOST_PRIMARY
#define SV_SERVER_HOST_PRIMARY ""
#endif
#ifndef SV_SERVER_HOST_ALTERNATIVE
#define SV_SERVER_HOST_ALTERNATIVE ""
#endif

namespace {

QString baseOf(const QString& host, int port)
{
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty())
        return QString();
    QUrl url(trimmed.contains("://") ? trimmed : "https://" + trimmed);
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    // With -1 a port written in the setting stays; 20080 replaces it.
    if (port > 0)
        url.setPort(port);
    url.setPath("/3dapp/public/Sorrelvaunt/");
    return url.toString();
}

QMutex& cfgLock()
{
    static QMutex lock;
    return lock;
}

OnlineCfg& cfgInForce()
{
    // Made on first use by current() or set(), both of which already hold cfgLock().
    static OnlineCfg cfg = OnlineCfg::fromBuild();
    return cfg;
}

} // namespace

OnlineCfg OnlineCfg::fromBuild()
{
    OnlineCfg cfg;
    cfg.primaryBase = primaryBaseOf(QStringLiteral(SV_SERVER_HOST_PRIMARY));
    cfg.alternativeBase = alternativeBaseOf(QStringLiteral(SV_SERVER_HOST_ALTERNATIVE));
    return cfg;
}

QString OnlineCfg::primaryBaseOf(const QString& host)
{
    return baseOf(host, -1);
}

QString OnlineCfg::alternativeBaseOf(const QString& host)
{
    return baseOf(host, 20080);
}

OnlineCfg OnlineCfg::current()
{
    QMutexLocker lock(&cfgLock());
    return cfgInForce();
}

void OnlineCfg::set(const OnlineCfg& cfg)
{
    QMutexLocker lock(&cfgLock());
    cfgInForce() = cfg;
}
