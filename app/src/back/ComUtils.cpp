#include "back/ComUtils.h"

#include "back/ComDataProvider.h"

#include "com/com_fact.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMutexLocker>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Firmware files by USB product id (vendor 0x2B71; id 1 also under 0x0315).
// The ids 14, 17, 231 and 238 are not in the protocol library's device
// table, which never opens such a printer: their rows cannot be reached
// until the table lists them.
struct FirmwarePath {
    int pid;
    const char* path;
};
const FirmwarePath firmwarePaths[] = {
    {1, "0:/sys/varnel.bin"},      {2, "0:/sys/oskit.bin"},          {3, "0:/sys/tamsel.bin"},
    {4, "0:/sys/tamsel2.bin"},     {5, "0:/sys/quorlan.bin"},        {6, "0:/sys/quorlan2.bin"},
    {7, "0:/sys/oskitPlus.bin"},   {9, "0:/sys/tamsel2s.bin"},       {10, "0:/sys/varnelx.bin"},
    {14, "1:/sys/heddockp.bin"},   {17, "1:/sys/hx2.bin"},           {231, "0:/sys/heddockm.bin"},
    {238, "0:/sys/oskitMarnstad.bin"},
};

const char* firmwarePath(int pid)
{
    for (const FirmwarePath& f : firmwarePaths)
        if (f.pid == pid)
            return f.path;
    return nullptr;
}

bool knownPid(const std::vector<int>& pids, int pid)
{
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

// Keeps the devices whose product id belongs to a known model, in order.
template <class Dev>
void keepKnown(const std::vector<Dev>& found, std::vector<Dev>& out)
{
    const std::vector<int> pids = ComDataProvider::current()->usbProductIds();
    out.clear();
    for (const Dev& d : found)
        if (knownPid(pids, d.pid))
            out.push_back(d);
}

// A connection to the printer with the ids, under control; null when none
// can be made.
std::unique_ptr<com::Com> openPrinter(unsigned short vid, int pid, const std::string& logDir, bool log)
{
    if (pid <= 0 || pid > 0xFFFF)
        return nullptr;
    std::unique_ptr<com::Com> c;
    try {
        c.reset(com::ComFact().create_com(vid, static_cast<unsigned short>(pid), logDir, log));
        if (c && c->connect(3000, true, false) == 0)
            return c;
    } catch (...) {
        // A bus that cannot start or a log that cannot be written: no printer.
    }
    return nullptr;
}

} // namespace

void ComUtils::listDev(std::vector<com::usb_dev>& devs)
{
    QMutexLocker lock(&mutex);
    std::vector<com::usb_dev> found;
    com::ComFact().list_dev(found);
    keepKnown(found, devs);
}

void ComUtils::listDev(std::vector<com::wifi_dev>& devs)
{
    QMutexLocker lock(&mutex);
    std::vector<com::wifi_dev> found;
    com::ComFact().list_dev(found);
    keepKnown(found, devs);
}

void ComUtils::listDev(std::vector<com::serial_dev>& devs)
{
    QMutexLocker lock(&mutex);
    com::ComFact().list_dev(devs);
}

bool ComUtils::isValidPid(int pid) const
{
    return knownPid(ComDataProvider::current()->usbProductIds(), pid);
}

QString ComUtils::getDevDescription(const com::usb_dev& dev) const
{
    const QString product = QString::fromLatin1(dev.product, int(strnlen(dev.product, sizeof dev.product)));
    return QStringLiteral("USB: %1").arg(product);
}

QString ComUtils::getDevDescription(const com::wifi_dev& dev) const
{
    const QString name = QString::fromUtf8(dev.name, int(strnlen(dev.name, sizeof dev.name)));
    const QString ip = QString::fromLatin1(dev.ip, int(strnlen(dev.ip, sizeof dev.ip)));
    const QString port = QString::number(dev.port);
    // One pass over all placeholders: a "%2" inside a printer's name stays text.
    if (name.isEmpty())
        return QStringLiteral("IP: %1:%2").arg(ip, port);
    return QStringLiteral("%1 - IP: %2:%3").arg(name, ip, port);
}

int ComUtils::updateFirmware(const QString& path, int pid, com::progress_cb progress, void* user)
{
    const QString temp = ComDataProvider::current()->tempDir();
    const std::string logDir = temp.toUtf8().toStdString();
    const bool log = !temp.isEmpty();

    std::unique_ptr<com::Com> printer;
    if (pid == 1)
        printer = openPrinter(0x0315, 1, logDir, log);
    if (!printer)
        printer = openPrinter(0x2B71, pid, logDir, log);
    if (!printer)
        return 1;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return 1;
    const std::string md5 = hash.result().toHex().toStdString();
    file.close();

    const char* remote = firmwarePath(pid);
    if (!remote)
        return 1;
    int result = 1;
    try {
        result = printer->update_firmware(path.toUtf8().toStdString(), remote, progress, user, md5, 10000);
    } catch (...) {
        result = 1; // the protocol log failed
    }
    try {
        printer->disconnect();
    } catch (...) {
        // The printer is let go all the same; only its log line is missing.
    }
    return result;
}
