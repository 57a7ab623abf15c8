#pragma once

#include <QString>

// The last options of the tools. Each field is named after its settings key
// and the fields stand in the order of the keys; lengths in millimetres.

struct CfgMakeHole {
    int holeShape = 0;
    double holeSize = 0.0;
    double holeBottomSize = 0.0;
    double holeDepth = 0.0;
    int holeDirection = 0;
};

struct CfgBracket {
    double platformHeight = 0.0;
    double platformThickness = 0.0;
    int platformShape = 0;
    double postDiameter = 0.0;
    double postTopDiameter = 0.0;
    double postTopHeight = 0.0;
    double postBottomDiameter = 0.0;
    double postBottomHeight = 0.0;
};

struct CfgExtractShell {
    double shellThickness = 0.0;
    double precision = 0.0; // slice step of the hollowing
};

struct CfgDentalBase {
    double height = 0.0;
    int direction = 0; // 0 detected, 1 top, 2 bottom; never stored in the settings file
    bool smooth = false;
};

struct CfgFontModel {
    QString content;
    float fontHeight = 0.0f;
    float reliefHeight = 0.0f;
};

struct CfgEraser {
    int method = 0;
    int shape = 0;
    float size = 0.0f;
    float height = 0.0f;
};
