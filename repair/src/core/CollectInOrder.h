#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace zrrepair {

// The indices i of [0, count) for which pick(i) holds, in ascending order;
// pick runs once per index, on any thread.
std::vector<int32_t> collectInOrder(size_t count, const std::function<bool(size_t)>& pick);

} // namespace zrrepair
