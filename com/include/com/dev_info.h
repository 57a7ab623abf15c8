#pragma once

#include <cstdint>

namespace com {

// One USB printer the library recognises. Only the ids are used; the texts
// are carried as data.
struct dev_info {
    char vendor[132];
    char description[132];
    char spare[132];
    uint16_t vid;
    uint16_t pid;
};

static_assert(sizeof(dev_info) == 400, "dev_info is a 400-byte row");

constexpr int zr_device_rows = 20;

// The recognised printers; a row with vid and pid both 0 ends the table.
extern const dev_info zr_device_list[zr_device_rows];

// The first row with both ids; null when there is none.
const dev_info* get_dev_info(unsigned short vid, unsigned short pid);

} // namespace com
