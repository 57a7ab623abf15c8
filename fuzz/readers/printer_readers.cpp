// The printer protocol's reply parsing: the input is everything a printer
// answers, handed out in pieces of varying size, to a run of the status
// commands the connection threads send.
#include <string>

#include "readers/groups.h"
#include "readers/replay_com.h"

namespace svfuzz {

namespace {

void printerReplies(const uint8_t* data, size_t size)
{
    ReplayCom printer(data, size);
    std::string type, name, firmware, serial, mac, status, mode, file, subject;
    float x = 0, y = 0, z = 0, a = 0, b = 0;
    int tools = 0, xs = 0, ys = 0, zs = 0, s = 0, l = 0, j = 0, f = 0, done = 0, total = 0, percent = 0;
    int t0 = 0, t0t = 0, t1 = 0, t1t = 0, bed = 0, bedt = 0, projector = 0;
    const int ms = 1000;
    printer.get_machine_info(type, name, firmware, serial, x, y, z, tools, mac, ms);
    printer.get_machine_status(xs, ys, zs, status, mode, file, s, l, j, f, ms);
    printer.get_print_progress(done, total, ms);
    printer.get_temp(t0, t0t, t1, t1t, bed, bedt, ms);
    printer.get_current_position(x, y, z, a, b, ms);
    printer.get_popup_info(subject, percent, ms);
    printer.get_projector_status(projector, ms);
    printer.get_machine_extrdist(x, y, ms);
    printer.pause_print(ms);
}

} // namespace

void addPrinterReaders(std::vector<reader_t>& out)
{
    out.push_back({"printer-replies", printerReplies});
}

} // namespace svfuzz
