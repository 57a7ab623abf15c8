/*
 * Uploads a firmware file and then has the printer act on it with M600, reading the
 * acknowledgement, "succeed" and "ok" in that order; the first step that fails ends the sequence
 * and its code is returned.
 */
#include "com/com.h"

#include <cctype>

namespace com {

namespace {

// "0:/...", "1:/...": the name already says on which drive and folder it goes.
bool names_its_drive(const std::string& name)
{
    // At least one digit must precede ":/", so "1:/a.bin" is kept as it is, while "a.bin" becomes
    // "0:/sys/a.bin".
    size_t digits = 0;
    while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[digits])))
        ++digits;
    return digits > 0 && name.compare(digits, 2, ":/") == 0;
}

} // namespace

int Com::update_firmware(const std::string& local_path, const std::string& name,
                         progress_cb progress, void* user, const std::string& md5, int ms)
{
    if (name.empty())
        return COM_INVALID_ARGS;
    const std::string remote_path = names_its_drive(name) ? name : "0:/sys/" + name;
    // A scale of 99 holds the upload's progress below 100, which is reported only after M600 has
    // succeeded.
    int r = com_send_file(local_path, remote_path, progress, user, 99, md5, ms);
    if (r != COM_OK)
        return r;
    if ((r = write_line("~M600\r\n", 7, ms)) != COM_OK)
        return r;
    if ((r = expect_ack("M600", ms)) != COM_OK)
        return r;
    if ((r = expect_line("succeed", ms)) != COM_OK)
        return r;
    if ((r = expect_ok(ms)) != COM_OK)
        return r;
    if (progress)
        progress(100, 0.0f, user);
    return COM_OK;
}

} // namespace com
