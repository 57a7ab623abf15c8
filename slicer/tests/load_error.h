#pragma once

#include <functional>
#include <stdexcept>
#include <string>

// The message of the runtime error that `body` throws, or "" when it
// returns.
inline std::string error_of(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}
