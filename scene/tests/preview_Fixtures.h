#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SvgxFiles.h"
#include "ToolpathFiles.h"

namespace previewtest {

// A gx file: the 58-byte header (text offset, print seconds, filament of
// the first and the second tool in mm), then the G-code text.
inline std::string gx(const std::string& text, uint32_t seconds, uint32_t firstToolMm, uint32_t secondToolMm)
{
    std::string header(58, '\0');
    auto put = [&header](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            header[at + i] = static_cast<char>(v >> (8 * i) & 0xff);
        }
    };
    put(24, 58);
    put(28, seconds);
    put(32, firstToolMm);
    put(36, secondToolMm);
    // The G-code starts on a line of its own, so the same bytes read as plain
    // G-code lose only the header line.
    return header + ";start\n" + text;
}

// Two extruding moves of the first tool: 2 mm of filament over 20 mm.
inline std::string moves()
{
    return "G1 X0 Y0 Z0.2 F1200\nG1 X10 Y0 E1\nG1 X10 Y10 E2\n";
}

// An svgx file of layerCount 10 mm squares, each of area 1 cm2.
inline std::string svgx(int layerCount, const std::string& volume = "12.5")
{
    std::string groups;
    for (int i = 0; i < layerCount; ++i) {
        groups += svgxtest::group(i, 1.0f, {{svgxtest::square(0.0f, 0.0f, 5.0f)}});
    }
    std::string head = svgxtest::header(layerCount);
    const std::string from = "volume=\"12.5\"";
    head.replace(head.find(from), from.size(), "volume=\"" + volume + "\"");
    return svgxtest::svgx(svgxtest::svg(head, groups));
}

// An x3g stream, command by command.
class X3g {
public:
    X3g& code(uint8_t c)
    {
        m_bytes.push_back(static_cast<char>(c));
        return *this;
    }
    X3g& i32(int32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            code(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        }
        return *this;
    }
    // Extended point in steps with absolute axes and a feed of 3000 mm/min.
    X3g& point(int32_t x, int32_t y, int32_t z, int32_t a)
    {
        code(155).i32(x).i32(y).i32(z).i32(a).i32(0).i32(1000).code(0).i32(0);
        return code(3200 & 0xff).code(3200 >> 8);
    }
    const std::string& bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// A callback that records every percentage it is given.
struct Progress {
    std::vector<int> reports;
    static void record(int percent, void* user) { static_cast<Progress*>(user)->reports.push_back(percent); }
};

} // namespace previewtest
