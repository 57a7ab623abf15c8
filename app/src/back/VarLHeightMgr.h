#pragma once

#include <QColor>
#include <QVector>

#include <array>

// The store of variable layer heights: a process-wide list of (z, layer
// height) entries with a base layer height, a test whether a height lies
// above a range, and a fixed colour scale of eleven steps for showing layer
// heights. Static members only, for the GUI thread (no lock).
class VarLHeightMgr {
public:
    using Entry = std::array<float, 2>; // z, layer height (mm)

    // Resizes the vector to the stored entries and copies them in, in single
    // precision.
    static void getZLayerHeights(QVector<Entry>& out);
    // Replaces the stored entries (kept in double precision); true when their
    // number changed, false when it stayed the same even if values did.
    static bool setZLayerHeights(const QVector<Entry>& heights);
    // z lies above top by more than 0.005 mm.
    static bool isZOverRange(float z, float top);
    // Step 0 (dark red) to 10 (blue) of the scale, opaque; an index outside
    // the scale gives its nearest end.
    static QColor getLayerHeightColor(int index);

    static inline bool s_isEdited = false; // nothing changes it
    static inline QVector<std::array<double, 2>> s_zHeights;
    static inline double s_baseLayerHeight = 0.18;
};
