#include "zrslicer/slice.h"

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>

#include "slice/face_map.h"
#include "slice/slice_label_files.h"
#include "slice/slice_units.h"
#include "stages/stage_warnings.h"
#include "zrslicer/craft_type.h"
#include "zrslicer/disk_file.h"
#include "zrslicer/link_open_poly.h"
#include "zrmesh/Parallel.h"
#include "zrslicer/polygon.h"
#include "zrslicer/progress_mgr.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {

namespace {

using segment_t = Slice::segment_t;
using segment_list_t = Slice::segment_list_t;

// Triangles per scan task: large enough to keep the per-task lists few.
constexpr std::size_t k_chunkFaces = std::size_t(1) << 15;

// Meshes come with their triangles in any order, so their vertices are
// read at random; asking for them a few triangles ahead keeps several
// cache misses in flight.
constexpr std::size_t k_ahead = 8;

void prefetch_face(const TriMesh& mesh, std::size_t t) {
  const tri_face_t& f = mesh.faces[t];
  for (const int32_t v : f.vertex) __builtin_prefetch(&mesh.vertices[size_t(v)]);
}

// The chain's first start, then every end; a point equal to the one
// before it is written once.
Path chain_points(const segment_list_t& segments, const std::vector<int32_t>& chain) {
  Path points;
  points.reserve(chain.size() + 1);
  const Slice::point_t& first = segments[size_t(chain.front())].start;
  points.emplace_back(first.x, first.y);
  for (const int32_t s : chain) {
    const Slice::point_t& p = segments[size_t(s)].end;
    if (points.back().X != p.x || points.back().Y != p.y) points.emplace_back(p.x, p.y);
  }
  return points;
}

bool within31(int64_t v) { return v > -(int64_t(1) << 31) && v < (int64_t(1) << 31); }

// d × t / dz truncated toward zero; the product needs more than 64 bits
// only for coordinates near the ends of the 32-bit range.
int64_t scaled(int64_t d, int64_t t, int64_t dz) {
  if (within31(d) && within31(t)) return d * t / dz;
  return static_cast<int64_t>(static_cast<__int128>(d) * t / dz);
}

// Where the edge p-q crosses the height m, always interpolated from its
// lower end, so both triangles of an edge get exactly the same point.
Slice::point_t crossing(const Point3i32& p, const Point3i32& q, int32_t m) {
  const Point3i32& lo = p.z <= q.z ? p : q;
  const Point3i32& hi = p.z <= q.z ? q : p;
  const int64_t dz = int64_t(hi.z) - lo.z;
  if (dz == 0) return {lo.x, lo.y};
  const int64_t t = int64_t(m) - lo.z;
  return {static_cast<int32_t>(lo.x + scaled(int64_t(hi.x) - lo.x, t, dz)),
          static_cast<int32_t>(lo.y + scaled(int64_t(hi.y) - lo.y, t, dz))};
}

std::string model_label(const opt_model_t& model, std::size_t index) { return model_label("mesh", model, index); }

}  // namespace

Slice::Slice(loaded_models_t& models) : m_models(models) {}

void Slice::initVals(const slicer_config_t& config) {
  m_precision = trunc_um(config.precision);
  m_linkEnabled = config.fixOpenPoly.enable;
  m_maxGap = trunc_um(config.fixOpenPoly.maxGapDist);
  m_maxGapRatio = config.fixOpenPoly.maxGapRatio;
  m_parts.initVals(config);
}

void Slice::doCraft(slice_data_t& data) {
  warnBelowPlatform();
  if (data.layers.empty()) return;
  initVals(data.config);
  processVolumes(data);
}

void Slice::warnBelowPlatform() const {
  for (std::size_t k = 0; k < m_models.meshes.size(); ++k) {
    const AABB3i& box = m_models.meshes[k].aabb;
    if (box.empty() || box.minZ >= 0) continue;
    const std::string label = model_label(*m_models.meshModels[k], k);
    if (box.maxZ < 0) {
      warn(label + " lies below the platform (z = 0) and is left out.");
      continue;
    }
    std::ostringstream depth;
    depth.imbue(std::locale::classic());
    depth << std::fixed << std::setprecision(3) << double(box.minZ) / -1000.0;
    warn(label + " reaches " + depth.str() + " mm below the platform (z = 0); that part is left out.");
  }
}

int32_t Slice::batchSize(std::size_t layers) {
  if (layers < 400) return static_cast<int32_t>(layers / 4 + 1);
  return 100;
}

void Slice::processVolumes(slice_data_t& data) {
  const std::vector<TriMesh>& meshes = m_models.meshes;
  double total = 0;
  for (const TriMesh& mesh : meshes) total += double(mesh.faces.size());
  m_weights.clear();
  for (const TriMesh& mesh : meshes) m_weights.push_back(total > 0 ? double(mesh.faces.size()) / total : 0.0);
  m_progress = 0;

  const std::size_t n = data.layers.size();
  takeLayerHeights(data);
  const int32_t batch = batchSize(n);
  const auto layers = static_cast<int32_t>(n);

  load_label_files(m_models.meshModels, data.names);

  for (std::size_t k = 0; k < meshes.size(); ++k) {
    sortFacesIntoBatches(meshes[k], batch);
    m_droppedPaths = 0;
    m_droppedLayers = 0;
    for (int32_t first = 0; first < layers; first += batch)
      processVolume(meshes[k], *m_models.meshModels[k], first, std::min(first + batch, layers),
                    m_weights[k], data);
    if (m_droppedPaths > 0)
      warn(model_label(*m_models.meshModels[k], k) + ": " + std::to_string(m_droppedPaths) +
           " cut paths in " + std::to_string(m_droppedLayers) +
           " layers could not be closed and were left out.");
  }
  m_batchFaces = batch_faces_t();
}

void Slice::report(double fraction) {
  // A fraction equal to the last one cannot print a line: skipping it
  // changes nothing, and most triangles of a large mesh add less than a
  // float's step.
  const auto f = static_cast<float>(fraction);
  if (f == m_lastReport) return;
  m_lastReport = f;
  const craft_type_t stage = craft_type_t::slice;
  ProgressMgr::update(stage, craft_text(stage), f);
}

void Slice::reportSteps(std::size_t count, double step) {
  // The sums as one addition after the other, so they are the same; but a
  // line is printed at few of them, and the progress asked only there: the
  // first sum at which it would print is searched for, since that grows
  // with the sum. Equal fractions one after the other print nothing, so
  // those report() passes over need no asking either.
  m_steps.resize(count);
  double sum = m_progress;
  for (std::size_t i = 0; i < count; ++i) m_steps[i] = sum += step;
  m_progress = sum;
  const craft_type_t stage = craft_type_t::slice;
  for (std::size_t from = 0; from < count;) {
    std::size_t lo = from, hi = count;
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (ProgressMgr::would_report(stage, static_cast<float>(m_steps[mid])))
        hi = mid;
      else
        lo = mid + 1;
    }
    if (lo == count) break;
    report(m_steps[lo]);
    from = lo + 1;
  }
  if (count > 0) m_lastReport = static_cast<float>(sum);
}

void Slice::takeLayerHeights(const slice_data_t& data) {
  m_layerZ.resize(data.layers.size());
  for (std::size_t l = 0; l < data.layers.size(); ++l) m_layerZ[l] = data.layers[l].z;
}

void Slice::sortFacesIntoBatches(const TriMesh& mesh, int32_t batch) {
  const std::size_t faces = mesh.faces.size();
  const std::size_t chunks = (faces + k_chunkFaces - 1) / k_chunkFaces;
  const std::size_t batches = (m_layerZ.size() + size_t(batch) - 1) / size_t(batch);
  m_batchFaces.mesh = &mesh;
  m_batchFaces.batch = batch;
  m_batchFaces.lists.assign(chunks, std::vector<std::vector<int32_t>>(batches));
  const auto layers = static_cast<int32_t>(m_layerZ.size());
  zrmesh::parallelFor(chunks, [&](std::size_t c) {
    std::vector<std::vector<int32_t>>& lists = m_batchFaces.lists[c];
    const std::size_t last = std::min(faces, (c + 1) * k_chunkFaces);
    for (std::size_t t = c * k_chunkFaces; t < last; ++t) {
      if (t + k_ahead < last) prefetch_face(mesh, t + k_ahead);
      const tri_face_t& f = mesh.faces[t];
      int32_t lo, hi;
      getLayerRange(mesh.vertices[size_t(f.vertex[0])].z, mesh.vertices[size_t(f.vertex[1])].z,
                    mesh.vertices[size_t(f.vertex[2])].z, 0, layers, m_layerZ, lo, hi);
      if (lo >= hi) continue;
      for (int32_t b = lo / batch; b <= (hi - 1) / batch; ++b) lists[size_t(b)].push_back(static_cast<int32_t>(t));
    }
  });
}

void Slice::processVolume(const TriMesh& mesh, const opt_model_t& model, int32_t first, int32_t end,
                          double weight, slice_data_t& data) {
  const double n = double(data.layers.size());
  const auto count = static_cast<std::size_t>(end - first);
  if (m_layerZ.size() != data.layers.size()) takeLayerHeights(data);
  const volume_type_t type = SliceUtils::partType2VolumeType(model.type);
  const bool makeHole = model.type == obj_type_t::makeHole;

  // Every triangle once: each task files its triangles' segments per layer,
  // in triangle order, and the tasks' lists are joined in task order.
  const std::size_t faces = mesh.faces.size();
  const std::size_t chunks = (faces + k_chunkFaces - 1) / k_chunkFaces;
  std::vector<std::vector<segment_list_t>> pieces(chunks);
  // Progress as if the triangles were cut one by one: each finished task
  // reports its triangles in order, so the printed lines never depend on
  // the threads.
  const double perFace = double(count) / n * 0.7 * weight / double(faces);
  // The triangles reaching into the batch, when they were sorted out
  // beforehand; otherwise every triangle is looked at.
  const bool sorted =
      m_batchFaces.mesh == &mesh && first % m_batchFaces.batch == 0 && end - first <= m_batchFaces.batch;
  zrmesh::parallelFor(
      chunks,
      [&](std::size_t c) {
        std::vector<segment_list_t>& lists = pieces[c];
        lists.resize(count);
        const std::size_t last = std::min(faces, (c + 1) * k_chunkFaces);
        if (!sorted) {
          for (std::size_t t = c * k_chunkFaces; t < last; ++t)
            instrectFace(mesh.vertices, mesh.faces, static_cast<int32_t>(t), first, end, m_layerZ, lists);
          return;
        }
        std::vector<int32_t>& mine = m_batchFaces.lists[c][size_t(first / m_batchFaces.batch)];
        for (std::size_t k = 0; k < mine.size(); ++k) {
          if (k + k_ahead < mine.size()) prefetch_face(mesh, size_t(mine[k + k_ahead]));
          instrectFace(mesh.vertices, mesh.faces, mine[k], first, end, m_layerZ, lists);
        }
        std::vector<int32_t>().swap(mine);
      },
      [&](std::size_t c) {
        const std::size_t last = std::min(faces, (c + 1) * k_chunkFaces);
        reportSteps(last - c * k_chunkFaces, perFace);
      });

  std::vector<std::size_t> dropped(count, 0);
  const double perLayer = 0.3 * weight / n;
  zrmesh::parallelFor(
      count,
      [&](std::size_t b) {
        segment_list_t segments;
        std::size_t size = 0;
        for (const auto& lists : pieces) size += lists[b].size();
        segments.reserve(size);
        for (auto& lists : pieces) {
          segments.insert(segments.end(), lists[b].begin(), lists[b].end());
          segment_list_t().swap(lists[b]);
        }
        Polygons polys;
        dropped[b] = generatePolygons(segments, polys);
        segment_list_t().swap(segments);

        layer_data_t& layer = data.layers[size_t(first) + b];
        layer.volumes.emplace_back();
        volume_data_t& volume = layer.volumes.back();
        volume.type = type;
        m_parts.genParts(polys, layer.section, makeHole, volume);
      },
      [&](std::size_t) {
        m_progress += perLayer;
        report(m_progress);
      });

  for (const std::size_t d : dropped) {
    m_droppedPaths += d;
    if (d > 0) ++m_droppedLayers;
  }
}

void Slice::getLayerRange(int32_t z1, int32_t z2, int32_t z3, int32_t first, int32_t end,
                          const std::vector<int32_t>& layerZ, int32_t& lo, int32_t& hi) {
  const int32_t zMin = std::min(z1, std::min(z2, z3));
  const int32_t zMax = std::max(z1, std::max(z2, z3));
  lo = hi = first;
  if (first >= end || zMax < layerZ[size_t(first)] || zMin > layerZ[size_t(end) - 1]) return;
  const auto begin = layerZ.begin() + first;
  const auto stop = layerZ.begin() + end;
  const auto from = std::lower_bound(begin, stop, zMin);
  const auto to = std::upper_bound(from, stop, zMax);
  lo = static_cast<int32_t>(from - layerZ.begin());
  hi = static_cast<int32_t>(to - layerZ.begin());
}

void Slice::instrectZ(const Point3i32& lone, const Point3i32& a, const Point3i32& b, int32_t m,
                      segment_t& segment) {
  segment.start = crossing(lone, a, m);
  segment.end = crossing(lone, b, m);
}

void Slice::instrectFace(const std::vector<Point3i32>& vertices, const std::vector<tri_face_t>& faces,
                         int32_t face, int32_t first, int32_t end, const std::vector<int32_t>& layerZ,
                         std::vector<segment_list_t>& lists) {
  const tri_face_t& f = faces[size_t(face)];
  const Point3i32* v[3] = {&vertices[size_t(f.vertex[0])], &vertices[size_t(f.vertex[1])],
                           &vertices[size_t(f.vertex[2])]};
  int32_t lo, hi;
  getLayerRange(v[0]->z, v[1]->z, v[2]->z, first, end, layerZ, lo, hi);
  for (int32_t l = lo; l < hi; ++l) {
    const int32_t m = layerZ[size_t(l)];
    // A vertex on the plane counts as above it.
    const bool below[3] = {v[0]->z < m, v[1]->z < m, v[2]->z < m};
    const int belowCount = int(below[0]) + int(below[1]) + int(below[2]);
    if (belowCount == 0 || belowCount == 3) continue;
    // The vertex alone on its side, and its neighbours in winding order.
    const bool loneBelow = belowCount == 1;
    int lone = 0;
    while (below[lone] != loneBelow) ++lone;
    const int before = (lone + 2) % 3;
    const int after = (lone + 1) % 3;
    segment_t s;
    s.face = face;
    s.adjacent = {f.adjacent[0], f.adjacent[1], f.adjacent[2]};
    instrectZ(*v[lone], *v[loneBelow ? before : after], *v[loneBelow ? after : before], m, s);
    lists[size_t(l - first)].push_back(s);
  }
}

std::size_t Slice::generatePolygons(const segment_list_t& segments, Polygons& polys) const {
  const std::size_t count = segments.size();
  const FaceMap faceMap(segments);
  std::vector<char> visited(count, 0);
  std::vector<std::vector<int32_t>> open;
  std::vector<int32_t> chain;
  for (std::size_t i = 0; i < count; ++i) {
    if (visited[i]) continue;
    chain.assign(1, static_cast<int32_t>(i));
    visited[i] = 1;
    bool closed = false;
    bool extended = true;
    while (extended && !closed) {
      extended = false;
      const segment_t& s = segments[size_t(chain.back())];
      for (int slot = 0; slot < 3; ++slot) {
        const int32_t neighbour = s.adjacent[size_t(slot)];
        if (neighbour == k_noAdjacent) continue;
        const int32_t g = faceMap.find(neighbour);
        if (g < 0 || segments[size_t(g)].start != s.end) continue;
        if (!visited[size_t(g)]) {
          chain.push_back(g);
          visited[size_t(g)] = 1;
          extended = true;
          break;
        }
        if (g == chain.front() && makePolygon(segments, chain, polys)) {
          closed = true;
          break;
        }
      }
    }
    if (!closed) open.push_back(chain);
  }
  const std::size_t dropped = linkOpenPaths(segments, open, polys);
  Polygon::removeInvalidElem(polys, 3);
  return dropped;
}

bool Slice::makePolygon(const segment_list_t& segments, const std::vector<int32_t>& chain,
                        Polygons& polys) const {
  Path points = chain_points(segments, chain);
  if (points.size() < 3) return false;
  Polygon::optimizePolygon(points, m_precision);
  polys.push_back(std::move(points));
  return true;
}

std::size_t Slice::linkOpenPaths(const segment_list_t& segments,
                                 const std::vector<std::vector<int32_t>>& chains, Polygons& polys) const {
  Polygons paths;
  for (const std::vector<int32_t>& chain : chains) {
    Path path = chain_points(segments, chain);
    // A chain of cuts through one vertex is no path.
    if (path.size() >= 2) paths.push_back(std::move(path));
  }
  if (!m_linkEnabled || paths.empty()) return paths.size();

  // First only ends that coincide exactly, then across the allowed gaps.
  Polygons closed = LinkOpenPoly().link_open_polys(paths, paths, 0.f, 0.f);
  Polygon::optimizePolygons(closed, m_precision);
  for (Path& ring : closed) polys.push_back(std::move(ring));
  if (m_maxGap > 0 && m_maxGapRatio > 0.f && !paths.empty()) {
    closed = LinkOpenPoly().link_open_polys(paths, paths, float(m_maxGap), m_maxGapRatio);
    Polygon::optimizePolygons(closed, m_precision);
    for (Path& ring : closed) polys.push_back(std::move(ring));
  }
  return paths.size();
}

}  // namespace zrslicer
