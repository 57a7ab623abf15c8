#pragma once

#include "com/com.h"
#include "com/com_dev.h"

#include <QMutex>
#include <QString>

#include <vector>

// The application's front to the protocol library's device listings: keeps
// the printers of known models and gives the texts that show a device; also
// drives firmware updates over USB. Used through Singleton<ComUtils>, from
// the printer scan thread and the windows: the listings run one at a time.
class ComUtils {
public:
    // The attached USB printers of known models, in bus order.
    void listDev(std::vector<com::usb_dev>& devs);
    // The network printers of known models found by one discovery (about
    // half a second), in the order found.
    void listDev(std::vector<com::wifi_dev>& devs);
    // The serial devices, unfiltered.
    void listDev(std::vector<com::serial_dev>& devs);

    // True when a known printer model has this USB product id.
    bool isValidPid(int pid) const;

    // "USB: <product>".
    QString getDevDescription(const com::usb_dev& dev) const;
    // "<name> - IP: <address>:<port>", or "IP: <address>:<port>" without a name.
    QString getDevDescription(const com::wifi_dev& dev) const;

    // Installs the firmware file on the USB printer of the product id, on a
    // connection of its own. 0 on success; 1 when no printer can be opened or
    // controlled, the file cannot be read or the model has no firmware path;
    // else the protocol's result. Progress runs to 99 during the upload, then
    // 100 once installed.
    int updateFirmware(const QString& path, int pid, com::progress_cb progress, void* user);

private:
    QMutex mutex;
};
