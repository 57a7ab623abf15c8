#pragma once

#include <QString>

// The settings' records per printer model: the last slice choices (group
// "slice<model>") and the support choices (group "supportDLP"). A record made
// on demand has every number 0, every flag false and an empty name.

struct CfgSlice {
    bool previewAfterSlice = false;
    bool printAfterSlice = false;
    int printSpeedMode = 0; // read from the file as a flag: 0 or 1
    // A material of the built-in table; -2 the custom material; -1 the user
    // slice profile named materialName.
    int material = 0;
    QString materialName;
    int solution = 0;          // index into the material's or profile's records; negative: none
    double customHeight = 0.0; // layer height in mm of that choice
};

struct CfgSupportSln {
    int slnId = 0;  // SupportSlnId of expert mode; -1 the user support profile slnName
    QString slnName;
    int raftShape = 0; // 0 none, 1 following the footprint, 2 rectangular
    int density = 0;   // normal mode, 0 to 2
    int intensity = 0; // normal mode, 0 to 2
    float liftHeight = 0.0f; // mm the models are lifted on their supports
};
