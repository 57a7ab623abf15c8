/*
 * Decodes a binary file of character outlines into integer thousandths, strictly in file order:
 * magic, height, then each character's width and nested polygons, with every count checked against
 * the bytes left before memory is sized by it.
 */
#include "zrslicer/name_loader.h"

#include <cstring>
#include <stdexcept>

#include "load/load_stream.h"
#include "load/unit_convert.h"

namespace zrslicer {

namespace {

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// Glyph units × 1000, truncated toward zero to 32 bits, then widened.
int64_t to_milli(float v) {
  int32_t out;
  if (!mm_to_um(v, out)) fail("invalid name file coordinate!");
  return out;
}

}  // namespace

NameData NameLoader::load(const std::shared_ptr<IVirtualFile>& file) {
  LoadStream in(*file, "truncated name file!");
  char magic[8];
  // The eight bytes compared include the literal's terminating zero, so a zero byte must follow
  // the seven visible characters.
  if (in.readSome(magic, sizeof magic) != sizeof magic ||
      std::memcmp(magic, "name1.0", sizeof magic) != 0)
    fail("invalid name file header!");
  in.skip(8);  // reserved
  NameData data;
  data.height = to_milli(in.f32());
  const uint32_t count = in.u32();
  // A character takes at least its width and its polygon count.
  in.require(count, 8);
  data.chars.resize(count);
  for (name_char_t& ch : data.chars) {
    loadChar(in, ch);
    // Adds widths that are already truncated: two of 1.0006 give 1000 + 1000 = 2000, not 2001.
    data.width += ch.width;
  }
  return data;
}

void NameLoader::loadChar(LoadStream& in, name_char_t& ch) {
  ch.width = to_milli(in.f32());
  const uint32_t polyCount = in.u32();
  // A polygon takes at least its four-byte point count; one without points is accepted.
  in.require(polyCount, 4);
  ch.polys.resize(polyCount);
  for (Path& poly : ch.polys) {
    const uint32_t points = in.u32();
    in.require(points, 8);
    poly.resize(points);
    for (IntPoint& p : poly) {
      p.X = to_milli(in.f32());
      p.Y = to_milli(in.f32());
    }
  }
}

}  // namespace zrslicer
