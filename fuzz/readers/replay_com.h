#pragma once

// A printer that answers from a buffer: everything it says is the input,
// handed out in pieces of varying size, whatever was asked.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <com/com.h>
#include <com/com_errno.h>

namespace svfuzz {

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

} // namespace svfuzz
