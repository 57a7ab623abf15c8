#pragma once

#include <string>

namespace engine {

// Thrown inside a slice run and turned into its result code at the top.
struct Exception {
    int code = -1;
    std::string message;
};

} // namespace engine
