/*
 * Fills the general data block with little-endian fields at fixed byte positions and works out the
 * print volume from the slices. init_vals must come first, since get_general_data reads the layer
 * height, image and exposure settings it stores. The volume is gathered in two steps: layer areas
 * in parallel, then a serial sum over thicknesses.
 */
#include "zrslicer/export_wts_param.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "export/le_bytes.h"
#include "zrslicer/export_base.h"
#include "zrslicer/polygon.h"
#include "zrslicer/slice_data.h"
#include "zrmesh/Parallel.h"

namespace zrslicer {

namespace {

// Seconds to hundredths, halves away from zero, kept to 16 bits.
uint16_t hundredths(float seconds) {
  // 2.5 s becomes 250; values up to 655.35 s fit the field.
  return static_cast<uint16_t>(std::lround(seconds * 100.f) & 0xffff);
}

}  // namespace

ExportWtsParam::ExportWtsParam(const opt_data_t& options) : m_options(options) {
  m_dlpBaseParam.color.clear();
}

void ExportWtsParam::init_vals(const slicer_config_t& config) {
  m_layerHeight = config.layerHeight;
  m_poly2img = config.poly2img;
  m_dlpBaseParam = config.dlpBaseParam;
}

void ExportWtsParam::get_general_data(const slice_data_t& data, int layerCount, GeneralData& out) const {
  // Must come before every put: bytes that no field covers stay 0xff, such as byte 307 between the
  // name (52 to 306) and the volume at 308.
  out.fill(0xff);
  uint8_t* b = out.data();
  const bool flip = m_poly2img.flipXy;
  // With flipXy, a 3840 by 2400 image is stored as 2400 by 3840. The physical sizes below are not
  // swapped.
  le::put_u32(b + 0, uint32_t(flip ? m_poly2img.pixelY : m_poly2img.pixelX));
  le::put_u32(b + 4, uint32_t(flip ? m_poly2img.pixelX : m_poly2img.pixelY));
  float minPt[3], maxPt[3];
  SliceUtils::get_print_range(data, minPt, maxPt);
  for (int k = 0; k < 3; ++k) {
    // The minimum takes bytes 8 to 19 and the maximum bytes 20 to 31, x, y, z in turn.
    le::put_f32(b + 8 + 4 * k, minPt[k]);
    le::put_f32(b + 20 + 4 * k, maxPt[k]);
  }
  le::put_f32(b + 32, m_poly2img.sizeX);
  le::put_f32(b + 36, m_poly2img.sizeY);
  le::put_f32(b + 40, m_poly2img.sizeZ);
  le::put_f32(b + 44, 1.f);
  le::put_f32(b + 48, 1.f);
  // As strncpy to 255 bytes: zero padded, or cut without a terminator.
  const std::string& name = m_options.materialName;
  std::memset(b + 52, 0, 255);
  std::memcpy(b + 52, name.data(), std::min<std::size_t>(name.size(), 255));
  le::put_f32(b + 308, get_print_volume(data));
  le::put_u32(b + 312, 0);
  le::put_f32(b + 336, m_layerHeight);
  get_dlp_base_general_param(out);
  le::put_i32(b + 356, layerCount);
  le::put_u16(b + 416, 0);
}

// Expects a block that get_general_data has already filled; a later fill would wipe these fields.
void ExportWtsParam::get_dlp_base_general_param(GeneralData& out) const {
  uint8_t* b = out.data();
  le::put_u16(b + 344, hundredths(m_dlpBaseParam.attachTime));
  le::put_i32(b + 348, m_dlpBaseParam.attachLayerCnt);
  le::put_i32(b + 352, m_dlpBaseParam.gradualTimeLayerCnt);
  le::put_u16(b + 404, hundredths(m_dlpBaseParam.baseTime));
}

float ExportWtsParam::get_print_volume(const slice_data_t& data) const {
  const std::size_t raft = data.raftLayers.size();
  const std::size_t count = raft + data.layers.size();
  auto layer = [&](std::size_t i) -> const layer_data_t& {
    // Raft layers come first: with 3 of them, index 4 is data.layers[1].
    return i < raft ? data.raftLayers[i] : data.layers[i - raft];
  };
  // The layers' areas on every thread; their sum in layer order below.
  std::vector<double> areas(count, 0.0);
  // Each index writes only its own slot in areas, so no lock is needed. Float sums depend on their
  // order, so summing afterwards gives the same volume however the ranges are split.
  zrmesh::parallelRanges(count, 8, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      double area = 0.0;
      for (const volume_data_t& volume : layer(i).volumes) {
        // Volumes of this type add no material of their own.
        if (volume.type == volume_type_t::makeHole) continue;
        for (const part_data_t& part : volume.parts) {
          const auto it = part.polys.find(part_polygon_type_t::outline);
          if (it != part.polys.end()) area += Polygon::area(it->second);
        }
      }
      areas[i] = area;
    }
  });
  float sum = 0.f;
  // µm³ to mm³, each layer added to a float sum; the sum to cm³ below.
  for (std::size_t i = 0; i < count; ++i)
    sum = float(double(sum) + areas[i] * double(layer(i).thickness) * double(1e-9f));
  // A 10 mm square is 1e8 µm²; at 50 µm thick it adds 5 mm³, which is 0.005 here.
  return sum * 0.001f;
}

uint16_t ExportWtsParam::get_wts_layer_print_mode(const slice_data_t&, int) const { return 0; }

// False makes write_special_layer_data write nothing and return 0, so the layer's special offset
// in the table is 0 too.
bool ExportWtsParam::get_special_layer_data(const slice_data_t&, int, SpecialLayerBaseData&) const {
  return false;
}

}  // namespace zrslicer
