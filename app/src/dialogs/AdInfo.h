#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

// One advertisement as held in memory: its id, its showing period
// (beginTime <= now < endTime) and, per language key, the link ("url_en_US")
// and the picture's file name in the ad folder ("img_en_US").
struct AdInfo {
    QString id;
    QDateTime beginTime;
    QDateTime endTime;
    QMap<QString, QString> urls;
    QMap<QString, QString> imgs;
};
