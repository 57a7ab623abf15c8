/*
 * Reduces the printer's two status words to one type and two counts to a percentage, and registers
 * the records for queued signals.
 */
#include "back/ComRet.h"

#include <climits>

int comStatusType(const std::string& machineStatus, const std::string& moveMode)
{
    if (machineStatus == "READY") {
        if (moveMode == "READY")
            return StatusReady;
        return moveMode == "HOMING" ? StatusHoming : StatusBusy;
    }
    if (machineStatus == "ERROR")
        return StatusError;
    if (machineStatus == "BUILDING_FROM_SD") {
        if (moveMode == "WAIT_ON_TOOL" || moveMode == "WAIT_ON_PLATFORM")
            return StatusWaiting;
        return moveMode == "PAUSED" ? StatusPaused : StatusPrinting;
    }
    if (machineStatus == "BUILDING_ONBOARD" && moveMode == "HOMING")
        return StatusHoming;
    if (machineStatus == "BUSYING")
        return StatusBusy;
    // Unknown words count as ready, and so does BUILDING_ONBOARD in a mode other than HOMING.
    return StatusReady;
}

int comPercent(int done, int total)
{
    if (total < 1)
        return 0;
    // Widened before multiplying, since 30000000 * 100 overflows an int. Division truncates, 1 of
    // 3 giving 33, and 3 of 2 gives 150, not 100.
    const long long p = static_cast<long long>(done) * 100 / total;
    // Counts far beyond the total still give a number, not an overflow.
    return p > INT_MAX ? INT_MAX : p < INT_MIN ? INT_MIN : static_cast<int>(p);
}

void registerComRecords()
{
    qRegisterMetaType<ComInfo>("ComInfo");
    qRegisterMetaType<ComPos>("ComPos");
    qRegisterMetaType<ComPrintInfo>("ComPrintInfo");
    qRegisterMetaType<ComRet>("ComRet");
    qRegisterMetaType<ComStatus>("ComStatus");
    qRegisterMetaType<ComPopup>("ComPopup");
}
