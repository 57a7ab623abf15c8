/*
 * Hollows model volumes by cutting cells out of their layers while keeping a solid shell, top and
 * bottom. For each volume, the outlines are first shrunk to inner shells in all layers; the
 * hollowing pass then asks m_hollow for the cells of each part and subtracts them from the
 * outline. The shells of all layers must exist before that pass starts, since it is given the
 * whole slice and not just one layer.
 */
#include "zrslicer/infill.h"

#include <algorithm>
#include <vector>

#include "zrslicer/model_volume.h"
#include "zrmesh/Parallel.h"
#include "zrslicer/polygon.h"
#include "zrslicer/progress_mgr.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {

namespace {

// Cells and shells smaller than this (µm²) are not worth a hollow.
constexpr int64_t kMaxMinArea = 100000;

const char* stageText() { return craft_text(craft_type_t::infill); }

void report(float fraction) { ProgressMgr::update(craft_type_t::infill, stageText(), fraction); }

}  // namespace

void Infill::init_vals(const slicer_config_t& config) {
  const config_infill_t& infill = config.infill;
  m_shellThickness = static_cast<int32_t>(infill.shellThickness * 1000.f);
  const int32_t tolerance = static_cast<int32_t>(config.precision * 1000.f);
  const int32_t wallWidth = static_cast<int32_t>(infill.infillThickness * 1000.f);
  // The square of the wall width is formed in 64 bits so that it cannot overflow before it is
  // capped. A wall of 0.2 mm gives 40000 µm², one of 0.5 mm would give 250000 and is held at
  // 100000.
  const int32_t minArea = static_cast<int32_t>(std::min(int64_t(wallWidth) * wallWidth, kMaxMinArea));
  // Height step in whole layers, at least one: a precision of 0.2 mm at 0.05 mm layers gives 4.
  const int32_t zStep = static_cast<int32_t>(std::max(1.f, infill.zPrecision / config.layerHeight));
  m_hollow.init_vals(infill.hollowTouchPlat, infill.topSolidCnt, infill.bottomSolidCnt, wallWidth, infill.density,
                     zStep, tolerance, minArea);
}

void Infill::gen_innner_shell(slice_data_t& data, std::size_t volume, float start, float end) {
  const std::size_t count = data.layers.size();
  // Each layer touches only its own parts.
  zrmesh::parallelFor(
      count,
      [&](std::size_t i) {
        for (part_data_t& part : data.layers[i].volumes.at(volume).parts) {
          const Polygons& outline = part.polys[part_polygon_type_t::outline];
          Polygons shell = Polygon::offset(outline, -double(m_shellThickness), join_type_t::round);
          // A part too small to hollow gets no inner shell entry at all, so readers must cope with
          // the missing key.
          if (Polygon::area(shell) < double(m_hollow.min_area())) continue;
          Polygon::optimizePolygons(shell, m_hollow.tolerance());
          part.polys.emplace(part_polygon_type_t::innerShell, std::move(shell));
        }
      },
      [&](std::size_t i) { report(start + float(i + 1) * (end - start) / float(count)); });
}

void Infill::doCraft(slice_data_t& data) {
  const config_infill_t& infill = data.config.infill;
  // Above this density the model is practically solid and its outlines are kept as they are.
  if (!infill.enable || infill.density > 0.995f || data.layers.empty()) return;
  init_vals(data.config);

  std::vector<std::size_t> volumes;
  const std::vector<volume_data_t>& first = data.layers.front().volumes;
  for (std::size_t v = 0; v < first.size(); ++v)
    if (is_model_volume(first[v].type)) volumes.push_back(v);
  const float u = float(volumes.size());

  const int64_t count = int64_t(data.layers.size());
  const int64_t begin = m_hollow.hollow_touch_plat() ? 0 : m_hollow.bottom_solid_cnt();
  // Signed on purpose of the test below: 10 layers with 12 solid top layers give -2, which an
  // unsigned type would turn into a huge range. With 100 layers, 5 at the bottom and 4 at the top,
  // layers 5 to 95 are hollowed.
  const int64_t end = count - m_hollow.top_solid_cnt();
  for (std::size_t b = 0; b < volumes.size(); ++b) {
    const std::size_t v = volumes[b];
    const float base = float(b) / u;
    gen_innner_shell(data, v, base, base + 0.3f / u);
    // One centre per volume, so the cells stack into prisms.
    const IntPoint centre = SliceUtils::get_volume_center(data, v, part_polygon_type_t::innerShell);
    // Tested after the shells are made, so a volume with no layers between its solid ends still
    // has them.
    if (end <= begin) continue;

    const slice_data_t& state = data;
    // Layers read only the inner shells of others and write only their own
    // outlines, which all exist by now.
    zrmesh::parallelFor(
        std::size_t(end - begin),
        [&](std::size_t k) {
          const std::size_t j = std::size_t(begin) + k;
          std::vector<part_data_t>& parts = data.layers[j].volumes[v].parts;
          for (std::size_t p = 0; p < parts.size(); ++p) {
            const Polygons cut = m_hollow.gen_heax_hollow(state, centre, v, j, p);
            if (cut.empty()) continue;
            Polygons& outline = parts[p].polys.at(part_polygon_type_t::outline);
            outline = Polygon::difference(outline, cut);
          }
        },
        [&](std::size_t k) {
          report(base + (0.3f + 0.7f * float(k) / float(end - begin)) / u);
        });
  }
}

}  // namespace zrslicer
