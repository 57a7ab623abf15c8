#include "zrslicer/slc_loader.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>

#include "load/load_stream.h"
#include "load/unit_convert.h"

namespace zrslicer {

namespace {

constexpr size_t k_maxHeaderLine = 2045;
constexpr uint8_t k_headerEnd = 26;  // control-Z
constexpr uint32_t k_endMarker = 0xFFFFFFFFu;
constexpr float k_inch = 25.4f;

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

bool is_blank(char c) { return c == ' '; }

bool in_um_range(float mm) {
  int32_t um;
  return mm_to_um(mm, um);
}

// Everything later stages turn into micrometres must fit 32 bits, and the
// layer lookup divides by the thickness.
void check_ranges(const SlcData& data) {
  if (!std::isfinite(data.thickness) || !(data.thickness > 0.f))
    fail("invalid slc layer thickness!");
  const float top = data.firstZ + static_cast<float>(data.layers.size()) * data.thickness;
  if (!in_um_range(data.firstZ) || !in_um_range(top)) fail("invalid slc coordinate!");
  for (const SlcData::layer_t& layer : data.layers)
    for (const SlcData::contour_t& contour : layer)
      for (const SlcData::point_t& p : contour)
        if (!in_um_range(p.x) || !in_um_range(p.y)) fail("invalid slc coordinate!");
}

}  // namespace

SlcData SlcLoader::load(const std::shared_ptr<IVirtualFile>& file) {
  bool mm = true;
  SlcData data;
  {
    LoadStream in(*file, "truncated slc file!");
    readHeader(in, mm);
    in.skip(256);  // reserved
    readSampleTable(in, data.firstZ, data.thickness);
    for (;;) {
      SlcData::layer_t layer;
      if (!readLayer(in, layer)) break;
      data.layers.push_back(std::move(layer));
    }
  }
  if (!mm) convertInchToMm(data);
  check_ranges(data);
  return data;
}

void SlcLoader::readHeader(LoadStream& in, bool& mm) {
  std::string line;
  if (in.readLine(line, k_maxHeaderLine) != LoadStream::line_t::ok || in.remaining() == 0 ||
      in.u8() != k_headerEnd)
    fail("invalid slc header termination!");

  // Split at every single space: two spaces in a row give an empty token,
  // and a carriage return before the line feed stays in the last token.
  boost::algorithm::trim_if(line, is_blank);
  std::vector<std::string> tokens;
  boost::algorithm::split(tokens, line, is_blank);
  if (tokens.size() < 2) fail("invalid slc header!");

  for (size_t k = 1; k < tokens.size(); ++k) {
    const std::string& key = tokens[k - 1];
    const std::string& value = tokens[k];
    if (key == "-SLCVER") {
      if (value != "2.0") fail("invalid slc SLCVER!");
    } else if (key == "-UNIT") {
      if (value == "MM") mm = true;
      else if (value == "INCH") mm = false;
      else fail("invalid slc UNIT!");
    } else if (key == "-TYPE") {
      if (value != "PART" && value != "SUPPORT") fail("invalid slc TYPE!");
    }
  }
}

void SlcLoader::readSampleTable(LoadStream& in, float& firstZ, float& thickness) {
  if (in.u8() != 1) fail("unsupported slc Sampling Table Size!");
  firstZ = in.f32();
  thickness = in.f32();
  const float lineWidthCompensation = in.f32();
  in.f32();  // reserved
  if (!(lineWidthCompensation == 0.f)) fail("unsupported slc Line Width Compensation!");
}

bool SlcLoader::readLayer(LoadStream& in, SlcData::layer_t& layer) {
  in.f32();  // the layer's own height; layers follow from the sampling table
  const uint32_t boundaries = in.u32();
  if (boundaries == k_endMarker) return false;
  // A boundary takes at least 16 bytes: its two counts and one vertex.
  in.require(boundaries, 16);
  layer.resize(boundaries);
  std::vector<unsigned char> raw;
  for (SlcData::contour_t& contour : layer) {
    const uint32_t vertices = in.u32();
    const uint32_t gaps = in.u32();
    if (gaps != 0) fail("unsupported slc Number of Gaps!");
    // The slicer drops the repeated first point of every contour.
    if (vertices == 0) fail("invalid slc boundary without vertices!");
    in.require(vertices, 8);
    raw.resize(size_t(vertices) * 8);
    in.read(raw.data(), raw.size());
    contour.resize(vertices);
    for (size_t i = 0; i < vertices; ++i) {
      contour[i].x = LoadStream::leFloat(raw.data() + 8 * i);
      contour[i].y = LoadStream::leFloat(raw.data() + 8 * i + 4);
    }
  }
  return true;
}

void SlcLoader::convertInchToMm(SlcData& data) {
  data.firstZ *= k_inch;
  data.thickness *= k_inch;
  for (SlcData::layer_t& layer : data.layers)
    for (SlcData::contour_t& contour : layer)
      for (SlcData::point_t& p : contour) {
        p.x *= k_inch;
        p.y *= k_inch;
      }
}

}  // namespace zrslicer
