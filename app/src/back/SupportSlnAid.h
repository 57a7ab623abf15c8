#pragma once

#include "back/PrinterCfg.h"
#include "back/SupportPref.h"

// The support solution in force for the current printer model (the UI
// state's): in expert mode the chosen built-in solution or user support
// profile, in normal mode one built from the support panel's raft, density,
// intensity and lift height. GUI thread only; tasks take the result by value.
class SupportSlnAid {
public:
    // Off at every start; the support panel's expert switch sets it.
    static bool expertMode;
    static void setExpertMode(bool on);

    // The model's support choices in the settings; a zero record with an
    // empty name is made for a model without one.
    static CfgSupportSln& currentSupportSlnCfg();
    static void syncCurrentSupportSlnCfg();

    // The chosen solution, to be edited in place: the user profile slnName
    // (id -1) or the stored built-in solution slnId. When the named user
    // profile no longer exists, the model's first built-in solution serves
    // and the choice is changed to it (in memory; the next support settings
    // write keeps it), so this never throws.
    static SupportPref& currentSupportExpertSln();
    static SupportPref currentSupportNormalSln();
    // The expert solution with the raft shape and lift height of the
    // support choices, or the normal one.
    static SupportPref currentSupportSln();
};
