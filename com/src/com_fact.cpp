/*
 * Creates network and serial connections and lists serial devices. A listing matches the names in
 * a folder against shell patterns, keeps the character devices and sorts them, so the result does
 * not depend on the folder's own order. create_com returns a bare pointer from new, which the
 * caller has to delete.
 */
#include "com/com_fact.h"

#include "com/com_serial.h"
#include "com/com_wifi.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace com {

Com* ComFact::create_com(const std::string& ip, unsigned short port, std::string log_dir, bool log)
{
    return new ComWifi(ip, port, std::move(log_dir), log);
}

Com* ComFact::create_com(const serial_dev& dev, std::string log_dir, bool log)
{
    // The path may fill its array without a terminator, hence the bounded length.
    return new ComSerial(std::string(dev.path, strnlen(dev.path, sizeof dev.path)), log_dir, log);
}

int ComFact::list_dev(std::vector<serial_dev>& devs)
{
    return list_dev(devs, "/dev", {"ttyACM*", "ttyUSB*"});
}

int ComFact::list_dev(std::vector<serial_dev>& devs, const std::string& folder,
                      const std::vector<std::string>& patterns)
{
    // Cleared before the folder is opened, so a return of 1 leaves devs empty.
    devs.clear();
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return 1;
    std::vector<std::string> paths;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        bool wanted = false;
        for (const std::string& p : patterns)
            wanted = wanted || fnmatch(p.c_str(), name, FNM_PERIOD) == 0;
        if (!wanted)
            continue;
        struct stat st{};
        // Links are followed here: a link to a character device counts as one.
        if (fstatat(dirfd(dir), name, &st, 0) != 0 || !S_ISCHR(st.st_mode))
            continue;
        std::string path = folder + "/" + name;
        if (path.size() < sizeof(serial_dev::path)) // a longer path would be cut
            paths.push_back(path);
    }
    closedir(dir);
    std::sort(paths.begin(), paths.end());
    for (const std::string& p : paths) {
        serial_dev d{};
        std::memcpy(d.path, p.c_str(), p.size() + 1);
        devs.push_back(d);
    }
    return 0;
}

} // namespace com
