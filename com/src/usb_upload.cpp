/*
 * Uploads a file over USB: the commands go through the shared upload steps and the file's bytes
 * through a separate bulk endpoint.
 */
#include "com/com_usb.h"

#include "com/usb_bus.h"

#include "progress_meter.h"

#include <chrono>
#include <memory>
#include <thread>

namespace com {

namespace {

const char* const tag_send = "com_send_file: ";

} // namespace

// Once M28 is accepted, M29 is sent even if the data phase failed or was cancelled, so the printer
// is told that the upload is over. Its acknowledgement gets 10 seconds extra: 5000 ms becomes
// 15000, while 0 stays 0 and keeps meaning no limit.
int ComUsb::com_send_file(const std::string& local_path, const std::string& remote_path,
                          progress_cb progress, void* user, int scale, const std::string& md5,
                          int ms)
{
    FileHandle file(local_path, true, false);
    long long size = 0;
    // The exchanges of a USB upload are not logged.
    const int r = upload_start(file, size, remote_path, md5, ms, tag_send, nullptr);
    if (r != COM_OK)
        return r;
    const int data = data_phase(file, size, progress, user, scale, ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(close_pause_ms));
    // The printer may still be writing the file when M29 comes.
    const int close = upload_end(md5, ms > 0 ? ms + 10000 : 0, ms);
    return upload_result(data, close);
}

int ComUsb::data_phase(FileHandle& file, long long size, progress_cb progress, void* user,
                       int scale, int ms)
{
    detail::ProgressMeter meter(progress, user, scale, size);
    // The buffer lives on the heap and is reused for each block.
    std::unique_ptr<char[]> block(new char[upload_block]);
    long long sent = 0;
    for (;;) {
        int n = 0;
        int r = next_block(file, size, sent, block.get(), n, tag_send);
        // Covers both ends of the loop: an error or cancel, and COM_OK with no bytes left.
        if (r != COM_OK || n == 0)
            return r;
        int done = 0;
        r = bulk(ep_data_out, block.get(), n, done, ms);
        if (r != LIBUSB_SUCCESS)
            return transfer_result(r, ep_data_out, tag_send, true);
        // A transfer can succeed with fewer bytes than asked. Going on would leave a gap in the
        // file, so the upload stops.
        if (done < n) {
            log_msg(tag_send, "short data transfer");
            return COM_OVERFLOW;
        }
        sent += n;
        meter.sent(sent);
    }
}

} // namespace com
