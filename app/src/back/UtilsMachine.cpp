#include "back/Utils.h"

#include "back/DataMgr.h"
#include "back/Singleton.h"

#include "graph/TimeParam.h"

QString Utils::machineIcon(int pid)
{
    switch (pid) {
    case 269:
        return ":/mac-palvane-8.9";
    case 271:
        return ":/mac-palvane-6k-xl";
    case 274:
        return ":/mac-palvane-6k";
    case 278:
        return ":/mac-r338-4k";
    case 279:
        return ":/mac-r516-4k";
    default:
        return ":/mac-brisko";
    }
}

QString Utils::machineIcon(DMachineId id)
{
    // Printer rows ask with a printer's cached model id, which is 0 or -1
    // until a known identity arrives: that is a printer like any unknown one.
    for (const DatMachine& row : Singleton<DataMgr>::instance()->machines()) {
        if (row.id == id)
            return machineIcon(row.pid);
    }
    return machineIcon(0);
}

graph::PrinterType Utils::graphPrinterType(DMachineId id)
{
    // Models 12 to 19; the estimate counts every other model as kind 0.
    static const int kinds[] = {2, 0, 3, 4, 1, 0, 6, 7};
    const int row = int(id) - 12;
    return graph::PrinterType(row >= 0 && row < 8 ? kinds[row] : 0);
}
