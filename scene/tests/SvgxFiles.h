#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ToolpathFiles.h"

namespace svgxtest {

// One path: contours of (x, y) points, written the way the engine does.
using Contour = std::vector<std::pair<float, float>>;

inline std::string pathLine(const std::vector<Contour>& contours)
{
    std::string d;
    char buf[64];
    for (const Contour& c : contours) {
        for (size_t i = 0; i < c.size(); ++i) {
            std::snprintf(buf, sizeof buf, i == 0 ? "M %.3f %.3f L " : "%.3f %.3f ", c[i].first, c[i].second);
            d += buf;
        }
        d += "Z ";
    }
    return "<path d=\"" + d + "\" style=\"fill:#ffffff\" fill-rule=\"evenodd\"/>\n";
}

// A layer group; area < 0 leaves the attribute out.
inline std::string group(int index, float area, const std::vector<std::vector<Contour>>& paths)
{
    std::string s = "<g id=\"layer-" + std::to_string(index) + "\"";
    if (area >= 0.0f) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.4f", area);
        s += std::string(" area=\"") + buf + "\"";
    }
    s += " perimeter=\"1\">\n";
    for (const auto& p : paths) {
        s += pathLine(p);
    }
    return s + "</g>\n";
}

inline std::string defaultTimes()
{
    return "<projectiontime attachlayer=\"2\" buildinlayer=\"3\" attachtime=\"20\" basetime=\"5\"/>\n";
}

inline std::string header(int layerCount, const std::string& times = defaultTimes(),
                          const std::string& extra = " layerheight=\"0.05\"")
{
    return "<printparams materialname=\"Modell grün\"" + extra + " volume=\"12.5\" layercount=\"" +
           std::to_string(layerCount) + "\" lightintensity=\"100\" printmode=\"1\" slicetime=\"3\">\n" + times +
           "<projectionadjust x=\"0\"/>\n<printrange w=\"1\"/>\n</printparams>\n";
}

// The engine's SVG layer file around a header block and layer groups.
inline std::string svg(const std::string& headerBlock, const std::string& groups)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\">\n" +
           headerBlock + "<g id=\"background\">\n</g>\n" + groups + "</svg>\n";
}

// The 28-byte container header, two thumbnails, then the SVG text.
inline std::string svgx(const std::string& svgText, const std::string& version = "DLP-II 1.1\n")
{
    const std::string thumb1(40, 'a');
    const std::string thumb2(24, 'b');
    std::string out(28, '\0');
    out.replace(0, version.size(), version);
    auto put = [&out](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out[at + i] = char((v >> (8 * i)) & 0xff);
        }
    };
    put(16, 28);
    put(20, 28 + uint32_t(thumb1.size()));
    put(24, 28 + uint32_t(thumb1.size() + thumb2.size()));
    return out + thumb1 + thumb2 + svgText;
}

inline Contour square(float cx, float cy, float half)
{
    return {{cx - half, cy - half}, {cx + half, cy - half}, {cx + half, cy + half}, {cx - half, cy + half}};
}

// Per process, since ctest runs the cases of one program side by side.
inline std::string writeFile(const std::string& name, const std::string& bytes)
{
    return toolpathtest::writeFile("svgx_" + name, bytes);
}

} // namespace svgxtest
