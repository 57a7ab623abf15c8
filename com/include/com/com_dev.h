#pragma once

#include <cstdint>

namespace com {

// One attached USB printer, copied by value.
struct usb_dev {
    uint8_t bus;
    uint8_t address;
    char manufacturer[132];
    char product[132];
    char serial[132];
    uint16_t vid;
    uint16_t pid;
};

// One printer found by network discovery, copied by value.
struct wifi_dev {
    char name[128];
    char ip[16];
    uint16_t port;
    uint16_t extra1;
    uint16_t pid;
    uint16_t extra2;
};

// One candidate serial device.
struct serial_dev {
    char path[132];
};

static_assert(sizeof(usb_dev) == 402, "usb_dev is copied as a 402-byte record");
static_assert(sizeof(wifi_dev) == 152, "wifi_dev is copied as a 152-byte record");
static_assert(sizeof(serial_dev) == 132, "serial_dev is copied as a 132-byte record");

} // namespace com
