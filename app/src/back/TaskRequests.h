#pragma once

#include "back/SupportPref.h"
#include "back/ToolCfg.h"

#include "graph/DentalBaseParam.h"
#include "graph/SupportParam.h"

#include <support/SimpleHollowParam.h>

// The scene requests the editing tasks build from the settings' records.

// Automatic supports: pillar supports with the solution's shape and the raft
// its shape asks for (1 projection, 2 rectangle, else none), 0.1 mm analysis
// layers and a combine ratio of 1.5. The raft height goes into both parts
// when there is a raft and is 0 without one; the offset is the solution's
// margin either way.
graph::SupportParam supportRequest(const SupportPref& pref);
// The preparation reads only the generator part; its raft height is 0.2.
graph::SupportParam prepareSupportRequest(const SupportPref& pref);
// Precision first, then the wall.
support::SimpleHollowParam hollowRequest(const CfgExtractShell& cfg);
graph::DentalBaseParam baseRequest(const CfgDentalBase& cfg);
