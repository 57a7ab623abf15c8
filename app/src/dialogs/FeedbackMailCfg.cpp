/*
 * Reads the mail server settings from an ini file whose path can be overridden for the whole
 * process. load() starts from the defaults and returns them unchanged when the file does not
 * exist.
 */
#include "dialogs/FeedbackMailCfg.h"

#include "back/CheckedSettings.h"
#include "back/PathMgr.h"
#include "back/Singleton.h"
#include "back/Utils.h"

#include <QFileInfo>
#include <QSettings>

namespace {

QString& fileSet()
{
    static QString path;
    return path;
}

} // namespace

QString FeedbackMailCfg::file()
{
    // Setting an empty path brings back the default file.
    if (!fileSet().isEmpty())
        return fileSet();
    return Utils::joinPath(Singleton<PathMgr>::instance()->dataDir(), "feedback-mail.ini");
}

void FeedbackMailCfg::setFile(const QString& path)
{
    fileSet() = path;
}

FeedbackMailCfg FeedbackMailCfg::load()
{
    FeedbackMailCfg cfg;
    const QString path = file();
    if (!QFileInfo(path).isFile())
        return cfg;
    CheckedSettings checked(path);
    checked.log("Feedback mail settings", "its default is kept");
    QSettings& s = checked.settings();
    s.beginGroup("smtp");
    cfg.host = s.value("host").toString().trimmed();
    bool ok = false;
    const int port = s.value("port", cfg.port).toInt(&ok);
    // Text that is no number, or a port such as 70000, leaves the default 25.
    if (ok && port > 0 && port < 65536)
        cfg.port = port;
    cfg.account = s.value("account").toString().trimmed();
    // Not trimmed, unlike the account: blanks may belong to a password.
    cfg.password = s.value("password").toString();
    cfg.recipient = s.value("recipient").toString().trimmed();
    cfg.caFile = s.value("caFile").toString();
    return cfg;
}
