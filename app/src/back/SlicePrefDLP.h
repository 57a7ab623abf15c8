#pragma once

#include <QString>

// Raft mode of the slicing engine; text forms accept 0, 1 and 2 only.
enum SvgRaftMode : int {
    SvgRaftMode0 = 0,
    SvgRaftMode1 = 1,
    SvgRaftMode2 = 2,
};

// One layer-height setting of a slice solution. The field names are also
// the keys of the slice profile files.
struct SlicePrefDLP {
    float layerHeight = 0.05f;
    float baseTime = 2.0f;
    float attachTime = 10.0f;
    float gradualTimeLayer = 8.0f;
    float lightIntensity = 1.0f;
    float xAdjust = 100.0f;
    float yAdjust = 100.0f;
    float innerOfs = 0.0f;
    float outerOfs = 0.0f;
    float fillDensity = 1.0f;
    float shellThickness = 2.0f;
    float fillThickness = 1.0f;
    bool hollowTouchPlat = false;
    SvgRaftMode raftMode = SvgRaftMode0;
    bool raftSquared = true;
    float raftThickness = 0.2f;
    float raftMargin = 5.0f;
    float supportSpace = 0.0f;
    bool raftName = true;
    bool baseInfillEnable = false;
    float baseInfillDensity = 0.6f;
    float baseInfillThickness = 1.5f;
    float baseInfillHeight = 1.0f;

    // The 23 fields in order, separated by single spaces.
    QString toString() const;
    // Reads 19 fields, or all 23 when the text has exactly 23 parts. False
    // when a part does not parse; the fields before it keep their new values.
    bool fromString(const QString& text);

    // Each parses one token or throws std::invalid_argument.
    static void strToFloat(const QString& s, float& out);
    static void strToBool(const QString& s, bool& out);
    static void strToInt(const QString& s, int& out);
    static void strToRaftMode(const QString& s, SvgRaftMode& out);
};
