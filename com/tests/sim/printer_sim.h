#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

// Ways the simulated printer misbehaves.
struct Faults {
    bool silent = false;              // reads everything, answers nothing
    bool wrong_ack = false;           // acknowledges every command as M999
    bool close_after_ack = false;     // closes right after an acknowledgement
    long long close_after_data = -1;  // closes once this many upload bytes arrived
    bool byte_segments = false;       // writes replies one byte at a time
    int line_delay_ms = 0;            // pause before each reply line
    bool occupied = false;            // refuses control
    bool out_of_space = false;        // answers M28 with "out of space"
    std::string m28_reply;            // replaces "Writing to file: ..." when not empty
    int reject_block = -1;            // stream 1: this block is refused
    int reject_times = 1;             //   this many times
    std::string reject_word = "error"; //  with this word; "stale": the previous index with ok
    int cancel_block = -1;            // stream 1: this block is cancelled
    int mute_block = -1;              // stream 1: this block is never acknowledged
    int ack_delay_ms = 0;             // stream 1: pause before each block acknowledgement
    int reset_after_ack_block = -1;   // stream 1: reset the connection after this ack, once
    bool reset_resumed = false;       // reset every connection that resumes an upload
    int data_read_delay_ms = 0;       // pause before each read while upload data flows
    long long hold_at_data = -1;      // the upload stops being read once this many bytes
                                      //   arrived, until release_hold()
};

// What the printer says about itself.
struct Identity {
    std::string type = "Quorlan II";
    std::string name = "Bench printer";
    std::string firmware = "v2.3.1";
    std::string serial = "SN0001";
    std::string mac = "00:11:22:33:44:55";
    std::string control_reply = "Control Success V2.0"; // answer to M601 S1
};

// One stream 1 frame as received.
struct Frame {
    uint32_t index = 0;
    uint32_t length = 0;
    uint32_t crc = 0;
    bool magic_ok = false;
    bool crc_ok = false;
    bool padding_zero = false;
};

// One upload as the printer saw it.
struct Upload {
    std::string path;          // as named by M28
    long long announced = 0;   // size named by M28
    int stream = 1;            // 0: raw data on a channel of its own (USB)
    std::string data;          // accepted file bytes
    std::vector<Frame> frames; // every frame received, repeats included
    bool closed = false;       // M29 came
    bool complete = false;     // M29 came after every announced byte
    std::string m29_args;
};

// One command line as received, with the time it came (steady clock, ms,
// as sim::now_ms).
struct Received {
    std::string line;
    long long ms = 0;
};

// A printer that speaks the line protocol on TCP (127.0.0.1) or on a
// descriptor such as a pty master.
class PrinterSim {
public:
    PrinterSim();
    ~PrinterSim();
    PrinterSim(const PrinterSim&) = delete;
    PrinterSim& operator=(const PrinterSim&) = delete;

    // Listens on 127.0.0.1 at an ephemeral port; returns the port (0 on failure).
    int listen();
    // Listens at an ephemeral port of ip inside the network namespace.
    int listen_in(const std::string& netns, const std::string& ip);
    // Serves one session on fd (not owned).
    void attach(int fd);
    void stop();

    // A session without a descriptor, for a bus that tests fake (USB):
    // commands and upload data arrive by call on their own channels, and
    // replies collect until taken. Served on the calling thread.
    int open_link();
    void link_command(int link, const std::string& bytes);
    void link_data(int link, const std::string& bytes);
    // Up to max reply bytes, taken from the front.
    std::string link_take_output(int link, size_t max);
    // The printer ended the session (a fault such as close_after_ack).
    bool link_closed(int link);
    void close_link(int link);

    void set_faults(const Faults& f);
    void set_identity(const Identity& id);
    // With on, a file selected by M23 prints: the status says
    // BUILDING_FROM_SD with the file as current until M26 aborts it.
    void set_print_on_select(bool on);
    // What M27 reports (40 of 100 unless set).
    void set_print_progress(int done, int total);
    // An upload held by Faults::hold_at_data; its release.
    bool holding();
    void release_hold();
    // Raw bytes sent in answer to the command code, acknowledgement included.
    void set_reply(const std::string& code, const std::string& raw);
    void clear_replies();

    std::string received();       // command bytes of every session so far
    std::string take_received();  // the same, then forgotten
    std::vector<std::string> commands();
    // The same lines with their receive times.
    std::vector<Received> timed_commands();
    std::vector<Upload> uploads();
    std::vector<std::string> selected(); // paths named by M23
    std::string printing();              // the file being printed; empty when none
    std::string printer_name();
    int sessions();               // connections accepted (or attached)
    int open_sessions();

private:
    struct Session;
    struct Link;
    int listen_on(int fd, const std::string& ip);
    void accept_loop();
    void serve(int fd, bool socket, int id);
    Link* find_link(int link);
    // Cuts one command line off the front of in and answers it; false
    // while no whole line is there.
    bool next_command(Session& s, std::string& in);
    void handle_command(Session& s, const std::string& line);
    void handle_frame(Session& s, const std::string& frame);
    void take_data(Session& s, std::string& in);
    // Holds the upload once Faults::hold_at_data bytes arrived (mu held).
    void hold_if_due(const Upload& u);
    void say(Session& s, const std::vector<std::string>& lines);
    // Handles what has come in so far; stops while an upload is held.
    void take_input(Session& s, std::string& in);
    void write_raw(Session& s, const std::string& bytes);
    void end_session(Session& s, bool reset);

    std::mutex mu;
    std::atomic<bool> stopping{false};
    int listen_fd = -1;
    std::thread acceptor;
    std::vector<std::thread> workers;
    std::map<int, std::unique_ptr<Link>> links;

    Faults faults;
    Identity identity;
    std::map<std::string, std::string> replies;
    std::string rx;
    std::vector<std::string> lines;
    std::vector<long long> line_ms;
    std::vector<Upload> all_uploads; // the last one is open while upload_active
    std::vector<std::string> m23;
    int controller = -1;
    int session_count = 0;
    int open_count = 0;
    bool upload_active = false;
    int expected_block = 0;
    int rejected = 0;
    bool reset_done = false;
    bool print_on_select = false;
    std::string printing_file;
    int progress_done = 40;
    int progress_total = 100;
    std::atomic<bool> held{false};
};

} // namespace sim
