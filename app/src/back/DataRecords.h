#pragma once

#include "back/SlicePrefDLP.h"
#include "back/SupportPref.h"

#include "graph/PlatHole.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <string>
#include <vector>

// A built-in printer model; the settings store it as a plain int.
enum DMachineId : int {
    MachineBrisko = 4,
    MachinePalvane89 = 12,
    MachinePalvane6K = 14,
    MachinePalvane6KXL = 15,
    MachineBriskoS = 16,
    MachineR5164K = 18,
    MachineR3384K = 19,
};

// A built-in support solution; -1 is a support profile of the user's.
enum SupportSlnId : int {
    SupportSlnUser = -1,
    SupportSlnGeneral = 0,
    SupportSlnZe = 11,
    SupportSlnDo = 12,
};

// A resin: 1001 to 1036, 2001, 3002 to 3030 (with gaps) and -2, the custom
// material. -1 has no row: it marks a slice profile of the user's.
struct DatMaterial {
    int id = 0;
    QString name; // English source text, translated in the context "material"
};

// The slice solution of one material: one record per offered layer height,
// in increasing layer height.
struct DatDLPSln {
    int materialId = 0;
    QVector<SlicePrefDLP> prefs;
};

struct DatSupportSln {
    SupportSlnId id = SupportSlnGeneral;
    QString name; // translated in the context "resolution"
    SupportPref pref;
};

struct DatSolution {
    QVector<DatDLPSln> dlpSlns; // one entry per resin; the custom material last
    QVector<DatSupportSln> supportSlns;
};

struct DatMachine {
    DMachineId id = MachineBrisko;
    QString name;  // shown in model lists
    QString color; // "white" or "red", written into the engine configuration
    bool hasLightIntensity = false;
    bool hasUsb = false;
    bool hasWifi = false;
    bool hasEthernet = false;
    int pid = 0; // USB product id
    std::array<float, 3> frameSize{}; // build volume x, y, z in mm
    std::array<float, 2> platformSize{};
    std::vector<graph::PlatHole> platHoles; // platform-centred mm
    std::array<int, 2> smallThumbSize{};  // width, height in pixels
    std::array<int, 2> normalThumbSize{};
    int printerType = 0;
    // What the printer reports as its machine type; compared byte for byte.
    std::string fullName;
    // Connected, connected and pressed, connected and hovered, disconnected.
    QStringList statusIcons;
    DatSolution solution;
};

struct DatLanguage {
    QString code; // locale name such as "fr_FR"
    QString name; // the language's own name for itself
    bool noColon = false; // labels of this language get no ':' appended
};
