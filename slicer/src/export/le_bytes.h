#pragma once
// Little-endian fields of the binary slice files, put into byte blocks.

#include <cstdint>
#include <cstring>

namespace zrslicer {
namespace le {

inline void put_u16(uint8_t* at, uint16_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
}

inline void put_u32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

inline void put_u64(uint8_t* at, uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = uint8_t(v >> (8 * i));
}

inline void put_i32(uint8_t* at, int32_t v) { put_u32(at, static_cast<uint32_t>(v)); }

inline void put_f32(uint8_t* at, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  put_u32(at, bits);
}

}  // namespace le
}  // namespace zrslicer
