#pragma once

namespace graph {

// Printer family for the resin print-time estimate, 0 to 7 (others count as 0).
enum PrinterType : int {
    PRINTER_TYPE_0 = 0,
    PRINTER_TYPE_1 = 1,
    PRINTER_TYPE_2 = 2,
    PRINTER_TYPE_3 = 3,
    PRINTER_TYPE_4 = 4,
    PRINTER_TYPE_5 = 5,
    PRINTER_TYPE_6 = 6,
    PRINTER_TYPE_7 = 7
};

// Inputs of the resin print-time estimate.
struct TimeParam {
    int attachLayer = 0;        // first layers, exposed for attachExposure
    int gradualLayer = 0;       // transition layers after them
    float layerHeight = 0.0f;   // millimetres; the estimate does not use it
    float attachExposure = 0.0f; // seconds
    float normalExposure = 0.0f; // seconds
    int mode = 0;               // print speed mode
};

} // namespace graph
