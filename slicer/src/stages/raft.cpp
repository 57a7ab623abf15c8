/*
 * Builds the raft beneath the models, and on request a raised rim along its edge and name texts on
 * top. The base outline is either a rectangle around the first layer or the projection of the
 * models; it gets its holes before the raft layers are made from it. The topmost raft layer then
 * carries the names, and the rim continues the sloping side up into the model layers. The results
 * are appended as extra raft volumes, and the projections are kept in modelOutlines so the names
 * can reuse them.
 */
#include "zrslicer/raft.h"

#include <algorithm>
#include <cmath>

#include "zrslicer/craft_type.h"
#include "zrslicer/polygon.h"
#include "zrslicer/progress_mgr.h"
#include "zrslicer/raft_holes.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {

namespace {

// Clearance (µm) the name text and the rim keep from models and supports.
constexpr int64_t kModelClearance = 250;
// Projected rings below 1 mm² are dropped from the raft outline.
constexpr int32_t kTinyOutline = 1000000;
// The single-precision π, widened where the angle is taken in double.
constexpr double kPi = double(3.1415927f);

const Polygons& outline_of(const part_data_t& part) { return part.polys.at(part_polygon_type_t::outline); }

void append_raft_volume(layer_data_t& layer, Polygons outline) {
  part_data_t part;
  part.polys[part_polygon_type_t::outline] = std::move(outline);
  volume_data_t volume;
  volume.type = volume_type_t::raft;
  volume.parts.push_back(std::move(part));
  layer.volumes.push_back(std::move(volume));
}

// Tells whether a model needs the costly projection over its layers: for a raft that follows the
// models, or for placing a name on a square one. The count only serves the progress display.
bool wants_projection(const opt_model_t& m, bool square, bool nameEnable) {
  if (m.type == obj_type_t::makeHole) return false;
  return (nameEnable && m.name) || !square;
}

}  // namespace

Raft::Raft(const opt_data_t& options) : opt(options) {}

void Raft::report(float fraction) const {
  ProgressMgr::update(craft_type_t::raft, craft_text(craft_type_t::raft), fraction);
}

void Raft::init_vals(const slice_data_t& data) {
  const slicer_config_t& c = data.config;
  layerHeight = int32_t(c.layerHeight * 1000.f);
  precision = int32_t(c.precision * 1000.f);
  margin = int32_t(c.raft.margin * 1000.f);
  squareOutline = c.raft.squareOutline;
  // At least one layer, since a step of zero would keep the projection loop from ending. A
  // precision of 0.25 mm at 0.1 mm layers gives 2.
  outlineStep = int32_t(std::max(1.f, std::floor(c.raft.outlineZPrecision / c.layerHeight)));
  bevelEdge = c.raft.bevelEdge;
  nameEnable = c.raftName.enable;
  edgeAngle = c.raft.edgeAngle;
  const int32_t raftCount = int32_t(data.raftLayers.size());
  // The rim height is measured from the platform, so the raft layers are deducted: 2 mm at 0.25 mm
  // layers is 8 layers, and with 3 raft layers 5 remain.
  edgeLayerCount = std::max(0, int32_t(std::ceil(c.raft.edgeHeight / c.layerHeight)) - raftCount);
  const float angle = float(edgeAngle) * 3.1415927f / 180.f;
  // Horizontal width of a leaning wall whose thickness is measured at right angles to its slope: 1
  // mm at 30 degrees becomes about 2000 µm.
  edgeWidth = int32_t(c.raft.edgeThickness / std::sin(angle) * 1000.f);
  nameLayerCount = std::max(0, int32_t(std::ceil(c.raftName.thickness / c.layerHeight)));
  poly2img = c.poly2img;
  name.init_vals(c);
  init_time_ratio(c);
  modelOutlines.clear();
}

void Raft::init_time_ratio(const slicer_config_t& config) {
  const bool square = config.raft.squareOutline;
  const bool nameOn = config.raftName.enable;
  outlineJobs = int32_t(std::count_if(opt.models.begin(), opt.models.end(), [&](const opt_model_t& m) {
    return wants_projection(m, square, nameOn);
  }));
  outlinesDone = 0;

  const bool anyName = std::any_of(opt.models.begin(), opt.models.end(), [](const opt_model_t& m) { return bool(m.name); });
  // Rough weights of the steps, turned into shares that add up to one. Steps that do not run weigh
  // zero; a square raft with names and no rim has 1 + 1 + 50 = 52, so the names take 50/52 of the
  // progress.
  const float outline = square ? 1.f : 40.f;
  const float raft = square ? 1.f : 10.f;
  const float nameW = nameOn && anyName ? (square ? 50.f : 10.f) : 0.f;
  const float edge = config.raft.bevelEdge ? 15.f : 0.f;
  const float sum = outline + raft + nameW + edge;
  outlineShare = outline / sum;
  raftShare = raft / sum;
  nameShare = nameW / sum;
  edgeShare = edge / sum;
}

void Raft::doCraft(slice_data_t& data) {
  if (!data.config.raft.enable || data.layers.empty()) return;
  init_vals(data);

  Polygons outline = squareOutline ? gen_raft_bound(data) : gen_raft_outline(data);
  if (outline.empty()) return;
  RaftHoles::make_holes(outline, data.layers.front(), opt.platHoles);

  Polygons outer, inner;
  // Outer and inner rings are separated because only the outer ones are moved by the slope.
  if (bevelEdge) Polygon::splitOuterInner(outline, outer, inner);
  const Polygons top = make_raft(data, outline, outer, inner);
  make_raft_name(data, top);
  if (bevelEdge) make_raft_edge(data, outer);
}

// Uses the first layer alone, so overhangs higher up do not widen the rectangle. Make-hole volumes
// are ignored, and without any outline the result is empty, which ends the raft stage.
Polygons Raft::gen_raft_bound(const slice_data_t& data) {
  AABB2i box;
  for (const volume_data_t& volume : data.layers.front().volumes) {
    if (volume.type == volume_type_t::makeHole) continue;
    for (const part_data_t& part : volume.parts) box.merge(Polygon::aabb(outline_of(part)));
  }
  if (box.empty()) return {};

  Polygons outline{Path{{box.minX, box.minY}, {box.maxX, box.minY}, {box.maxX, box.maxY}, {box.minX, box.maxY}}};
  if (margin != 0) outline = Polygon::offset(outline, double(margin));
  SliceUtils::cut_outPlatform_poly(outline, poly2img);
  return outline;
}

Polygons Raft::gen_raft_outline(const slice_data_t& data) {
  const std::vector<volume_data_t>& volumes = data.layers.front().volumes;
  // Indexed like the volumes of the first layer; make-hole entries simply stay empty.
  modelOutlines.resize(volumes.size());
  Polygons outline;
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    if (volumes[i].type == volume_type_t::makeHole) continue;
    modelOutlines[i] = gen_volume_outline(data, int(i), 0.f, outlineShare);
    outline = Polygon::union_(outline, modelOutlines[i]);
    Polygon::optimizePolygons(outline, precision);
  }
  if (margin != 0) {
    outline = Polygon::offset(outline, double(margin), join_type_t::round);
    Polygon::optimizePolygons(outline, precision);
  }
  // Comes after the margin, so small contacts survive if they grew enough: a tip of 0.5 by 0.5 mm
  // has 0.25 mm², but about 17 mm² with a 2 mm margin.
  Polygon::removeTinyPolygon(outline, kTinyOutline);
  // Clipping to the platform comes last, because the margin can push the outline past its edge.
  SliceUtils::cut_outPlatform_poly(outline, poly2img);
  return outline;
}

Polygons Raft::gen_volume_outline(const slice_data_t& data, int model, float progressStart, float progressShare) {
  const std::size_t count = data.layers.size();
  const float jobs = float(std::max(1, outlineJobs));
  Polygons projection;
  // Samples each outlineStep-th layer starting from the lowest: 10 layers with a step of 4 use
  // layers 0, 4 and 8.
  for (std::size_t l = 0; l < count; l += std::size_t(outlineStep)) {
    Polygons gathered;
    for (const part_data_t& part : data.layers[l].volumes.at(std::size_t(model)).parts) {
      const Polygons& o = outline_of(part);
      gathered.insert(gathered.end(), o.begin(), o.end());
    }
    projection = Polygon::union_(projection, gathered);
    Polygon::optimizePolygons(projection, precision);
    report((float(l + 1) / float(count) + float(outlinesDone)) / jobs * progressShare + progressStart);
  }
  // Counted only when the projection is finished, so the next one continues the progress where
  // this one stopped.
  ++outlinesDone;
  return projection;
}

Polygons Raft::make_raft(slice_data_t& data, const Polygons& outline, const Polygons& outer, const Polygons& inner) {
  // Sideways growth per layer that gives the side its angle: 100 µm layers at 60 degrees grow by
  // 57 µm, the fraction being dropped.
  const int64_t step = int64_t(double(layerHeight) / std::tan(double(edgeAngle) / 180.0 * kPi));
  const std::size_t count = data.raftLayers.size();
  Polygons top;
  for (std::size_t a = 0; a < count; ++a) {
    Polygons polys;
    if (bevelEdge) {
      // The side leans outwards layer by layer; the holes keep their size.
      polys = Polygon::offset(outer, double(int64_t(a) * step));
      if (!inner.empty()) polys = Polygon::difference(polys, inner);
      SliceUtils::cut_outPlatform_poly(polys, poly2img);
    } else {
      polys = outline;
    }
    // Copied before the move below takes the polygons away; after the loop it holds the highest
    // raft layer, or nothing if there are none.
    top = polys;
    append_raft_volume(data.raftLayers[a], std::move(polys));
    report(float(a + 1) * raftShare / float(count) + outlineShare);
  }
  return top;
}

void Raft::make_raft_edge(slice_data_t& data, const Polygons& outer) {
  const int32_t raftCount = int32_t(data.raftLayers.size());
  const int32_t count = std::min(int32_t(data.layers.size()), edgeLayerCount);
  for (int32_t i = 0; i < count; ++i) {
    // Numbering goes on from the raft, so the rim continues the same slope: above 5 raft layers,
    // the first model layer uses 5.
    Polygons band = gen_edge_outline(outer, i + raftCount);
    SliceUtils::cut_outPlatform_poly(band, poly2img);
    band = SliceUtils::diff_layer(band, data.layers[std::size_t(i)], kModelClearance);
    // Once a layer leaves no room for the rim, the layers above get none either, since it would
    // have nothing to stand on.
    if (band.empty()) break;
    append_raft_volume(data.layers[std::size_t(i)], std::move(band));
    report(float(i + 1) * edgeShare / float(count) + outlineShare + raftShare + nameShare);
  }
}

Polygons Raft::gen_edge_outline(const Polygons& outer, int k) const {
  const int64_t s = int64_t(float(layerHeight) / std::tan(float(edgeAngle) * 3.1415927f / 180.f));
  const Polygons grown = Polygon::offset(outer, double(int64_t(k) * s));
  // Shrinking the grown outline leaves the inner boundary of the rim. Where the raft is narrower
  // than twice the width nothing remains inside, and the band covers it fully.
  const Polygons inside = Polygon::offset(grown, -double(edgeWidth), join_type_t::round);
  Polygons band = Polygon::difference(grown, inside);
  Polygon::optimizePolygons(band, precision);
  return band;
}

Polygons Raft::gen_name_outline(const slice_data_t& data, const Polygons& top) {
  // Names and volumes share their index. With a raft that follows the models, the projections from
  // the outline step are still here and are used again.
  modelOutlines.resize(data.names.size());
  Polygons text;
  for (std::size_t i = 0; i < data.names.size(); ++i) {
    if (data.names[i].isEmpty()) continue;
    // The square outline needs no projections, so they are made only here.
    if (squareOutline)
      modelOutlines[i] = gen_volume_outline(data, int(i), outlineShare + raftShare, 0.8f * nameShare);
    const Polygons letters = name.gen_name_polys(modelOutlines[i], top, data.names[i]);
    text.insert(text.end(), letters.begin(), letters.end());
  }
  return text;
}

void Raft::make_raft_name(slice_data_t& data, const Polygons& top) {
  if (!nameEnable) return;
  const Polygons text = gen_name_outline(data, top);
  if (text.empty()) return;

  // Splitting keeps the separate pieces of the lettering apart, so each is trimmed on its own from
  // layer to layer.
  PolygonParts parts = Polygon::split(text);
  const int32_t count = std::min(int32_t(data.layers.size()), nameLayerCount);
  for (int32_t i = 0; i < count; ++i) {
    layer_data_t& layer = data.layers[std::size_t(i)];
    // What a model takes away in one layer stays away in the layers above.
    Polygons rings;
    for (Polygons& part : parts) {
      part = SliceUtils::diff_layer(part, layer, kModelClearance);
      rings.insert(rings.end(), part.begin(), part.end());
    }
    // A layer in which the models displace all the lettering receives no empty volume.
    if (!rings.empty()) append_raft_volume(layer, std::move(rings));
    report(float(i + 1) * nameShare * 0.2f / float(count) + outlineShare + raftShare + 0.8f * nameShare);
  }
}

}  // namespace zrslicer
