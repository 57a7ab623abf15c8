/*
 * Finds the printer model for a USB vendor and product id pair by a linear search of a constant
 * table that ends at its first all-zero row.
 */
#include "com/dev_info.h"

namespace com {

const dev_info zr_device_list[zr_device_rows] = {
    {"Quillmarsh", "Quillmarsh Varnel serials 3D Printer", "", 0x0315, 0x0001},
    {"Quillmarsh", "Quillmarsh Varnel serials 3D Printer", "", 0x2B71, 0x0001},
    {"Quillmarsh", "Quillmarsh Oskit serials 3D Printer", "", 0x2B71, 0x0002},
    {"Quillmarsh", "Quillmarsh Tamsel serials 3D Printer", "", 0x2B71, 0x0003},
    {"Quillmarsh", "Quillmarsh Tamsel II serials 3D Printer", "", 0x2B71, 0x0004},
    {"Quillmarsh", "Quillmarsh Quorlan serials 3D Printer", "", 0x2B71, 0x0005},
    {"Quillmarsh", "Quillmarsh Quorlan II serials 3D Printer", "", 0x2B71, 0x0006},
    {"Quillmarsh", "Quillmarsh Oskit serials 3D Printer", "", 0x2B71, 0x0007},
    {"Quillmarsh", "Quillmarsh Tamsel II S serials 3D Printer", "", 0x2B71, 0x0009},
    {"Quillmarsh", "Quillmarsh Varnel K5 serials 3D Printer", "", 0x2B71, 0x000A},
    {"Quillmarsh", "Quillmarsh Wendrik serials 3D Printer", "", 0x2B71, 0x0102},
    {"Halvard Tool Corporation", "Halvard Korvex 3D Printer", "", 0x2A89, 0x8889},
    {"Halvard Tool Corporation", "Halvard Korvex-II 3D Printer", "", 0x2A89, 0x888B},
    // The rest are zero: the first of them ends the table.
};

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed; an unknown pair gives null. For example, 0x2B71 with 0x0007 passes seven rows and returns
// the eighth.
const dev_info* get_dev_info(unsigned short vid, unsigned short pid)
{
    for (const dev_info& row : zr_device_list) {
        // Only a row with both ids zero ends the search, so a query for 0, 0 gives null and not a
        // blank row.
        if (row.vid == 0 && row.pid == 0)
            break;
        if (row.vid == vid && row.pid == pid)
            return &row;
    }
    return nullptr;
}

} // namespace com
