/*
 * Holds the text of each error code at the index equal to the code, so the order must follow the
 * codes, and whoever looks up an entry must be ready for a null one.
 */
#include "com/com_errno.h"

namespace com {

const char* const com_error_str[com_errno_count] = {
    "success",
    "unknown error",
    "invalid arguments",
    "init lib failure",
    "list devices failure",
    "connect to printer failure",
    "invalid info from device",
    "unknown usb device",
    "access printer failure",
    "access printer timeout",
    "device disconnected",
    "the usb endpoint halted",
    "the device offered more data, or receive buf is too small",
    "printer execute command failure",
    "open or access file failure",
    "operation be canceled",
    "disk out of space",
    nullptr, // another client controls the printer; callers supply their own text
};

} // namespace com
