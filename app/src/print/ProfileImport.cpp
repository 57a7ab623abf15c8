/*
 * Vets a profile file for import, reads its numbers and names the copies. confirmMachine and
 * readable decide whether the import goes on; readNumber then overwrites a field only when the key
 * holds a usable number. countName and uniqueName share a map from a name base to its next free
 * number. The existing names must go through countName first, because uniqueName trusts the map,
 * takes a number from it and advances it, so that several copies in a row get different names.
 */
#include "print/ProfileImport.h"

#include "back/CheckedSettings.h"
#include "back/TextMgr.h"
#include "kit/MsgDlg.h"

#include <QRegularExpression>
#include <QSettings>

#include <cmath>

namespace ProfileImport {

bool confirmMachine(QWidget* parent, int fileMachineId, int machineId)
{
    return confirmMachine(parent, ts(24), fileMachineId, machineId);
}

bool confirmMachine(QWidget* parent, const QString& title, int fileMachineId, int machineId)
{
    // Equal ids skip the box altogether; 0 is the answer that lets the import go on.
    return fileMachineId == machineId || MsgDlg::question(parent, title, ts(366)) == 0;
}

bool readable(const CheckedSettings& file, const QString& path, QString* why)
{
    if (file.whole())
        return true;
    file.log("Profile import", "nothing is imported");
    if (why)
        *why = path + ": " + file.problem();
    return false;
}

bool validProfileName(const QString& name)
{
    // size() counts UTF-16 units, so a character beyond the basic plane counts as two of the 128.
    if (name.isEmpty() || name.size() > 128)
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

namespace {

bool finiteNumber(const QSettings& s, const QString& key, double& d)
{
    const QVariant v = s.value(key);
    if (!v.isValid())
        return false;
    bool ok = false;
    d = v.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(d);
}

QString numbered(const QString& base, int k) { return base + QStringLiteral("-%1").arg(k); }

} // namespace

void readNumber(const QSettings& s, const QString& key, float& value)
{
    double d = 0;
    // 1e39 is finite as a double but overflows a float, so the narrowed value is tested too.
    if (finiteNumber(s, key, d) && std::isfinite(float(d)))
        value = float(d);
}

void readNumber(const QSettings& s, const QString& key, double& value)
{
    double d = 0;
    if (finiteNumber(s, key, d))
        value = d;
}

void countName(QMap<QString, int>& map, const QString& name)
{
    // The first group is greedy, so only the last number is split off: "part-2-3" has the base
    // "part-2" and the number 3.
    static const QRegularExpression numberedName(QStringLiteral("\\A(.*)-([0-9]+)\\z"),
                                                 QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = numberedName.match(name);
    if (!match.hasMatch()) {
        if (!map.contains(name))
            map[name] = 1;
        return;
    }
    bool ok = false;
    const int n = match.captured(2).toInt(&ok);
    if (!ok)
        return;
    const QString base = match.captured(1);
    auto it = map.find(base);
    // The highest number wins whatever the order: "part-3" and then "part-1" leave 4 for "part".
    if (it == map.end() || n >= it.value())
        map[base] = n + 1;
}

QString uniqueName(const QString& name, QMap<QString, int>& map, bool profileExists)
{
    auto it = map.find(name);
    // A map entry of 3 for "part" gives "part-3" and leaves 4 for the next copy.
    if (it != map.end()) {
        const int k = it.value();
        it.value() = k + 1;
        return numbered(name, k);
    }
    if (!profileExists) {
        map[name] = 1;
        return name;
    }
    auto first = map.find(numbered(name, 1));
    if (first != map.end()) {
        const int k = first.value();
        first.value() = k + 1;
        return numbered(name, k);
    }
    // Number 1 goes to this copy, so 2 is next: "part-2", known only under the base "part", yields
    // "part-2-1" and then "part-2-2".
    map[name] = 2;
    return numbered(name, 1);
}

} // namespace ProfileImport
