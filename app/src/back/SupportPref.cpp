/*
 * Converts a support solution to one line of space-separated values and back. As the text names no
 * fields, toString and fromString depend on listing them in the same order. A token that does not
 * parse throws in its strTo helper, and fromString turns that into false.
 */
#include "back/SupportPref.h"

#include "back/PrefText.h"

#include <QStringList>

#include <stdexcept>

using PrefText::flag;
using PrefText::number;

QString SupportPref::toString() const
{
    const QStringList parts{
        number(overhagThresh), number(space),       number(raiseHeight),
        flag(linkPosts),       flag(yConnection),   flag(exteriorSupport),
        number(tipSize),       number(tipAngle),    number(postSize),
        number(baseSize),      number(baseHeight),  flag(tipBall),
        number(tipBallSize),   flag(bottomSupport), number(bottomThickness),
        QString::number(raftShape), number(raftOffset), number(raftHeight),
    };
    return parts.join(' ');
}

bool SupportPref::fromString(const QString& text)
{
    const QStringList p = text.split(' ');
    // Any other length is refused before a field is touched: 16 parts, for example, would give a
    // raft shape without its offset and height.
    if (p.size() != 15 && p.size() != 18)
        return false;
    try {
        int i = 0;
        strToDouble(p[i++], overhagThresh);
        strToDouble(p[i++], space);
        strToDouble(p[i++], raiseHeight);
        strToBool(p[i++], linkPosts);
        strToBool(p[i++], yConnection);
        strToBool(p[i++], exteriorSupport);
        strToDouble(p[i++], tipSize);
        strToDouble(p[i++], tipAngle);
        strToDouble(p[i++], postSize);
        strToDouble(p[i++], baseSize);
        strToDouble(p[i++], baseHeight);
        strToBool(p[i++], tipBall);
        strToDouble(p[i++], tipBallSize);
        strToBool(p[i++], bottomSupport);
        strToDouble(p[i++], bottomThickness);
        // A text of 15 parts ends before the raft, whose three fields then keep the values the
        // object had.
        if (p.size() == 18) {
            strToInt(p[i++], raftShape);
            strToDouble(p[i++], raftOffset);
            strToDouble(p[i++], raftHeight);
        }
    } catch (const std::invalid_argument&) {
        return false;
    }
    return true;
}

void SupportPref::strToDouble(const QString& s, double& out) { out = PrefText::toDouble(s); }

void SupportPref::strToBool(const QString& s, bool& out) { out = PrefText::toBool(s); }

void SupportPref::strToInt(const QString& s, int& out) { out = PrefText::toInt(s); }
