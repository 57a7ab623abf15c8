/*
 * Copies the shared layer height list between the callers' float entries and the double store, and
 * maps a step index to its colour.
 */
#include "back/VarLHeightMgr.h"

#include <algorithm>

void VarLHeightMgr::getZLayerHeights(QVector<Entry>& out)
{
    out.resize(s_zHeights.size());
    for (int i = 0; i < s_zHeights.size(); ++i)
        out[i] = {float(s_zHeights[i][0]), float(s_zHeights[i][1])};
}

bool VarLHeightMgr::setZLayerHeights(const QVector<Entry>& heights)
{
    // Compared before the resize, which would make both sizes equal.
    const bool resized = heights.size() != s_zHeights.size();
    s_zHeights.resize(heights.size());
    for (int i = 0; i < heights.size(); ++i)
        s_zHeights[i] = {double(heights[i][0]), double(heights[i][1])};
    return resized;
}

// With top at 10.0, 10.004 is still within range and 10.01 is over it.
bool VarLHeightMgr::isZOverRange(float z, float top) { return z > top + 0.005f; }

QColor VarLHeightMgr::getLayerHeightColor(int index)
{
    static const int scale[11][3] = {{180, 0, 0},    {140, 20, 0},   {205, 44, 0},   {251, 85, 4},
                                     {246, 151, 24}, {220, 203, 39}, {179, 236, 80}, {104, 248, 146},
                                     {66, 227, 190}, {35, 196, 225}, {14, 117, 254}};
    const int* c = scale[std::clamp(index, 0, 10)];
    return QColor(c[0], c[1], c[2], 255);
}
