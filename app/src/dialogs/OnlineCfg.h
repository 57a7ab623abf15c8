#pragma once

#include <QString>
#include <QtGlobal>

// The server bases and limits of the online services (server base choice,
// update check, advertisements). The bases are build settings
// (SV_SERVER_HOST_PRIMARY and SV_SERVER_HOST_ALTERNATIVE, "scheme://host",
// empty by default); an empty base is never asked, so a build without them
// sends nothing. Tests set their own before the first request.
struct OnlineCfg {
    // Both end in "3dapp/public/Sorrelvaunt/", so a file name can follow.
    QString primaryBase;
    QString alternativeBase;
    int helloTimeoutMs = 10000;
    // Every other request; 0 waits without limit.
    int requestTimeoutMs = 30000;
    // A reply beyond its limit is aborted and counts as failed.
    qint64 maxDescriptionBytes = 64 * 1024; // "appInfo", "adInfo"
    qint64 maxIntroBytes = 1024 * 1024;
    qint64 maxPictureBytes = 8 * 1024 * 1024;
    // One advertisement's pictures: how many names, and all their bytes.
    int maxAdPictures = 16;
    qint64 maxAdPictureBytes = 16 * 1024 * 1024;

    // The build's bases with the default limits.
    static OnlineCfg fromBuild();
    // The bases of a host setting: the primary on its scheme's own port, the
    // alternative on port 20080; "" for an empty or unusable host.
    static QString primaryBaseOf(const QString& host);
    static QString alternativeBaseOf(const QString& host);

    // A copy of the configuration in force (fromBuild until set).
    static OnlineCfg current();
    static void set(const OnlineCfg& cfg);
};
