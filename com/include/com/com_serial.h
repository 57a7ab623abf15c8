/*
 * Gives Com's printer commands a serial port to run over: the base builds and checks each exchange
 * and reaches the line through these overrides, with receive_some filling its shared line buffer.
 */
#pragma once

#include "com/com.h"

#include <string>
#include <termios.h>

namespace com {

// Printer connection over a serial line at 115200 baud. No uploads.
class ComSerial : public Com {
public:
    ComSerial(const std::string& path, const std::string& log_dir, bool log);
    // Port clean-up belongs at this level, because once ~Com runs the descriptor and these
    // overrides are gone.
    ~ComSerial() override;

    int connect(int ms, bool take_control, bool check_mac) override;
    int disconnect() override;
    int get_com_stat() override;
    int com_write(const char* data, int len, int& written, int ms) override;
    int com_readline(char* line, int size, int& len, int ms) override;
    // A serial line carries no upload: always fails.
    int com_send_file(const std::string& local_path, const std::string& remote_path,
                      progress_cb progress, void* user, int scale, const std::string& md5,
                      int ms) override;
    int com_read(char* data, int size, int& len, int ms) override;
    int com_clear_buffer(int ms) override;

protected:
    int receive_some(char* dst, int cap, int& got, int ms) override;

    // Starts at -1 because 0 is a valid descriptor.
    int descriptor = -1;
    // Zeroed termios flags mean speed B0, a hang-up, so fill this before applying it.
    termios tty{};
    termios tty_saved{};
    std::string path;

private:
    void close_port();
};

} // namespace com
