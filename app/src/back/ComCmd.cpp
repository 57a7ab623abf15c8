/*
 * Each command makes one blocking call on the protocol object and keeps the outcome in its own
 * record. done() stores the call's number and returns the address of that record, so the result is
 * good only as long as the command. Values that need converting go through locals first and reach
 * the record after the number is known to be 0.
 */
#include "back/ComCmd.h"

#include "back/ComDataProvider.h"

#include "com/com.h"

#include <typeinfo>

ComCmd::~ComCmd() = default;

// Compares the dynamic types only, so two renames to different names count as the same; a push
// with dropSame then keeps the one already waiting.
bool ComCmd::isSame(const ComCmd& other) const { return typeid(*this) == typeid(other); }

ComRet* ComAbortPrint::exec(com::Com* com) { return done(com->abort_print(defTimeout)); }

ComRet* ComContinuePrint::exec(com::Com* com) { return done(com->continue_print(defTimeout)); }

ComRet* ComPausePrint::exec(com::Com* com) { return done(com->pause_print(defTimeout)); }

ComRet* ComStopJog::exec(com::Com* com) { return done(com->stop_jog(defTimeout)); }

ComRet* ComGetInfo::exec(com::Com* com)
{
    std::string type, name, firmware, serial, mac;
    // Sizes, tool count and serial or name texts come back from one call; the numbers land
    // directly in the record, the texts in locals until success is certain.
    const int code = com->get_machine_info(type, name, firmware, serial, ret.sizeX, ret.sizeY, ret.sizeZ,
                                           ret.toolCount, mac, defTimeout);
    done(code);
    if (code != 0)
        return &ret;
    ret.machineId = ComDataProvider::current()->machineId(type);
    // Any number but 0 makes the connection's start fail. The texts below are filled all the same,
    // because the message for an unknown model quotes machineType.
    if (ret.machineId == -1)
        ret.code = 1; // a printer of no model we know is not taken
    ret.machineType = QString::fromStdString(type);
    ret.machineName = QString::fromStdString(name);
    ret.firmware = QString::fromStdString(firmware);
    ret.serialNumber = QString::fromStdString(serial);
    return &ret;
}

ComRet* ComGetPos::exec(com::Com* com)
{
    return done(com->get_current_position(ret.x, ret.y, ret.z, ret.a, ret.b, defTimeout));
}

ComRet* ComGetPrintInfo::exec(com::Com* com)
{
    int finished = 0, total = 0;
    done(com->get_print_progress(finished, total, defTimeout));
    // The percentage is worked out only from counts the printer really sent; after a failure both
    // locals may still be 0.
    if (ret.code == 0)
        ret.percent = comPercent(finished, total);
    return &ret;
}

ComRet* ComGetStatus::exec(com::Com* com)
{
    int x = 0, y = 0, z = 0, s = 0, l = 0, j = 0, f = 0;
    std::string machineStatus, moveMode, file;
    done(com->get_machine_status(x, y, z, machineStatus, moveMode, file, s, l, j, f, defTimeout));
    if (ret.code != 0)
        return &ret;
    ret.currentFile = QString::fromStdString(file);
    // Only 1 reads as set; any other number gives false. l, j and f are taken because the call
    // returns them, but are not kept.
    ret.xEndstop = x == 1;
    ret.yEndstop = y == 1;
    ret.zEndstop = z == 1;
    ret.statusS = s == 1;
    ret.type = comStatusType(machineStatus, moveMode);
    return &ret;
}

ComRet* ComGetPopup::exec(com::Com* com)
{
    return done(com->get_popup_info(ret.subject, ret.percent, defTimeout));
}

ComRename::ComRename(const std::string& name, int timeout) : m_name(name), m_timeout(timeout) {}

ComRet* ComRename::exec(com::Com* com) { return done(com->set_printer_name(m_name, m_timeout)); }

ComClosePopup::ComClosePopup(const std::string& key, const std::string& value, int timeout)
    : m_key(key), m_value(value), m_timeout(timeout)
{
}

ComRet* ComClosePopup::exec(com::Com* com) { return done(com->close_popup_info(m_key, m_value, m_timeout)); }
