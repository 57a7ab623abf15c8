#pragma once

// The settings file as it stands on disk, re-read at each call:
//
//   EXPECT_EQ(settingsFile().value("history/machineId").toInt(), 16);

#include "back/PathMgr.h"
#include "back/Singleton.h"
#include "back/Utils.h"

#include <QSettings>

inline QSettings& settingsFile()
{
    static QSettings file(Utils::joinPath(Singleton<PathMgr>::instance()->userDir(), "config"), QSettings::IniFormat);
    file.sync();
    return file;
}
