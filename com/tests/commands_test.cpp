/*
 * Runs the printer commands against a simulated printer and checks the bytes sent, the result
 * code, the parsed outputs and what stays in the receive buffer. The fixture supplies both ends:
 * com is the client under test and printer the simulator. A test usually connects, scripts an
 * answer with set_reply or a disturbance with set_faults, calls a command, and then looks at its
 * outputs. Replies and faults stay in force until replaced or cleared, so their order within a
 * test matters, and bytes left over from one command can fail the next.
 */
#include "sim/printer_fixture.h"

#include <clocale>
#include <csignal>
#include <fstream>
#include <functional>
#include <pthread.h>
#include <thread>

using sim::PrinterTest;

namespace {

// One row of the command table. The std::function hides the differing parameter lists, and bytes
// holds everything the call must put on the wire, line ends included.
struct LineCase {
    const char* what;
    std::function<int(com::Com&)> call;
    const char* bytes;
};

} // namespace

TEST_F(PrinterTest, EveryCommandWritesItsExactLine)
{
    connect();
    std::string s1, s2, s3, s4, s5;
    float f1, f2, f3, f4, f5;
    int i1, i2, i3, i4, i5, i6, i7, i8, i9, i10;
    const int ms = 1000;
    // Unselected axes carry values too: jog gets 9 for Y and E, yet neither appears in the
    // expected line, so the flags decide. jog_to wraps its move in G90 and G91, which makes three
    // lines from one call. 4000000000 does not fit a signed 32-bit integer and must be printed as
    // unsigned. 2.0625 lies exactly between two three-digit decimals and comes out as 2.062.
    const LineCase cases[] = {
        {"info", [&](com::Com& c) { return c.get_machine_info(s1, s2, s3, s4, f1, f2, f3, i1, s5, ms); }, "~M115\r\n"},
        {"position", [&](com::Com& c) { return c.get_current_position(f1, f2, f3, f4, f5, ms); }, "~M114\r\n"},
        {"status", [&](com::Com& c) { return c.get_machine_status(i1, i2, i3, s1, s2, s3, i4, i5, i6, i7, ms); }, "~M119\r\n"},
        {"progress", [&](com::Com& c) { return c.get_print_progress(i1, i2, ms); }, "~M27\r\n"},
        {"pause", [&](com::Com& c) { return c.pause_print(ms); }, "~M25\r\n"},
        {"continue", [&](com::Com& c) { return c.continue_print(ms); }, "~M24\r\n"},
        {"abort", [&](com::Com& c) { return c.abort_print(ms); }, "~M26\r\n"},
        {"stop jog", [&](com::Com& c) { return c.stop_jog(ms); }, "~M112\r\n"},
        {"printer name", [&](com::Com& c) { return c.set_printer_name("Lab 2 \xE2\x80\x93 Z\xC3\xBCrich", ms); }, "~M610 Lab 2 \xE2\x80\x93 Z\xC3\xBCrich\r\n"},
        {"machine name", [&](com::Com& c) { return c.set_machine_name("  Bench  ", ms); }, "~M610   Bench  \r\n"},
        {"popup", [&](com::Com& c) { return c.get_popup_info(s1, i1, ms); }, "~M620\r\n"},
        {"close popup", [&](com::Com& c) { return c.close_popup_info("TankRemainLife", "reset", ms); }, "~M621 TankRemainLife,reset\r\n"},
        {"homing XZ", [&](com::Com& c) { return c.homing(true, false, true, ms); }, "~G28 X Z\r\n"},
        {"homing none", [&](com::Com& c) { return c.homing(false, false, false, ms); }, "~G28\r\n"},
        {"jog", [&](com::Com& c) { return c.jog(true, false, true, false, true, 1.5f, 9, -2.25f, 9, 1200, ms); }, "~G1 X1.500 Z-2.250 F1200.000\r\n"},
        {"jog to", [&](com::Com& c) { return c.jog_to(false, false, false, true, false, 0, 0, 0, 3.14159f, 0, ms); }, "~G90\r\n~G1 E3.142\r\n~G91\r\n"},
        {"absolute", [&](com::Com& c) { return c.set_coordinate_mode(true, ms); }, "~G90\r\n"},
        {"relative", [&](com::Com& c) { return c.set_coordinate_mode(false, ms); }, "~G91\r\n"},
        {"coordinate", [&](com::Com& c) { return c.set_coordinate(false, true, false, true, 1, 2, 3, 0.5f, ms); }, "~G92 Y2.000 E0.500\r\n"},
        {"extruder 0", [&](com::Com& c) { return c.set_current_extruder(true, ms); }, "~M108 T0\r\n"},
        {"extruder 1", [&](com::Com& c) { return c.set_current_extruder(false, ms); }, "~M108 T1\r\n"},
        {"fan on", [&](com::Com& c) { return c.start_fan(ms); }, "~M106\r\n"},
        {"fan off", [&](com::Com& c) { return c.stop_fan(ms); }, "~M107\r\n"},
        {"led", [&](com::Com& c) { return c.set_led_color(255, 0, 16, 100, ms); }, "~M146 r255 g0 b16 F100\r\n"},
        {"steppers on", [&](com::Com& c) { return c.enable_stepper_motor(ms); }, "~M17\r\n"},
        {"steppers off", [&](com::Com& c) { return c.disable_stepper_motor(ms); }, "~M18\r\n"},
        {"extruder temp 0", [&](com::Com& c) { return c.set_extruder_temp(true, 210, ms); }, "~M104 S210 T0\r\n"},
        {"extruder temp 1", [&](com::Com& c) { return c.set_extruder_temp(false, -5, ms); }, "~M104 S-5 T1\r\n"},
        {"platform temp", [&](com::Com& c) { return c.set_platform_temp(60, ms); }, "~M140 S60\r\n"},
        {"temperatures", [&](com::Com& c) { return c.get_temp(i1, i2, i3, i4, i5, i6, ms); }, "~M105\r\n"},
        {"extrusion count", [&](com::Com& c) { return c.set_machine_extrcnt(4000000000u, ms); }, "~M611 S4000000000\r\n"},
        {"extrusion distance", [&](com::Com& c) { return c.set_machine_extrdist(true, true, 1, 2.0625f, ms); }, "~M612 X1.000 Y2.062\r\n"},
        {"get distance", [&](com::Com& c) { return c.get_machine_extrdist(f1, f2, ms); }, "~M650\r\n"},
        {"servo on", [&](com::Com& c) { return c.open_servo(ms); }, "~M116\r\n"},
        {"servo off", [&](com::Com& c) { return c.close_servo(ms); }, "~M117\r\n"},
        {"projector on", [&](com::Com& c) { return c.open_projector(ms); }, "~M901\r\n"},
        {"projector off", [&](com::Com& c) { return c.close_projector(ms); }, "~M902\r\n"},
        {"projector status", [&](com::Com& c) { return c.get_projector_status(i1, ms); }, "~M903\r\n"},
        {"gray picture", [&](com::Com& c) { return c.show_gray_picture(128, ms); }, "~M904 128\r\n"},
        {"picture", [&](com::Com& c) { return c.show_picture(3, ms); }, "~M905 3\r\n"},
        {"check size", [&](com::Com& c) { return c.check_size(100, 60, 120, 1, ms); }, "~M118 X100 Y60 Z120 T1\r\n"},
    };
    (void)i8; (void)i9; (void)i10;
    for (const LineCase& c : cases) {
        EXPECT_EQ(c.call(*com), 0) << c.what;
        // Taking the bytes also empties the record, so each row is compared with its own output
        // and a surplus line shows up under the right label.
        EXPECT_EQ(printer.take_received(), c.bytes) << c.what;
    }
}

TEST_F(PrinterTest, DecimalsAreWrittenWithAPointInAnyLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the text behind the returned pointer.
    const std::string saved = previous ? previous : "C";
    // The second locale is tried only if the first is refused; the test is skipped when neither
    // can be set.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    connect();
    const int r = com->jog(true, false, false, false, false, 1.5f, 0, 0, 0, 0, 1000);
    // The locale belongs to the whole process, so it is put back before the results are checked.
    // The command's result is kept in r meanwhile.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(r, 0);
    EXPECT_EQ(printer.take_received(), "~G1 X1.500\r\n");
}

TEST_F(PrinterTest, IdentityReplyIsParsedByKey)
{
    connect();
    // The keys stand in no fixed order, and a line without a colon or with an unknown key is
    // passed over. The value may follow the colon directly, as in "SN:ABC".
    printer.set_reply("M115", "CMD M115 Received.\r\nMachine Type: X1  \r\nSN:ABC\r\n"
                              "X: 100.5 Y: 50 Z: 120\r\nno colon here\r\nTool Count: 1\r\n"
                              "Unknown: 5\r\nMac Address: 00:11 \r\nok\r\n");
    // The old texts and the -1 values show which outputs the call really writes.
    std::string type = "old", name = "old", firmware = "old", sn, mac;
    float x = -1, y = -1, z = -1;
    int tools = -1;
    ASSERT_EQ(com->get_machine_info(type, name, firmware, sn, x, y, z, tools, mac, 1000), 0);
    EXPECT_EQ(type, "X1");
    // Name and firmware are absent from the reply, so they are emptied instead of keeping "old".
    EXPECT_EQ(name, "");
    EXPECT_EQ(firmware, "");
    EXPECT_EQ(sn, "ABC");
    EXPECT_FLOAT_EQ(x, 100.5f);
    EXPECT_FLOAT_EQ(y, 50.0f);
    EXPECT_FLOAT_EQ(z, 120.0f);
    EXPECT_EQ(tools, 1);
    // The blank at the end of the address is kept, whereas the machine type above loses its
    // trailing blanks.
    EXPECT_EQ(mac, "00:11 ");

    // The build volume stops at the first gap; the numbers before it stay.
    printer.set_reply("M115", "CMD M115 Received.\r\nX: 7 Y:\r\nok\r\n");
    ASSERT_EQ(com->get_machine_info(type, name, firmware, sn, x, y, z, tools, mac, 1000), 0);
    EXPECT_FLOAT_EQ(x, 7.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    EXPECT_FLOAT_EQ(z, 0.0f);
    EXPECT_EQ(type, "");

    // From here the simulator gives its built-in answer again.
    printer.clear_replies();
    ASSERT_EQ(com->get_machine_info(type, name, firmware, sn, x, y, z, tools, mac, 1000), 0);
    EXPECT_EQ(type, "Quorlan II");
    EXPECT_EQ(name, "Bench printer");
    EXPECT_EQ(firmware, "v2.3.1");
    EXPECT_EQ(mac, "00:11:22:33:44:55");
}

TEST_F(PrinterTest, PositionReply)
{
    connect();
    // A is required and B is optional. When A is missing, the result is 13 and Z reads 0 although
    // the line holds Z:3, while X and Y keep their numbers. An A with nothing before "B:5" is
    // accepted, and both values are then 0.
    struct Case {
        const char* line;
        int result;
        float x, y, z, a, b;
    } cases[] = {
        {"X:1.5 Y:2 Z:3 A:4", 0, 1.5f, 2, 3, 4, 0},
        {"X:1 Y:2 Z:3 A:4 B:-5.5", 0, 1, 2, 3, 4, -5.5f},
        {"X:1 Y:2 Z:3 A:B:5", 0, 1, 2, 3, 0, 0},
        {"X:1 Y:2 Z:3", 13, 1, 2, 0, 0, 0},
        {"X:Y:2 Z:3 A:4", 13, 0, 0, 0, 0, 0},
        {"Q", 13, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        printer.set_reply("M114", std::string("CMD M114 Received.\r\n") + c.line + "\r\nok\r\n");
        // Starting from 9 proves that the outputs are overwritten even when the command fails.
        float x = 9, y = 9, z = 9, a = 9, b = 9;
        EXPECT_EQ(com->get_current_position(x, y, z, a, b, 1000), c.result) << c.line;
        EXPECT_FLOAT_EQ(x, c.x) << c.line;
        EXPECT_FLOAT_EQ(y, c.y) << c.line;
        EXPECT_FLOAT_EQ(z, c.z) << c.line;
        EXPECT_FLOAT_EQ(a, c.a) << c.line;
        EXPECT_FLOAT_EQ(b, c.b) << c.line;
        // Holds for the failing rows as well: a rejected line must not leave its "ok" for the next
        // command.
        EXPECT_EQ(com->buffered(), 0u) << c.line;
    }
}

TEST_F(PrinterTest, StatusReply)
{
    connect();
    // The reply mixes -max and -min names, puts a blank after one colon and omits Z. Blanks at the
    // ends of the texts must disappear.
    printer.set_reply("M119", "CMD M119 Received.\r\nEndstop: X-max:1 Y-min: 0\r\n"
                              "MachineStatus: BUILDING_FROM_SD \r\nMoveMode: PAUSED\r\n"
                              "Status: S:1 L:0 J:2 F:3\r\nCurrentFile: part one.wtz \r\nok\r\n");
    int xe, ye, ze, s, l, j, f;
    std::string status, mode, file = "kept";
    ASSERT_EQ(com->get_machine_status(xe, ye, ze, status, mode, file, s, l, j, f, 1000), 0);
    EXPECT_EQ(xe, 1);
    EXPECT_EQ(ye, 0);
    // An axis that the line does not mention is reported as -1.
    EXPECT_EQ(ze, -1);
    EXPECT_EQ(status, "BUILDING_FROM_SD");
    EXPECT_EQ(mode, "PAUSED");
    EXPECT_EQ(file, "part one.wtz");
    EXPECT_EQ(s, 1);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(j, 2);
    EXPECT_EQ(f, 3);

    // Without a CurrentFile line the caller's text stays.
    printer.set_reply("M119", "CMD M119 Received.\r\nMachineStatus: READY\r\nok\r\n");
    file = "kept";
    ASSERT_EQ(com->get_machine_status(xe, ye, ze, status, mode, file, s, l, j, f, 1000), 0);
    EXPECT_EQ(file, "kept");
    // The 1 from the first reply is gone: numbers are reset on each call, unlike the file name.
    EXPECT_EQ(s, -1);
    EXPECT_EQ(xe, -1);

    // An unreadable status line ends the command at once, leaving the rest.
    printer.set_reply("M119", "CMD M119 Received.\r\nStatus: busy\r\nok\r\n");
    EXPECT_EQ(com->get_machine_status(xe, ye, ze, status, mode, file, s, l, j, f, 1000), 1);
    // At least the "ok" line is still unread here, as this failure skips the clean-up.
    EXPECT_GT(com->buffered(), 0u);
}

TEST_F(PrinterTest, ProgressPopupTemperatureAndOtherReplies)
{
    connect();
    int done = -1, total = -1;
    printer.set_reply("M27", "CMD M27 Received.\r\nSD printing byte 40/100\r\nok\r\n");
    EXPECT_EQ(com->get_print_progress(done, total, 1000), 0);
    EXPECT_EQ(done, 40);
    EXPECT_EQ(total, 100);
    // Without the slash and the total, the line is not accepted as progress.
    printer.set_reply("M27", "CMD M27 Received.\r\nSD printing byte 40\r\nok\r\n");
    EXPECT_EQ(com->get_print_progress(done, total, 1000), 13);
    EXPECT_EQ(done, 40); // outputs only change on success

    std::string subject = "untouched";
    int percent = -7;
    // No popup line at all counts as success, and both outputs stay untouched.
    printer.set_reply("M620", "CMD M620 Received.\r\nok\r\n");
    EXPECT_EQ(com->get_popup_info(subject, percent, 1000), 0);
    EXPECT_EQ(subject, "untouched");
    EXPECT_EQ(percent, -7);
    printer.set_reply("M620", "CMD M620 Received.\r\nPopup Subject: TankRemainLife 80%\r\nok\r\n");
    EXPECT_EQ(com->get_popup_info(subject, percent, 1000), 0);
    EXPECT_EQ(subject, "TankRemainLife");
    EXPECT_EQ(percent, 80);
    // A subject line without a percentage also succeeds, but it clears the outputs to an empty
    // text and 0.
    printer.set_reply("M620", "CMD M620 Received.\r\nPopup Subject: hello\r\nok\r\n");
    EXPECT_EQ(com->get_popup_info(subject, percent, 1000), 0);
    EXPECT_EQ(subject, "");
    EXPECT_EQ(percent, 0);
    // A line that is not a popup subject is an error, in contrast to the missing line above.
    printer.set_reply("M620", "CMD M620 Received.\r\nsomething else\r\nok\r\n");
    EXPECT_EQ(com->get_popup_info(subject, percent, 1000), 13);

    // The six values are current and target for T0, T1 and B, in that order. T1 may be missing and
    // then reads 0/0; without T0 or B the result is 13.
    struct Temp {
        const char* line;
        int result;
        int v[6];
    } temps[] = {
        {"T0:200/210 B:60/65", 0, {200, 210, 0, 0, 60, 65}},
        {"T0:200/210 T1:180/190 B:60/65", 0, {200, 210, 180, 190, 60, 65}},
        {"T0:200/210", 13, {0, 0, 0, 0, 0, 0}},
        {"B:60/65", 13, {0, 0, 0, 0, 0, 0}},
    };
    for (const Temp& t : temps) {
        printer.set_reply("M105", std::string("CMD M105 Received.\r\n") + t.line + "\r\nok\r\n");
        int v[6] = {9, 9, 9, 9, 9, 9};
        EXPECT_EQ(com->get_temp(v[0], v[1], v[2], v[3], v[4], v[5], 1000), t.result) << t.line;
        // Outputs are compared for accepted lines only; the zeros in the failing rows are filler.
        if (t.result == 0) {
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(v[k], t.v[k]) << t.line << " #" << k;
        }
    }

    float x = 9, y = 9;
    printer.set_reply("M650", "CMD M650 Received.\r\nX:1.5 Y:2.5\r\nok\r\n");
    EXPECT_EQ(com->get_machine_extrdist(x, y, 1000), 0);
    EXPECT_FLOAT_EQ(x, 1.5f);
    EXPECT_FLOAT_EQ(y, 2.5f);
    // A key without a number is refused here, although the position reply tolerates an empty A.
    printer.set_reply("M650", "CMD M650 Received.\r\nX:1.5 Y:\r\nok\r\n");
    EXPECT_EQ(com->get_machine_extrdist(x, y, 1000), 13);

    int projector = 9;
    // Several blanks before the number are accepted.
    printer.set_reply("M903", "CMD M903 Received.\r\nProjector Status:  2\r\nok\r\n");
    EXPECT_EQ(com->get_projector_status(projector, 1000), 0);
    EXPECT_EQ(projector, 2);
    printer.set_reply("M903", "CMD M903 Received.\r\nProjector: on\r\nok\r\n");
    EXPECT_EQ(com->get_projector_status(projector, 1000), 13);
    // On failure this output becomes -1 and the earlier 2 is lost, whereas the progress command
    // keeps its old numbers.
    EXPECT_EQ(projector, -1);

    // A wrong closing line of M611 is reported without emptying the buffer.
    printer.set_reply("M611", "CMD M611 Received.\r\nnope\r\nleft over\r\n");
    EXPECT_EQ(com->set_machine_extrcnt(5, 1000), 13);
    EXPECT_GT(com->buffered(), 0u);
    // The command left its unread line behind, so the test empties the buffer itself.
    com->com_clear_buffer(100);
}

TEST_F(PrinterTest, MismatchedRepliesGive13AndLeaveNothingBehind)
{
    connect();
    com->set_clear_ms(500); // the clean-up must catch the printer's late replies
    // An acknowledgement followed by a blank is not the acknowledgement.
    printer.set_reply("M119", "CMD M119 Received. \r\nMachineStatus: READY\r\nok\r\n");
    int xe, ye, ze, s, l, j, f;
    std::string status, mode, file;
    EXPECT_EQ(com->get_machine_status(xe, ye, ze, status, mode, file, s, l, j, f, 1000), 13);
    // The lines after the refused acknowledgement have been discarded too, which lets the next
    // call succeed.
    EXPECT_EQ(com->buffered(), 0u);
    printer.clear_replies();
    EXPECT_EQ(com->get_machine_status(xe, ye, ze, status, mode, file, s, l, j, f, 1000), 0);

    // A stray line from one command fails the next, which then cleans up.
    printer.set_reply("M25", "CMD M25 Received.\r\nok\r\nok\r\n");
    EXPECT_EQ(com->pause_print(1000), 0);
    printer.clear_replies();
    // The stray "ok" is read where the M24 acknowledgement is expected, giving 13. The clean-up
    // also removes the real answer, so the repeated command finds an empty buffer.
    EXPECT_EQ(com->continue_print(1000), 13);
    EXPECT_EQ(com->continue_print(1000), 0);

    sim::Faults wrong;
    wrong.wrong_ack = true;
    printer.set_faults(wrong);
    EXPECT_EQ(com->abort_print(1000), 13);

    // check_size has no acknowledgement; a negative tool sends nothing.
    printer.set_faults(sim::Faults());
    // Drops the bytes of the earlier commands, so that the comparison below sees just the two
    // check_size calls.
    printer.take_received();
    EXPECT_EQ(com->check_size(1, 2, 3, -1, 1000), 2);
    EXPECT_EQ(com->check_size(1, 2, 3, 0, 1000), 0);
    EXPECT_EQ(printer.take_received(), "~M118 X1 Y2 Z3 T0\r\n");

    // jog_to does not switch back after a refused move.
    printer.set_reply("G1", "CMD G2 Received.\r\n");
    EXPECT_EQ(com->jog_to(true, false, false, false, false, 1, 0, 0, 0, 0, 1000), 13);
    EXPECT_EQ(printer.take_received(), "~G90\r\n~G1 X1.000\r\n");
}

// A reply line beyond the line limit, or one holding a NUL byte, is a reply
// that breaks the protocol: 13, the rest of the reply cleared away, and the
// next command is answered as if nothing had happened.
TEST_F(PrinterTest, OverlongAndNulLinesBreakTheProtocol)
{
    connect();
    com->set_clear_ms(500);
    using namespace std::string_literals;
    const std::string status = "Endstop: X-max:0 Y-max:0 Z-max:0\r\nMachineStatus: READY\r\nMoveMode: READY\r\n"
                               "Status: S:1 L:0 J:0 F:0\r\n";
    // The s suffix builds each string from the literal's full length; without it the text would
    // end at the first NUL and the case would test nothing. The NUL appears in a value, after a
    // number and in the acknowledgement, so the different stages of reading are covered.
    const struct {
        const char* what;
        std::string code;
        std::string reply;
    } cases[] = {
        {"a 1 MB current file", "M119",
         "CMD M119 Received.\r\n" + status + "CurrentFile: " + std::string(1 << 20, 'f') + "\r\nok\r\n"},
        {"a NUL in the current file", "M119",
         "CMD M119 Received.\r\n" + status + "CurrentFile: crown\0evil.svgx\r\nok\r\n"s},
        {"a NUL in the machine type", "M115",
         "CMD M115 Received.\r\nMachine Type: Quillmarsh Brisko\0evil\r\nok\r\n"s},
        {"a NUL in the size line", "M115", "CMD M115 Received.\r\nX: 1\0\r\nok\r\n"s},
        {"a NUL in the acknowledgement", "M119", "CMD M119 Received.\0\r\nok\r\n"s},
        {"a NUL in the progress line", "M27", "CMD M27 Received.\r\nSD printing byte 4\0/100\r\nok\r\n"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        printer.set_reply(c.code, c.reply);
        // The value "before" must survive, which shows that a broken file line is not stored even
        // in part.
        std::string type, name, fw, sn, mac, machine, mode, file = "before";
        float x = -1, y = -1, z = -1;
        int tools, xe, ye, ze, s, l, j, f, done = -1, total = -1;
        int r = -1;
        if (c.code == "M119")
            r = com->get_machine_status(xe, ye, ze, machine, mode, file, s, l, j, f, 3000);
        else if (c.code == "M115")
            r = com->get_machine_info(type, name, fw, sn, x, y, z, tools, mac, 3000);
        else
            r = com->get_print_progress(done, total, 3000);
        EXPECT_EQ(r, 13);
        EXPECT_EQ(com->buffered(), 0u);
        // A reader that treats the line as a C string would stop at the NUL and accept this
        // shortened name.
        EXPECT_NE(type, "Quillmarsh Brisko");
        EXPECT_EQ(file, "before");
        printer.clear_replies();
        // The built-in reply is parsed normally, so nothing of the broken one was left in the
        // buffer or on the connection.
        EXPECT_EQ(com->get_machine_status(xe, ye, ze, machine, mode, file, s, l, j, f, 3000), 0);
        EXPECT_EQ(machine, "READY");
    }
    // The dropped megabyte is not copied into the connection's log.
    std::ifstream log(com->log_file_path(), std::ios::binary | std::ios::ate);
    // Opening at the end makes tellg return the file size. The overlong line alone has 1048576
    // characters, so logging it would exceed the limit several times over.
    EXPECT_LT(static_cast<long long>(log.tellg()), 200000);
}

TEST_F(PrinterTest, OutsideTextWithControlBytesIsRefusedUnsent)
{
    connect();
    // The length 5 is given explicitly because the constructor would otherwise stop at the NUL and
    // yield a harmless "nul".
    const std::string bad[] = {
        "a\nb", "a\rb", std::string("nul\0x", 5), "bell\x07", "del\x7f", "tab\t",
        std::string(600, 'n'), // does not fit a command line
    };
    for (const std::string& t : bad) {
        EXPECT_EQ(com->set_printer_name(t, 1000), 2);
        EXPECT_EQ(com->set_machine_name(t, 1000), 2);
        EXPECT_EQ(com->close_popup_info(t, "none", 1000), 2);
        EXPECT_EQ(com->close_popup_info("TankRemainLife", t, 1000), 2);
        // The result is 2, invalid arguments, although the local file was never created: the
        // remote name is judged before the file matters.
        EXPECT_EQ(com->send_file(dir.file("absent"), t + ".wtz", nullptr, nullptr, "", 1000), 2);
        EXPECT_EQ(com->send_print(dir.file("absent"), t + ".wtz", nullptr, nullptr, "", 1000), 2);
    }
    // A path that ends in a slash, or has only blanks after it, names no file.
    for (const char* empty : {"", "jobs/", "jobs/  "}) {
        EXPECT_EQ(com->send_file(dir.file("absent"), empty, nullptr, nullptr, "", 1000), 2) << empty;
        EXPECT_EQ(com->send_print(dir.file("absent"), empty, nullptr, nullptr, "", 1000), 2) << empty;
    }
    EXPECT_EQ(com->send_file(dir.file("absent"), "ok.wtz", nullptr, nullptr, "md5\n", 1000), 2);
    // The lower-level call refuses control bytes as well, so going round send_file does not avoid
    // the check.
    EXPECT_EQ(com->com_send_file(dir.file("absent"), "0:/user/a\r\nb", nullptr, nullptr, 100, "", 1000), 2);
    EXPECT_EQ(com->pause_print(1000), 0);
    // M25 is all that has arrived since connecting, which proves that none of the refused calls
    // sent anything.
    EXPECT_EQ(printer.take_received(), "~M25\r\n");

    // A long name that fits is sent whole.
    const std::string name(400, 'q');
    EXPECT_EQ(com->set_printer_name(name, 1000), 0);
    EXPECT_EQ(printer.take_received(), "~M610 " + name + "\r\n");
    EXPECT_EQ(printer.printer_name(), name);
}

TEST_F(PrinterTest, SilentPrinterTimesOutWithinTheLimit)
{
    connect();
    sim::Faults silent;
    silent.silent = true;
    printer.set_faults(silent);
    long long start = sim::now_ms();
    EXPECT_EQ(com->pause_print(300), 9);
    long long took = sim::now_ms() - start;
    // The lower bound leaves 10 ms of slack; the upper one would catch a limit that is applied
    // twice or more.
    EXPECT_GE(took, 290);
    EXPECT_LT(took, 800);

    std::string a, b, c, d, e;
    float x, y, z;
    int t;
    start = sim::now_ms();
    // A command that reads a reply of several lines must give up after the same single limit.
    EXPECT_EQ(com->get_machine_info(a, b, c, d, x, y, z, t, e, 300), 9);
    took = sim::now_ms() - start;
    EXPECT_GE(took, 290);
    EXPECT_LT(took, 800);
}

TEST_F(PrinterTest, SlowReplyLoopEndsAtItsOverallLimit)
{
    connect();
    sim::Faults slow;
    // Each line arrives well within 500 ms, so a limit that started anew for each line would not
    // expire. Eight lines need about 1200 ms, which the limit on the whole command cuts off.
    slow.line_delay_ms = 150;
    printer.set_faults(slow);
    std::string a, b, c, d, e;
    float x, y, z;
    int t;
    const long long start = sim::now_ms();
    // Eight lines at 150 ms each cannot come within 500 ms.
    EXPECT_EQ(com->get_machine_info(a, b, c, d, x, y, z, t, e, 500), 9);
    EXPECT_LT(sim::now_ms() - start, 900);
}

TEST_F(PrinterTest, RepliesInOneByteSegmentsAreReadWhole)
{
    connect();
    sim::Faults bytes;
    // The reply arrives one byte at a time, so the reader has to join many receives into a line
    // and must not take a partial one for complete.
    bytes.byte_segments = true;
    printer.set_faults(bytes);
    std::string type, name, fw, sn, mac;
    float x, y, z;
    int tools;
    ASSERT_EQ(com->get_machine_info(type, name, fw, sn, x, y, z, tools, mac, 3000), 0);
    EXPECT_EQ(type, "Quorlan II");
    EXPECT_EQ(mac, "00:11:22:33:44:55");
    EXPECT_FLOAT_EQ(z, 120.0f);
    EXPECT_EQ(com->pause_print(2000), 0);
}

TEST_F(PrinterTest, LineEndsAndOverlongLines)
{
    connect();
    // A 128-byte buffer holds 127 characters and the terminating NUL, so l127 just fits and l128
    // is one too long.
    const std::string l127(127, 'a'), l128(128, 'b'), l5000(5000, 'c');
    // A lone LF ends a line, while a CR that is not followed by LF stays in the text.
    printer.set_reply("M999", "only lf\nwith\rcr\r\n" + l127 + "\r\n" + l128 + "\r\n" + l5000 +
                                  "\r\nafter\r\n");
    int written = 0;
    // The raw write bypasses the command functions, so the reply stays unread for the calls below.
    // The line is 7 bytes: six characters up to CR, and LF.
    ASSERT_EQ(com->com_write("~M999\r\n", 7, written, 1000), 0);
    EXPECT_EQ(written, 7);
    char line[128];
    int len = -1;
    ASSERT_EQ(com->com_readline(line, sizeof line, len, 1000), 0);
    EXPECT_STREQ(line, "only lf");
    ASSERT_EQ(com->com_readline(line, sizeof line, len, 1000), 0);
    EXPECT_STREQ(line, "with\rcr");
    ASSERT_EQ(com->com_readline(line, sizeof line, len, 1000), 0);
    EXPECT_EQ(std::string(line), l127);
    EXPECT_EQ(len, 127);
    // Over-long lines are dropped: they give 12 once and do not come back.
    EXPECT_EQ(com->com_readline(line, sizeof line, len, 1000), 12);
    EXPECT_EQ(com->com_readline(line, sizeof line, len, 1000), 12);
    // Reading picks up at the next line start, so the rest of a dropped line does not appear as a
    // line of its own.
    ASSERT_EQ(com->com_readline(line, sizeof line, len, 1000), 0);
    EXPECT_STREQ(line, "after");
}

TEST_F(PrinterTest, ClosedConnectionEndsTheReadAndNeverKillsTheProgram)
{
    connect();
    sim::Faults closing;
    // The printer acknowledges the command and then hangs up, so the loss comes in the middle of a
    // reply.
    closing.close_after_ack = true;
    printer.set_faults(closing);
    std::string a, b, c, d, e;
    float x, y, z;
    int t;
    const long long start = sim::now_ms();
    // Code 10, device disconnected, must come well before the 2000 ms limit; waiting for the limit
    // would give 9 instead.
    EXPECT_EQ(com->get_machine_info(a, b, c, d, x, y, z, t, e, 2000), 10);
    EXPECT_LT(sim::now_ms() - start, 1000);
    // Writing to the closed peer fails instead of raising SIGPIPE.
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(com->pause_print(500), 0);
    char buf[16];
    int len = 0;
    // A raw read reports the loss as well, even after the failed writes.
    EXPECT_EQ(com->com_read(buf, sizeof buf, len, 500), 10);
}

namespace {
// Empty on purpose: SIGUSR1's default action would end the process, and an ignored signal would
// not interrupt poll.
void on_signal(int) {}
} // namespace

TEST_F(PrinterTest, InterruptedWaitsResumeWithTheTimeLeft)
{
    connect();
    sim::Faults silent;
    silent.silent = true;
    printer.set_faults(silent);
    struct sigaction sa{};
    sa.sa_handler = on_signal; // no SA_RESTART: every poll sees EINTR
    // Keeps the previous handling so that it can be restored at the end.
    struct sigaction old{};
    sigaction(SIGUSR1, &sa, &old);
    // The signals are aimed at this thread, the one that waits in poll; a signal to the process
    // could be delivered to the poker thread instead.
    const pthread_t self = pthread_self();
    std::atomic<bool> done{false};
    std::thread poker([&] {
        while (!done) {
            pthread_kill(self, SIGUSR1);
            // At one signal every 10 ms, a wait of 400 ms is interrupted about 40 times.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const long long start = sim::now_ms();
    const int r = com->pause_print(400);
    const long long took = sim::now_ms() - start;
    // The sender must have stopped before the old handling returns, since a late SIGUSR1 could
    // then kill the program.
    done = true;
    poker.join();
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_EQ(r, 9);
    // Giving up at the first interruption would end too early. Starting the full 400 ms again
    // after each one would not end at all, because the signals continue until the command returns.
    EXPECT_GE(took, 390);
    EXPECT_LT(took, 900);
}
