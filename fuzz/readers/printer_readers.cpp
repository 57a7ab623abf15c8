// The printer protocol's reply parsing: the input is everything a printer
// answers, handed out in pieces of varying size, to a run of the status
// commands the connection threads send.
#include <algorithm>
#include <cstring>
#include <string>

#include <com/com.h>
#include <com/com_errno.h>

#include "readers/groups.h"

namespace svfuzz {

namespace {

class ReplayCom : public com::Com {
public:
    ReplayCom(const uint8_t* data, size_t size) : Com(std::string(), false), m_data(data), m_size(size) {}

    int connect(int, bool, bool) override { return com::COM_OK; }
    int disconnect() override { return com::COM_OK; }
    int get_com_stat() override { return 0; }
    int com_write(const char*, int length, int& written, int) override
    {
        written = length;
        return com::COM_OK;
    }
    int com_readline(char* line, int size, int& length, int ms) override
    {
        return buffered_readline(line, size, length, ms, nullptr);
    }
    int com_send_file(const std::string&, const std::string&, com::progress_cb, void*, int, const std::string&,
                      int) override
    {
        return com::COM_UNKNOWN;
    }
    int com_read(char* buffer, int size, int& length, int ms) override
    {
        return receive_some(buffer, size, length, ms);
    }
    int com_clear_buffer(int) override
    {
        empty_buffer();
        return com::COM_OK;
    }

protected:
    // The bytes come in pieces of 1 to 64 bytes, as a slow line splits
    // them; at the end the printer is gone, at once rather than after a
    // time-out.
    int receive_some(char* dst, int cap, int& got, int) override
    {
        if (m_pos >= m_size) {
            got = 0;
            return com::COM_DISCONNECTED;
        }
        const size_t piece = 1 + (m_pos * 2654435761u >> 7) % 64;
        const size_t n = std::min({piece, m_size - m_pos, static_cast<size_t>(std::max(cap, 0))});
        std::memcpy(dst, m_data + m_pos, n);
        m_pos += n;
        got = static_cast<int>(n);
        return com::COM_OK;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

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
