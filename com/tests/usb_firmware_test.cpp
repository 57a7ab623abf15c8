/*
 * Sends firmware files to a simulated USB printer and checks the whole sequence: M28 with the size
 * and target path, the data, M29 with the checksum, then M600 to install. The fixture connects
 * first and writes a file of a single byte, which is why M28 announces 1. Progress may reach 100
 * only after the install reply has been accepted.
 */
#include "sim/usb_fixture.h"

namespace {

class FirmwareTest : public sim::UsbTest {
protected:
    void SetUp() override
    {
        add_printer(0x0009, "SN0001", 0x02, 0x04);
        connect_ids(9);
        path = dir.file("fw.bin");
        sim::write_file(path, "F");
    }
    std::string path;
    const std::string md5 = "800618943025315f869e4e1f09471012"; // of "F"
};

} // namespace

TEST_F(FirmwareTest, UploadsIntoTheSystemFolderAndInstalls)
{
    struct Case {
        const char* name;
        const char* remote;
    };
    // A name with a drive of its own keeps it; only a bare name gets "0:/sys/".
    const Case cases[] = {{"varnel.bin", "0:/sys/varnel.bin"},
                          {"0:/sys/varnel.bin", "0:/sys/varnel.bin"},
                          {"1:/sys/hx2.bin", "1:/sys/hx2.bin"},
                          {"sub/a:/x.bin", "0:/sys/sub/a:/x.bin"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record still holds the previous case's commands, and the list below is compared as a
        // whole.
        printer.take_received();
        sim::ProgressLog progress;
        ASSERT_EQ(com->update_firmware(path, c.name, sim::ProgressLog::report, &progress, md5, 2000), 0);
        EXPECT_EQ(printer.commands(),
                  (std::vector<std::string>{std::string("~M28 1 ") + c.remote, "~M29 " + md5, "~M600"}));
        EXPECT_EQ(printer.uploads().back().data, "F");
        const std::vector<int> p = progress.all();
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(p.back(), 100);
        // The final 100 comes once, although an upload and an install make up the update.
        EXPECT_EQ(std::count(p.begin(), p.end(), 100), 1);
        for (size_t i = 0; i + 1 < p.size(); ++i)
            EXPECT_LE(p[i], 99);
    }
}

TEST_F(FirmwareTest, InstallRepliesMustBeExact)
{
    // Each reply differs from a good one in a single line: another command in the first, "failed"
    // for "succeed" in the second, "error" for "ok" in the third.
    const char* const replies[] = {
        "CMD M999 Received.\r\nsucceed\r\nok\r\n",
        "CMD M600 Received.\r\nfailed\r\nok\r\n",
        "CMD M600 Received.\r\nsucceed\r\nerror\r\n",
    };
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        printer.set_reply("M600", reply);
        sim::ProgressLog progress;
        EXPECT_EQ(com->update_firmware(path, "x.bin", sim::ProgressLog::report, &progress, md5, 1000), 13);
        const std::vector<int> p = progress.all();
        // The data was already sent when M600 failed, so 100 must not be tied to the end of the
        // upload.
        EXPECT_EQ(std::count(p.begin(), p.end(), 100), 0);
        EXPECT_EQ(com->buffered(), 0u);
    }
    printer.clear_replies();

    sim::Faults f;
    f.out_of_space = true;
    printer.set_faults(f);
    printer.take_received();
    EXPECT_EQ(com->update_firmware(path, "x.bin", nullptr, nullptr, md5, 1000), 16);
    // After a refused M28 neither data, M29 nor M600 may follow.
    EXPECT_EQ(printer.commands(), std::vector<std::string>{"~M28 1 0:/sys/x.bin"});
    printer.set_faults(sim::Faults());
    EXPECT_EQ(com->update_firmware(path, "", nullptr, nullptr, md5, 1000), 2);
}
