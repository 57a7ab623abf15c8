#pragma once

#include "com/com.h"

#include <string>

namespace com {

// Printer connection over TCP/IPv4.
class ComWifi : public Com {
public:
    ComWifi(std::string ip, unsigned short port, std::string log_dir, bool log);
    ~ComWifi() override;

    int connect(int ms, bool take_control, bool check_mac) override;
    int disconnect() override;
    int get_com_stat() override;
    int com_write(const char* data, int len, int& written, int ms) override;
    int com_readline(char* line, int size, int& len, int ms) override;
    int com_send_file(const std::string& local_path, const std::string& remote_path,
                      progress_cb progress, void* user, int scale, const std::string& md5,
                      int ms) override;
    int com_read(char* data, int size, int& len, int ms) override;
    int com_clear_buffer(int ms) override;

    // Replaces the socket by a new connection, without taking control.
    int reconnect(int ms);

protected:
    int receive_some(char* dst, int cap, int& got, int ms) override;

    int com_send_file_v1(const std::string& local_path, const std::string& remote_path,
                         progress_cb progress, void* user, int scale, const std::string& md5,
                         int ms);
    int com_send_file_v2(const std::string& local_path, const std::string& remote_path,
                         progress_cb progress, void* user, int scale, int ms);

    // Waits and pauses of the upload streams; tests shorten them.
    struct timing {
        int frame_wait_ms = 5000;       // writable and acknowledgement waits
        int reconnect_pause_ms = 30000; // pause before a reconnection
        int reconnect_ms = 30000;       // connect limit of a reconnection
        int resend_pause_ms = 1500;     // pause before resending after a send error
        int close_pause_ms = 500;       // pause between the data and M29
        int max_reconnects = 3;         // reconnections per block
    };
    timing times;

    std::string ip;
    unsigned short port;
    int sock = -1;
    std::string machine_type;
    std::string machine_name;
    std::string firmware;
    std::string serial_number;
    int tool_count = 0;

private:
    int open_socket(int ms, const char* tag);
    void close_socket();
    int take_control();
    // Sends every byte, each wait within wait_ms; error holds errno on failure.
    int send_all(const char* data, int len, int wait_ms, const char* tag, int& error);
    int recv_into(char* dst, int cap, int& got, int ms, const char* tag);
    // Sleeps in short steps; false when an abort was asked meanwhile.
    bool pause(int ms);
    int run_upload(bool v2, const std::string& local_path, const std::string& remote_path,
                   progress_cb progress, void* user, int scale, const std::string& md5, int ms);
    int data_v1(FileHandle& file, long long size, progress_cb progress, void* user, int scale,
                int ms, bool& at_once);
    int data_v2(FileHandle& file, long long size, progress_cb progress, void* user, int scale,
                bool& at_once);
    int deliver_frame(const char* frame, unsigned index, long long acked, int ms, bool& at_once);
};

} // namespace com
