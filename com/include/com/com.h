#pragma once

#include "com/com_atof.h"
#include "com/com_errno.h"
#include "com/file_handle.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace com {

// Upload progress: percent done, transfer speed in KiB/s, the caller's pointer.
typedef void (*progress_cb)(int percent, float speed, void* user);

// What went wrong in an exchange that failed, for a message that names the
// cause: the number the failing step gave, the command being exchanged and
// what the printer sent in place of the expected line.
struct failure_info {
    int code = COM_OK;
    // The command code of the exchange ("M114"); empty for the transport's
    // own steps (opening the connection, the data of an upload).
    std::string command;
    // The printer answered, but not as the protocol says; reply holds the
    // line it sent (empty for an empty line), cut to reply_shown bytes.
    bool unexpected = false;
    std::string reply;
    // The system's error number of a connection that could not be opened.
    int os_error = 0;

    static constexpr size_t reply_shown = 80;
};

// One connection to one printer. Blocking; used by one thread at a time,
// except abort_send_print, which may be called from another thread.
// Every operation returns a com_errno number and takes its time limit in
// milliseconds (0: no limit) last. Only the constructor ("open log file
// failure") and logging ("It's not enough disk space") throw.
class Com {
public:
    Com(const std::string& log_dir, bool log_on);
    virtual ~Com();
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;

    // Transport operations.
    virtual int connect(int ms, bool take_control, bool check_mac) = 0;
    virtual int disconnect() = 0;
    virtual int get_com_stat() = 0;
    virtual int com_write(const char* data, int length, int& written, int ms) = 0;
    virtual int com_readline(char* line, int size, int& length, int ms) = 0;
    virtual int com_send_file(const std::string& local_path, const std::string& remote_path,
                              progress_cb progress, void* user, int scale,
                              const std::string& md5, int ms) = 0;
    virtual int com_read(char* buffer, int size, int& length, int ms) = 0;
    virtual int com_clear_buffer(int ms) = 0;

    int com_log(const char* text);
    static int clear_log(const std::string& folder, int age);
    static const char* error_str(int error);
    unsigned crc32(const char* data, int length) const;
    bool check_crc32(const std::string& path, unsigned& crc) const;
    void get_proto_version(std::string& out) const;
    void abort_send_print();
    // Why the last operation that returned non-zero failed; each command
    // line sent starts it afresh. Not for the thread of abort_send_print.
    const failure_info& last_failure() const { return failure; }

    // Printer commands.
    int get_machine_info(std::string& machine_type, std::string& machine_name,
                         std::string& firmware, std::string& serial_number, float& x, float& y,
                         float& z, int& tool_count, std::string& mac_address, int ms);
    int get_current_position(float& x, float& y, float& z, float& a, float& b, int ms);
    int get_machine_status(int& x_endstop, int& y_endstop, int& z_endstop,
                           std::string& machine_status, std::string& move_mode,
                           std::string& current_file, int& s, int& l, int& j, int& f, int ms);
    int get_print_progress(int& done, int& total, int ms);
    int pause_print(int ms);
    int continue_print(int ms);
    int abort_print(int ms);
    int stop_jog(int ms);
    int set_printer_name(const std::string& name, int ms);
    int set_machine_name(const std::string& name, int ms);
    int get_popup_info(std::string& subject, int& percent, int ms);
    int close_popup_info(const std::string& key, const std::string& value, int ms);

    int homing(bool x, bool y, bool z, int ms);
    int jog(bool x, bool y, bool z, bool e, bool f, float vx, float vy, float vz, float ve,
            float vf, int ms);
    int jog_to(bool x, bool y, bool z, bool e, bool f, float vx, float vy, float vz, float ve,
               float vf, int ms);
    int set_coordinate_mode(bool absolute, int ms);
    int set_coordinate(bool x, bool y, bool z, bool e, float vx, float vy, float vz, float ve,
                       int ms);
    int set_current_extruder(bool first, int ms);
    int start_fan(int ms);
    int stop_fan(int ms);
    int set_led_color(unsigned char r, unsigned char g, unsigned char b, unsigned int f, int ms);
    int enable_stepper_motor(int ms);
    int disable_stepper_motor(int ms);
    int set_extruder_temp(bool first, int temperature, int ms);
    int set_platform_temp(int temperature, int ms);
    int get_temp(int& t0, int& t0_target, int& t1, int& t1_target, int& bed, int& bed_target,
                 int ms);
    int set_machine_extrcnt(unsigned int count, int ms);
    int set_machine_extrdist(bool x, bool y, float vx, float vy, int ms);
    int get_machine_extrdist(float& x, float& y, int ms);
    int open_servo(int ms);
    int close_servo(int ms);
    int open_projector(int ms);
    int close_projector(int ms);
    int get_projector_status(int& status, int ms);
    int show_gray_picture(unsigned char level, int ms);
    int show_picture(unsigned char index, int ms);
    int check_size(int x, int y, int z, int t, int ms);

    // Uploads into the printer's user folder; send_print then starts the print.
    int send_file(const std::string& local_path, const std::string& name, progress_cb progress,
                  void* user, const std::string& md5, int ms);
    int send_print(const std::string& local_path, const std::string& name, progress_cb progress,
                   void* user, const std::string& md5, int ms);
    // Uploads a firmware file into the printer's system folder ("0:/sys/"
    // before a bare name; a name with its own drive prefix such as "1:/sys/x.bin"
    // is used as it is) and installs it with M600. Progress runs to 99 during
    // the upload, then 100 once installed.
    int update_firmware(const std::string& local_path, const std::string& name,
                        progress_cb progress, void* user, const std::string& md5, int ms);

    // Longest command line sent, terminator included; longer lines are refused.
    static constexpr int line_cap = 512;
    // Reply lines are read into buffers of this size.
    static constexpr int reply_cap = 128;
    // Reply lines that echo what a command line carried (a remote path, the
    // printer's name, the current file) are read into buffers of this size.
    static constexpr int echo_cap = line_cap + 64;
    // Bytes per upload block.
    static constexpr int upload_block = 4096;

protected:
    // One receive into dst for the line buffer: 0 with got > 0 (got = 0 only
    // from a transport with empty transfers: an empty line), 9 time-out,
    // 10 peer gone, 11 halted, 1 failure. Logs its own failures.
    virtual int receive_some(char* dst, int cap, int& got, int ms) = 0;

    // Line cutting shared by the transports: completes a partial line within
    // the limit, drops an over-long line (12).
    int buffered_readline(char* line, int size, int& len, int ms, const char* tag);
    bool buffer_empty() const { return data_len == read_pos; }
    void empty_buffer() { read_pos = data_len = 0; }

    // Logs "<tag><n> bytes: <escaped bytes>".
    void log_bytes(const char* tag, const char* data, int len);
    // Logs "<tag>: <message>"; a null tag logs nothing.
    void log_msg(const char* tag, const char* message);
    // Runs fn and swallows logging failures; for destructors.
    template <class Fn> void quietly(Fn fn) noexcept {
        try {
            fn();
        } catch (...) {
        }
    }

    // Standard exchange pieces (exchange.cpp).
    int write_line(const char* line, int len, int ms);
    // A reply line into a buffer of size bytes.
    int read_reply(char* line, int ms, int size = reply_cap);
    int expect_line(const char* expected, int ms);
    int expect_ack(const char* code, int ms);
    int expect_ok(int ms);
    int mismatch();
    // Notes a failure of code in the exchange (the first one noted stays);
    // returns code.
    int note_failure(int code);
    // Notes a reply that breaks the protocol: the last line read, code 13
    // unless given; nothing is cleared. Returns the code.
    int note_unexpected(int code = COM_CMD_FAILURE);
    // Notes a transport step of its own (no command), with errno.
    int note_transport(int code, int os_error = 0);
    int simple_command(const char* line, const char* code, int ms);
    // Writes the line, checks the acknowledgement and reads the first reply line.
    int ask(const char* line, const char* code, char* reply, int ms, int size = reply_cap);
    // Key lines until "ok"; the parser returns non-zero to end the loop with it.
    typedef std::function<int(const std::string& key, const std::string& value, const char* line)> key_parser;
    int reply_loop(const char* line, const char* code, int ms, const key_parser& parse);

    // Upload steps shared by the transports (upload.cpp).
    // 2 for a remote path or checksum that must not go into a command line.
    static int check_upload_args(const std::string& remote_path, const std::string& md5);
    int upload_open(FileHandle& file, long long& size, const char* tag);
    int upload_begin(long long size, const std::string& remote_path, int ms, const char* tag);
    // Clears the abort flag, checks the arguments, opens the file and runs
    // the M28 exchange (logged under begin_tag).
    int upload_start(FileHandle& file, long long& size, const std::string& remote_path,
                     const std::string& md5, int ms, const char* tag, const char* begin_tag);
    int upload_end(const std::string& md5, int ack_ms, int ms);
    // The next block of the data phase: 15 on abort, 14 when the file fails
    // or ends early, 0 with n = 0 once everything is sent.
    int next_block(FileHandle& file, long long size, long long sent, char* block, int& n,
                   const char* tag);
    // The upload's result: the data phase's failure when it had one (its
    // cause stands over the closing exchange's), else the closing one's.
    int upload_result(int data_result, int close_result);

    std::unique_ptr<char[]> recv_buf;
    unsigned recv_buf_size = 4096;
    unsigned read_pos = 0;
    unsigned data_len = 0;
    std::atomic<bool> abort_flag{false};
    std::string log_dir;
    bool log_on;
    std::string log_path;
    std::unique_ptr<FileHandle> log_file;
    unsigned log_line_cap = 8192;
    std::unique_ptr<char[]> log_line;
    std::string mac_address;
    std::string proto_version = "1.0";
    unsigned crc_table[256];
    // Wait of the buffer clean-up after a reply that breaks the protocol.
    int clear_ms = 1000;
    failure_info failure;
    std::string last_line; // the last reply line read, for failure.reply

private:
    int upload_to_user(const std::string& local_path, const std::string& name,
                       progress_cb progress, void* user, const std::string& md5, int ms,
                       int scale, std::string& remote_path);
    int start_print(const std::string& remote_path, int ms);
};

} // namespace com
