#pragma once

#include "graph/CollisionInfo.h"

#include <QString>

// The texts of the scene's printability state, as the status bar and the
// printing dialog show it.
class PrintableBtn {
public:
    static QString printableTitleString(graph::PrintableType type);
    // Empty for a printable scene.
    static QString printableTipString(graph::PrintableType type);
};
