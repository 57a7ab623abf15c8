#include "print/ProfileImport.h"

#include "back/TextMgr.h"
#include "kit/MsgDlg.h"

#include <QSettings>

#include <cmath>

namespace ProfileImport {

bool confirmMachine(QWidget* parent, int fileMachineId, int machineId)
{
    return fileMachineId == machineId || MsgDlg::question(parent, ts(24), ts(366)) == 0;
}

bool validProfileName(const QString& name)
{
    if (name.isEmpty() || name.size() > 128)
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

void readNumber(const QSettings& s, const QString& key, float& value)
{
    const QVariant v = s.value(key);
    if (!v.isValid())
        return;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (ok && std::isfinite(d) && std::isfinite(float(d)))
        value = float(d);
}

} // namespace ProfileImport
