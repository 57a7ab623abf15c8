#include "workspace/PrintableBtn.h"

#include "back/TextMgr.h"

QString PrintableBtn::printableTitleString(graph::PrintableType type)
{
    switch (type) {
    case graph::PRINTABLE_OUT_OF_FRAME:
    case graph::PRINTABLE_FLOATING:
        return ts(140);
    case graph::PRINTABLE_MESH_ERROR:
        return ts(141);
    default:
        return ts(139);
    }
}

QString PrintableBtn::printableTipString(graph::PrintableType type)
{
    switch (type) {
    case graph::PRINTABLE_OUT_OF_FRAME:
        return ts(370);
    case graph::PRINTABLE_FLOATING:
        return ts(371);
    case graph::PRINTABLE_MESH_ERROR:
        return ts(372);
    default:
        return QString();
    }
}
