#pragma once

#include <string>

#include "zrslicer/slicer_config.h"

// The configuration file as the writer makes it from the defaults.
extern const char* const k_defaultConfigText;

// Field by field, so a key the reader or writer forgets shows up.
bool config_equal(const zrslicer::slicer_config_t& a, const zrslicer::slicer_config_t& b);
