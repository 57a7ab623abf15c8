/*
 * Turns printer operations into command lines and reads the answers. Plain commands go through
 * simple_command; queries use ask for a single reply line or reply_loop for several key and value
 * lines, and cut the numbers out of the text. After ask, expect_ok usually reads the closing ok,
 * so that it is not left over as the answer to the next command. Lines holding outside text or
 * float values are checked before they are sent and refused with COM_INVALID_ARGS. Methods return
 * a status code and hand values back through references.
 */
#include "com/com.h"

#include "command_line.h"

#include <boost/regex.hpp>
#include <cstdlib>
#include <cstring>
#include <string>

namespace com {

namespace {

using detail::CommandLine;
using detail::fixed3;

// Removes trailing spaces only: "ab  " gives "ab", and a value of spaces alone gives an empty
// string.
std::string trimmed(const std::string& value)
{
    std::string::size_type end = value.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : value.substr(0, end + 1);
}

// The text between two positions; empty when they are out of order.
std::string between(const std::string& s, std::string::size_type from, std::string::size_type to)
{
    // substr throws when the start is past the end, so that case is caught here; an end beyond the
    // string, npos included, is cut by substr itself.
    if (from >= s.size() || to <= from)
        return std::string();
    return s.substr(from, to - from);
}

// atoi skips leading blanks, stops at the first character that is not a digit and gives 0 without
// digits, so " 45" and "45%" both give 45.
int atoi_of(const std::string& s) { return std::atoi(s.c_str()); }

} // namespace

// Clears every output first, so a field the printer does not report comes back empty or 0. The
// lambda gets each line as key and value and ignores keys it does not know.
int Com::get_machine_info(std::string& machine_type, std::string& machine_name,
                          std::string& firmware, std::string& serial_number, float& x, float& y,
                          float& z, int& tool_count, std::string& mac, int ms)
{
    machine_type.clear();
    machine_name.clear();
    firmware.clear();
    serial_number.clear();
    mac.clear();
    x = y = z = 0.0f;
    tool_count = 0;
    return reply_loop("~M115\r\n", "M115", ms,
                      [&](const std::string& key, const std::string& value, const char*) {
        if (key == "Machine Type") {
            machine_type = trimmed(value);
        } else if (key == "Machine Name") {
            machine_name = trimmed(value);
        } else if (key == "Firmware") {
            firmware = trimmed(value);
        } else if (key == "SN") {
            serial_number = trimmed(value);
        } else if (key == "X") {
            // "X: 100 Y: 60 Z: 120"; the numbers found before a gap stay.
            const std::string::size_type py = value.find("Y:");
            if (py == std::string::npos || py == 0)
                return COM_OK;
            // For the value "100 Y: 60 Z: 120", py is 4 and pz is 10: x is read from "100 ", y
            // from " 60 " and z from position 12 on.
            x = Atof(value.substr(0, py).c_str());
            const std::string::size_type pz = value.find("Z:", py + 2);
            if (pz == std::string::npos || pz == py + 2)
                return COM_OK;
            y = Atof(between(value, py + 2, pz).c_str());
            if (pz + 2 >= value.size())
                return COM_OK;
            z = Atof(value.c_str() + pz + 2);
        } else if (key == "Tool Count") {
            tool_count = atoi_of(value);
        } else if (key == "Mac Address") {
            mac = value;
        }
        return COM_OK;
    });
}

// X, Y, Z and A must follow in this order, each with text before the next label; B may be absent
// and then stays 0. In "X:10.5 Y:20 Z:5 A:0", py is 7 and x is read from "10.5 ". A mismatch may
// come after x or y has already been set, so the outputs count only when COM_OK is returned.
int Com::get_current_position(float& x, float& y, float& z, float& a, float& b, int ms)
{
    x = y = z = a = b = 0.0f;
    char reply[reply_cap];
    int r = ask("~M114\r\n", "M114", reply, ms);
    if (r != COM_OK)
        return r;
    const std::string line(reply);
    if (line.size() < 2)
        return mismatch();
    const std::string::size_type npos = std::string::npos;
    const std::string::size_type px = line.find("X:");
    if (px == npos)
        return mismatch();
    const std::string::size_type py = line.find("Y:", px + 2);
    if (py == npos || py == px + 2)
        return mismatch();
    x = Atof(between(line, px + 2, py).c_str());
    const std::string::size_type pz = line.find("Z:", py + 2);
    if (pz == npos || pz == py + 2)
        return mismatch();
    y = Atof(between(line, py + 2, pz).c_str());
    const std::string::size_type pa = line.find("A:", pz + 2);
    if (pa == npos || pa == pz + 2)
        return mismatch();
    z = Atof(between(line, pz + 2, pa).c_str());
    const std::string::size_type pb = line.find("B:", pa + 2);
    if (pb == npos || pb == pa + 2) {
        a = Atof(line.c_str() + pa + 2);
    } else {
        a = Atof(between(line, pa + 2, pb).c_str());
        if (pb + 2 < line.size())
            b = Atof(line.c_str() + pb + 2);
    }
    return expect_ok(ms);
}

int Com::get_machine_status(int& x_endstop, int& y_endstop, int& z_endstop,
                            std::string& machine_status, std::string& move_mode,
                            std::string& current_file, int& s, int& l, int& j, int& f, int ms)
{
    static const boost::regex endstop_x("X-(max|min):\\s*(\\d+)");
    static const boost::regex endstop_y("Y-(max|min):\\s*(\\d+)");
    static const boost::regex endstop_z("Z-(max|min):\\s*(\\d+)");
    static const boost::regex status("S:(\\d+)\\s*L:(\\d+)\\s*J:(\\d+)\\s*F:(\\d+)");
    // -1 marks a number that was not reported, as 0 is a possible reading.
    x_endstop = y_endstop = z_endstop = -1;
    s = l = j = f = -1;
    machine_status.clear();
    move_mode.clear();
    return reply_loop("~M119\r\n", "M119", ms,
                      [&](const std::string& key, const std::string& value, const char* line) {
        boost::cmatch m;
        // The patterns run over the whole line, and group 2 is the number: "X-max:1 Y-max:0
        // Z-min:1" gives 1, 0 and 1. Whether max or min was reported is not kept.
        if (key == "Endstop") {
            if (boost::regex_search(line, m, endstop_x))
                x_endstop = atoi_of(m[2].str());
            if (boost::regex_search(line, m, endstop_y))
                y_endstop = atoi_of(m[2].str());
            if (boost::regex_search(line, m, endstop_z))
                z_endstop = atoi_of(m[2].str());
        } else if (key == "MachineStatus") {
            machine_status = trimmed(value);
        } else if (key == "MoveMode") {
            move_mode = trimmed(value);
        } else if (key == "Status") {
            // A Status line without all four numbers is an error; s, l, j and f are set together
            // or not at all.
            if (!boost::regex_search(line, m, status))
                return static_cast<int>(COM_UNKNOWN);
            s = atoi_of(m[1].str());
            l = atoi_of(m[2].str());
            j = atoi_of(m[3].str());
            f = atoi_of(m[4].str());
        } else if (key == "CurrentFile") {
            current_file = trimmed(value);
        }
        return static_cast<int>(COM_OK);
    });
}

// done and total are assigned only after the closing ok has been read, so on failure the caller
// keeps the previous progress.
int Com::get_print_progress(int& done, int& total, int ms)
{
    static const char marker[] = "SD printing byte";
    char reply[reply_cap];
    int r = ask("~M27\r\n", "M27", reply, ms);
    if (r != COM_OK)
        return r;
    const std::string line(reply);
    const std::string::size_type pm = line.find(marker);
    const std::string::size_type slash = line.find('/');
    if (line.size() <= 15 || pm == std::string::npos || slash == std::string::npos)
        return mismatch();
    // sizeof counts the terminator, hence the - 1. In "SD printing byte 45/100" the marker is 16
    // characters and slash is 19, so d comes from " 45" and t from "100".
    const int d = atoi_of(between(line, pm + sizeof marker - 1, slash));
    const int t = std::atoi(line.c_str() + slash + 1);
    if ((r = expect_ok(ms)) != COM_OK)
        return r;
    done = d;
    total = t;
    return COM_OK;
}

// The code appears twice, in the line sent and as the second argument; change both together.
int Com::pause_print(int ms) { return simple_command("~M25\r\n", "M25", ms); }
int Com::continue_print(int ms) { return simple_command("~M24\r\n", "M24", ms); }
int Com::abort_print(int ms) { return simple_command("~M26\r\n", "M26", ms); }
int Com::stop_jog(int ms) { return simple_command("~M112\r\n", "M112", ms); }

// text_ok is needed besides ok(), because add accepts any control byte but NUL. Both are checked
// before the line is sent.
int Com::set_printer_name(const std::string& name, int ms)
{
    CommandLine line;
    line.add("~M610 ").add(name).add("\r\n");
    if (!detail::text_ok(name) || !line.ok())
        return COM_INVALID_ARGS;
    return simple_command(line.data(), "M610", ms);
}

// Sends the same M610 line as set_printer_name but runs the exchange here: write, acknowledgement,
// ok. If the write fails, the receive side is cleared, with clear_ms as the limit, before the
// error is returned.
int Com::set_machine_name(const std::string& name, int ms)
{
    CommandLine line;
    line.add("~M610 ").add(name).add("\r\n");
    if (!detail::text_ok(name) || !line.ok())
        return COM_INVALID_ARGS;
    int r = write_line(line.data(), line.size(), ms);
    if (r != COM_OK) {
        com_clear_buffer(clear_ms);
        return r;
    }
    if ((r = expect_ack("M610", ms)) != COM_OK)
        return r;
    return expect_ok(ms);
}

// A bare ok means no popup: it is success, subject and percent stay as they were, and no further
// ok is awaited because it has already been read. Otherwise "Popup Subject: Heating 45%" gives
// "Heating" and 45, and a subject without a word and percentage gives an empty string and 0.
int Com::get_popup_info(std::string& subject, int& percent, int ms)
{
    static const boost::regex popup("Popup Subject:\\s*(.*)");
    static const boost::regex word_percent("(\\w+)\\s+(\\d+%)");
    char reply[reply_cap];
    int r = ask("~M620\r\n", "M620", reply, ms);
    if (r != COM_OK)
        return r;
    boost::cmatch m;
    if (!boost::regex_search(reply, m, popup))
        return std::strcmp(reply, "ok") == 0 ? static_cast<int>(COM_OK) : mismatch();
    const std::string text = m[1].str();
    boost::smatch w;
    if (boost::regex_search(text, w, word_percent)) {
        subject = w[1].str();
        percent = atoi_of(w[2].str());
    } else {
        subject.clear();
        percent = 0;
    }
    return expect_ok(ms);
}

int Com::close_popup_info(const std::string& key, const std::string& value, int ms)
{
    CommandLine line;
    line.add("~M621 ").add(key).add(",").add(value).add("\r\n");
    if (!detail::text_ok(key) || !detail::text_ok(value) || !line.ok())
        return COM_INVALID_ARGS;
    return simple_command(line.data(), "M621", ms);
}

// With no axis chosen the line is plain "~G28". ok() is not checked, as the longest line, "~G28 X
// Y Z" with its line end, has only 12 characters.
int Com::homing(bool x, bool y, bool z, int ms)
{
    CommandLine line;
    line.add("~G28");
    if (x)
        line.add(" X");
    if (y)
        line.add(" Y");
    if (z)
        line.add(" Z");
    line.add("\r\n");
    return simple_command(line.data(), "G28", ms);
}

namespace {

// on, value and names are parallel arrays of n entries. With X on at 10 and F on at 1200, g1_line
// gives "~G1 X10.000 F1200.000"; axes that are off are left out rather than sent as 0.
void add_axes(CommandLine& line, const bool* on, const float* value, const char* const* names, int n)
{
    for (int i = 0; i < n; ++i)
        if (on[i])
            line.add(names[i]).add(fixed3(value[i]));
}

void g1_line(CommandLine& line, bool x, bool y, bool z, bool e, bool f, float vx, float vy,
             float vz, float ve, float vf)
{
    static const char* const names[] = {" X", " Y", " Z", " E", " F"};
    const bool on[] = {x, y, z, e, f};
    const float value[] = {vx, vy, vz, ve, vf};
    line.add("~G1");
    add_axes(line, on, value, names, 5);
    line.add("\r\n");
}

} // namespace

// Does not choose a coordinate mode, so the printer reads the values in whichever mode is set;
// jog_to leaves relative mode behind after success.
int Com::jog(bool x, bool y, bool z, bool e, bool f, float vx, float vy, float vz, float ve,
             float vf, int ms)
{
    CommandLine line;
    g1_line(line, x, y, z, e, f, vx, vy, vz, ve, vf);
    if (!line.ok())
        return COM_INVALID_ARGS;
    return simple_command(line.data(), "G1", ms);
}

// Sends G90, the G1 move and G91 in that order. The line is checked first, so arguments that do
// not fit leave the printer's mode alone.
int Com::jog_to(bool x, bool y, bool z, bool e, bool f, float vx, float vy, float vz, float ve,
                float vf, int ms)
{
    CommandLine line;
    g1_line(line, x, y, z, e, f, vx, vy, vz, ve, vf);
    if (!line.ok())
        return COM_INVALID_ARGS;
    int r = set_coordinate_mode(true, ms);
    if (r != COM_OK)
        return r;
    r = write_line(line.data(), line.size(), ms);
    if (r != COM_OK) {
        // Relative mode is restored after a failed write. If that fails too, its error is returned
        // in place of the write's.
        int back = set_coordinate_mode(false, ms);
        return back != COM_OK ? back : r;
    }
    if ((r = expect_ack("G1", ms)) != COM_OK)
        return r;
    if ((r = expect_ok(ms)) != COM_OK)
        return r;
    return set_coordinate_mode(false, ms);
}

int Com::set_coordinate_mode(bool absolute, int ms)
{
    return absolute ? simple_command("~G90\r\n", "G90", ms) : simple_command("~G91\r\n", "G91", ms);
}

// G92 only changes what the printer takes its position to be; no axis moves.
int Com::set_coordinate(bool x, bool y, bool z, bool e, float vx, float vy, float vz, float ve,
                        int ms)
{
    static const char* const names[] = {" X", " Y", " Z", " E"};
    const bool on[] = {x, y, z, e};
    const float value[] = {vx, vy, vz, ve};
    CommandLine line;
    line.add("~G92");
    add_axes(line, on, value, names, 4);
    line.add("\r\n");
    if (!line.ok())
        return COM_INVALID_ARGS;
    return simple_command(line.data(), "G92", ms);
}

int Com::set_current_extruder(bool first, int ms)
{
    return simple_command(first ? "~M108 T0\r\n" : "~M108 T1\r\n", "M108", ms);
}

int Com::start_fan(int ms) { return simple_command("~M106\r\n", "M106", ms); }
int Com::stop_fan(int ms) { return simple_command("~M107\r\n", "M107", ms); }

int Com::set_led_color(unsigned char r, unsigned char g, unsigned char b, unsigned int f, int ms)
{
    CommandLine line;
    line.addf("~M146 r%d g%d b%d F%d\r\n", r, g, b, static_cast<int>(f));
    return simple_command(line.data(), "M146", ms);
}

int Com::enable_stepper_motor(int ms) { return simple_command("~M17\r\n", "M17", ms); }
int Com::disable_stepper_motor(int ms) { return simple_command("~M18\r\n", "M18", ms); }

int Com::set_extruder_temp(bool first, int temperature, int ms)
{
    CommandLine line;
    // T0 addresses the first extruder and T1 the other, the same mapping as in
    // set_current_extruder.
    line.addf(first ? "~M104 S%d T0\r\n" : "~M104 S%d T1\r\n", temperature);
    return simple_command(line.data(), "M104", ms);
}

int Com::set_platform_temp(int temperature, int ms)
{
    CommandLine line;
    line.addf("~M140 S%d\r\n", temperature);
    return simple_command(line.data(), "M140", ms);
}

// T1 is optional: without it T0's target ends at "B:" and both t1 values stay 0. "T0:210/215
// B:60/65" gives 210, 215, 60 and 65. Outputs are filled while parsing, so a mismatch further on
// can leave some already set.
int Com::get_temp(int& t0, int& t0_target, int& t1, int& t1_target, int& bed, int& bed_target,
                  int ms)
{
    t0 = t0_target = t1 = t1_target = bed = bed_target = 0;
    char reply[reply_cap];
    int r = ask("~M105\r\n", "M105", reply, ms);
    if (r != COM_OK)
        return r;
    const std::string line(reply);
    const std::string::size_type npos = std::string::npos;
    const std::string::size_type p0 = line.find("T0:");
    if (line.size() <= 2 || p0 == npos)
        return mismatch();
    const std::string::size_type v0 = p0 + 3;
    const std::string::size_type p1 = line.find("T1:", v0);
    const std::string::size_type pb = line.find("B:", v0);
    const std::string::size_type slash0 = line.find('/', v0);
    if (pb == npos || slash0 == npos)
        return mismatch();
    t0 = atoi_of(between(line, v0, slash0));
    t0_target = atoi_of(between(line, slash0 + 1, p1 != npos ? p1 : pb));
    if (p1 != npos) {
        const std::string::size_type slash1 = line.find('/', p1 + 3);
        if (slash1 == npos)
            return mismatch();
        t1 = atoi_of(between(line, p1 + 3, slash1));
        t1_target = atoi_of(between(line, slash1 + 1, pb));
    }
    const std::string::size_type slashb = line.find('/', pb + 2);
    if (pb + 2 >= line.size() || slashb == npos)
        return mismatch();
    bed = atoi_of(between(line, pb + 2, slashb));
    bed_target = std::atoi(line.c_str() + slashb + 1);
    return expect_ok(ms);
}

int Com::set_machine_extrcnt(unsigned int count, int ms)
{
    CommandLine line;
    line.addf("~M611 S%u\r\n", count);
    char reply[reply_cap];
    int r = ask(line.data(), "M611", reply, ms);
    if (r != COM_OK)
        return r;
    // Here the line that ask returns is itself the ok, so no expect_ok follows; other text is a
    // failure.
    return std::strcmp(reply, "ok") == 0 ? COM_OK : COM_CMD_FAILURE;
}

int Com::set_machine_extrdist(bool x, bool y, float vx, float vy, int ms)
{
    static const char* const names[] = {" X", " Y"};
    const bool on[] = {x, y};
    const float value[] = {vx, vy};
    CommandLine line;
    line.add("~M612");
    add_axes(line, on, value, names, 2);
    line.add("\r\n");
    if (!line.ok())
        return COM_INVALID_ARGS;
    return simple_command(line.data(), "M612", ms);
}

// Both labels must be found before x or y is set, so a mismatch leaves both at 0. "X:1.5 Y:2"
// gives 1.5 and 2.
int Com::get_machine_extrdist(float& x, float& y, int ms)
{
    x = y = 0.0f;
    char reply[reply_cap];
    int r = ask("~M650\r\n", "M650", reply, ms);
    if (r != COM_OK)
        return r;
    const std::string line(reply);
    const std::string::size_type px = line.find("X:");
    if (px == std::string::npos)
        return mismatch();
    const std::string::size_type py = line.find("Y:", px + 2);
    if (py == std::string::npos || py == px + 2 || py + 2 >= line.size())
        return mismatch();
    x = Atof(between(line, px + 2, py).c_str());
    y = Atof(line.c_str() + py + 2);
    return expect_ok(ms);
}

int Com::open_servo(int ms) { return simple_command("~M116\r\n", "M116", ms); }
int Com::close_servo(int ms) { return simple_command("~M117\r\n", "M117", ms); }
int Com::open_projector(int ms) { return simple_command("~M901\r\n", "M901", ms); }
int Com::close_projector(int ms) { return simple_command("~M902\r\n", "M902", ms); }

int Com::get_projector_status(int& status, int ms)
{
    static const boost::regex projector("Projector Status:\\s*(\\d+)");
    // Stays -1 when no number was read, which keeps a failure apart from a reported 0.
    status = -1;
    char reply[reply_cap];
    int r = ask("~M903\r\n", "M903", reply, ms);
    if (r != COM_OK)
        return r;
    boost::cmatch m;
    if (!boost::regex_search(reply, m, projector))
        return mismatch();
    status = atoi_of(m[1].str());
    return expect_ok(ms);
}

int Com::show_gray_picture(unsigned char level, int ms)
{
    CommandLine line;
    line.addf("~M904 %u\r\n", static_cast<unsigned>(level));
    return simple_command(line.data(), "M904", ms);
}

int Com::show_picture(unsigned char index, int ms)
{
    CommandLine line;
    line.addf("~M905 %u\r\n", static_cast<unsigned>(index));
    return simple_command(line.data(), "M905", ms);
}

// A negative t is refused before anything is sent. After the write only an ok is read, with no
// expect_ack for M118 before it.
int Com::check_size(int x, int y, int z, int t, int ms)
{
    if (t < 0)
        return COM_INVALID_ARGS;
    CommandLine line;
    line.addf("~M118 X%d Y%d Z%d T%d\r\n", x, y, z, t);
    int r = write_line(line.data(), line.size(), ms);
    if (r != COM_OK)
        return r;
    return expect_ok(ms);
}

} // namespace com
