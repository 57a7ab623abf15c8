/*
 * Builds closed triangle meshes in mm and runs the layer table and both slicing stages on them
 * with standard output captured. A test sets data.config and queues its models, then calls run,
 * which sorts the queue into mesh and SLC lists, fills data and returns the printed text. The
 * helpers at the end pick the outlines out of data and the warnings out of that text.
 */
#include "slice_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "engine_run.h"
#include "zrslicer/layer_table.h"
#include "zrslicer/progress_mgr.h"
#include "zrslicer/slice.h"
#include "zrslicer/slice_slc.h"

using namespace zrslicer;

namespace {

// Rounds to the nearest µm instead of truncating: -4.9996 mm gives -5000, not -4999.
int32_t um(float mm) { return static_cast<int32_t>(std::lround(double(mm) * 1000.0)); }

// Splits along the diagonal from a to c. Both triangles take over the order of the corners, so
// these must run counter-clockwise seen from outside.
void quad(std::vector<triangle_t>& out, corner_t a, corner_t b, corner_t c, corner_t d) {
  out.push_back({a, b, c});
  out.push_back({a, c, d});
}

}  // namespace

TriMesh mesh_of(const std::vector<triangle_t>& triangles) {
  std::vector<Point3i32> points;
  for (const triangle_t& t : triangles)
    for (const corner_t& c : t) points.push_back({um(c[0]), um(c[1]), um(c[2])});
  return TriMesh(std::move(points));
}

// Swapping two corners turns the normal round while the first corner stays first.
triangle_t reversed(const triangle_t& t) { return {t[0], t[2], t[1]}; }

std::vector<triangle_t> tunnel_triangles(float outer, float inner, float height) {
  const float o = outer / 2, i = inner / 2, h = height;
  // Corners counter-clockwise seen from above.
  const float ox[4] = {-o, o, o, -o}, oy[4] = {-o, -o, o, o};
  const float ix[4] = {-i, i, i, -i}, iy[4] = {-i, -i, i, i};
  std::vector<triangle_t> out;
  for (int k = 0; k < 4; ++k) {
    // The next corner, wrapping from 3 back to 0 to close the loop.
    const int n = (k + 1) % 4;
    // Outer wall facing out, tunnel wall facing into the tunnel.
    quad(out, {ox[k], oy[k], 0}, {ox[n], oy[n], 0}, {ox[n], oy[n], h}, {ox[k], oy[k], h});
    quad(out, {ix[n], iy[n], 0}, {ix[k], iy[k], 0}, {ix[k], iy[k], h}, {ix[n], iy[n], h});
    // Top facing up, bottom facing down.
    quad(out, {ox[k], oy[k], h}, {ox[n], oy[n], h}, {ix[n], iy[n], h}, {ix[k], iy[k], h});
    quad(out, {ox[n], oy[n], 0}, {ox[k], oy[k], 0}, {ix[k], iy[k], 0}, {ix[n], iy[n], 0});
  }
  return out;
}

std::vector<triangle_t> fanned_box_triangles(float size, float height, float centreZ) {
  const float o = size / 2, h = height;
  const float x[4] = {-o, o, o, -o}, y[4] = {-o, -o, o, o};
  std::vector<triangle_t> out;
  for (int k = 0; k < 4; ++k) {
    const int n = (k + 1) % 4;
    const corner_t bl = {x[k], y[k], 0}, br = {x[n], y[n], 0};
    const corner_t tr = {x[n], y[n], h}, tl = {x[k], y[k], h};
    // The four triangles around this vertex need centreZ strictly between 0 and the height; at
    // either end one of them would have no area.
    const corner_t c = {(x[k] + x[n]) / 2, (y[k] + y[n]) / 2, centreZ};
    out.push_back({bl, br, c});
    out.push_back({br, tr, c});
    out.push_back({tr, tl, c});
    out.push_back({tl, bl, c});
  }
  quad(out, {x[0], y[0], h}, {x[1], y[1], h}, {x[2], y[2], h}, {x[3], y[3], h});
  quad(out, {x[0], y[0], 0}, {x[3], y[3], 0}, {x[2], y[2], 0}, {x[1], y[1], 0});
  return out;
}

std::vector<triangle_t> torus_triangles(float radius, float tube, int around, int tubeCells) {
  auto at = [&](int i, int j) -> corner_t {
    // The indices wrap before the angle is computed, so the last cell reuses exactly the
    // coordinates of the first. An angle of a full turn could round differently and leave a seam
    // open.
    const double u = 2 * M_PI * (i % around) / around;
    const double v = 2 * M_PI * (j % tubeCells) / tubeCells;
    const double r = radius + tube * std::cos(v);
    // Lifting by the tube radius puts the lowest points on z = 0 and the top at twice the radius.
    return {float(r * std::cos(u)), float(r * std::sin(u)), float(tube + tube * std::sin(v))};
  };
  std::vector<triangle_t> out;
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < tubeCells; ++j) quad(out, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
  return out;
}

// With the raft off, data.layers starts at the platform and raftLayers stays out of the results,
// unless a test turns it on.
SliceHarness::SliceHarness() { data.config.raft.enable = false; }

// The options and the triangles go into separate lists. They are paired again by position in run,
// so both must grow together.
void SliceHarness::addMesh(std::vector<triangle_t> triangles, obj_type_t type,
                           std::shared_ptr<IVirtualFile> name) {
  opt_model_t m;
  m.type = type;
  m.format = obj_format_type_t::stl;
  m.name = std::move(name);
  m_options.models.push_back(std::move(m));
  m_meshes.push_back(std::move(triangles));
}

void SliceHarness::addSlc(SlcData slc, obj_type_t type, std::shared_ptr<IVirtualFile> name) {
  opt_model_t m;
  m.type = type;
  m.format = obj_format_type_t::slc;
  m.name = std::move(name);
  m_options.models.push_back(std::move(m));
  m_slcs.push_back(std::move(slc));
}

std::string SliceHarness::run() {
  loaded_models_t models;
  size_t mesh = 0, slc = 0;
  for (const opt_model_t& m : m_options.models) {
    if (m.format == obj_format_type_t::slc) {
      // Points into m_options.models, so that list must not grow while the stages run.
      models.slcModels.push_back(&m);
      models.slcs.push_back(m_slcs[slc++]);
    } else {
      models.meshModels.push_back(&m);
      models.meshes.push_back(mesh_of(m_meshes[mesh++]));
    }
  }
  testing::internal::CaptureStdout();
  try {
    ProgressMgr::init(m_options, data.config);
    // The layer table has to come first, because it creates the layers that the two stages fill
    // with volumes.
    LayerTable(m_options, models.meshes, models.slcs).doCraft(data);
    Slice(models).doCraft(data);
    SliceSlc(models).doCraft(data);
  } catch (...) {
    // GoogleTest allows one capture of standard output at a time, so it must end before the
    // exception leaves, or the next capture would abort the program.
    testing::internal::GetCapturedStdout();
    throw;
  }
  return testing::internal::GetCapturedStdout();
}

// A layer without this volume, or a part without an outline, throws here. A volume without parts
// gives an empty entry, so the result always has one entry per layer.
std::vector<PolygonParts> volume_outlines(const slice_data_t& data, std::size_t volume) {
  std::vector<PolygonParts> out;
  for (const layer_data_t& layer : data.layers) {
    PolygonParts parts;
    for (const part_data_t& part : layer.volumes.at(volume).parts)
      parts.push_back(part.polys.at(part_polygon_type_t::outline));
    out.push_back(std::move(parts));
  }
  return out;
}

// Searching backwards from position 0 can only match at the start of the line, which makes it a
// prefix test.
std::vector<std::string> warning_lines(const std::string& out) {
  std::vector<std::string> lines;
  for (const std::string& line : lines_of(out))
    if (line.rfind("warning: ", 0) == 0) lines.push_back(line);
  return lines;
}
