/*
 * Writes a layer-height setting as one line of space-separated values and reads it back. The
 * values carry no names, so their position alone tells which field they belong to: toString and
 * fromString must keep the same order. The strTo helpers parse one token each, and their
 * exceptions end in fromString as a plain false.
 */
#include "back/SlicePrefDLP.h"

#include "back/PrefText.h"

#include <QStringList>

#include <stdexcept>

using PrefText::flag;
using PrefText::number;

QString SlicePrefDLP::toString() const
{
    const QStringList parts{
        number(layerHeight),      number(baseTime),       number(attachTime),
        number(gradualTimeLayer), number(lightIntensity), number(xAdjust),
        number(yAdjust),          number(innerOfs),       number(outerOfs),
        number(fillDensity),      number(shellThickness), number(fillThickness),
        flag(hollowTouchPlat),    QString::number(int(raftMode)),
        flag(raftSquared),        number(raftThickness),  number(raftMargin),
        number(supportSpace),     flag(raftName),         flag(baseInfillEnable),
        number(baseInfillDensity), number(baseInfillThickness), number(baseInfillHeight),
    };
    return parts.join(' ');
}

bool SlicePrefDLP::fromString(const QString& text)
{
    // Empty parts are kept by the split, so a doubled space counts as a part of its own and shifts
    // the values after it.
    const QStringList p = text.split(' ');
    if (p.size() < 19)
        return false;
    try {
        // i walks through the parts in step with the fields; after raftName it stands at 19, the
        // first base infill part.
        int i = 0;
        strToFloat(p[i++], layerHeight);
        strToFloat(p[i++], baseTime);
        strToFloat(p[i++], attachTime);
        strToFloat(p[i++], gradualTimeLayer);
        strToFloat(p[i++], lightIntensity);
        strToFloat(p[i++], xAdjust);
        strToFloat(p[i++], yAdjust);
        strToFloat(p[i++], innerOfs);
        strToFloat(p[i++], outerOfs);
        strToFloat(p[i++], fillDensity);
        strToFloat(p[i++], shellThickness);
        strToFloat(p[i++], fillThickness);
        strToBool(p[i++], hollowTouchPlat);
        strToRaftMode(p[i++], raftMode);
        strToBool(p[i++], raftSquared);
        strToFloat(p[i++], raftThickness);
        strToFloat(p[i++], raftMargin);
        strToFloat(p[i++], supportSpace);
        strToBool(p[i++], raftName);
        // The base infill fields come all together or not at all: a text of
        // 20 to 22 parts carries only some of them and gives fields 1 to 19.
        if (p.size() == 23) {
            strToBool(p[i++], baseInfillEnable);
            strToFloat(p[i++], baseInfillDensity);
            strToFloat(p[i++], baseInfillThickness);
            strToFloat(p[i++], baseInfillHeight);
        }
    } catch (const std::invalid_argument&) {
        return false;
    }
    return true;
}

void SlicePrefDLP::strToFloat(const QString& s, float& out) { out = PrefText::toFloat(s); }

void SlicePrefDLP::strToBool(const QString& s, bool& out) { out = PrefText::toBool(s); }

void SlicePrefDLP::strToInt(const QString& s, int& out) { out = PrefText::toInt(s); }

void SlicePrefDLP::strToRaftMode(const QString& s, SvgRaftMode& out)
{
    // The range is checked before out is written, so a refused value leaves it alone. A "3" throws
    // here, and fromString returns false with the 13 fields before raftMode already replaced.
    const int v = PrefText::toInt(s);
    if (v < 0 || v > 2)
        throw std::invalid_argument("bad raft mode: " + s.toStdString());
    out = SvgRaftMode(v);
}
