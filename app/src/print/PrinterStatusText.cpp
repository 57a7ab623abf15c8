/*
 * Turns a printer's status type into display text from the numbered text table; for a type without
 * a case, the caller's UnknownStatus picks the busy or the ready text.
 */
#include "print/PrinterStatusText.h"

#include "back/ComRet.h"
#include "back/TextMgr.h"

QString printerStatusText(int type, UnknownStatus unknown)
{
    switch (type) {
    case StatusReady:
        return ts(276);
    case StatusBusy:
        return ts(115);
    case StatusError:
        return ts(116);
    case StatusHoming:
        return ts(120);
    case StatusPaused:
        return ts(119);
    case StatusWaiting:
        return ts(117);
    case StatusPrinting:
        return ts(118);
    case StatusSending:
        return ts(135);
    default:
        return unknown == UnknownStatus::Busy ? ts(115) : ts(276);
    }
}
