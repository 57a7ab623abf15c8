#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zrslicer/load_models.h"
#include "zrslicer/polygon_types.h"
#include "zrslicer/slice_gen_parts.h"

namespace zrslicer {

struct slice_data_t;

// Cuts every mesh model at the height of every model layer into closed
// polygons and hands them to the part builder. Each triangle crossing a
// layer gives one segment oriented by the triangle's winding, so outer
// contours run counter-clockwise and holes clockwise; segments are chained
// through the face adjacency, chains that do not close are linked, and
// whatever stays open is dropped with a warning. Also loads the mesh
// models' label files. Built for its stage, run once with doCraft, dropped.
//
// Layers are independent: they are cut and built on worker threads and
// assembled in layer order, so the result does not depend on the threads.
class Slice {
 public:
  struct point_t {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const point_t& o) const { return x == o.x && y == o.y; }
    bool operator!=(const point_t& o) const { return !(*this == o); }
  };

  // One cut of one triangle in one layer.
  struct segment_t {
    int32_t face = 0;
    point_t start;  // where the cut enters the triangle
    point_t end;    // where it leaves
    // The triangle's neighbours, copied while the triangle is at hand, so
    // the chaining never goes back to the mesh.
    std::array<int32_t, 3> adjacent = {k_noAdjacent, k_noAdjacent, k_noAdjacent};
  };

  // One list per layer of a batch, in triangle order, one segment per
  // triangle at most.
  using segment_list_t = std::vector<segment_t>;

  explicit Slice(loaded_models_t& models);

  void doCraft(slice_data_t& data);
  void initVals(const slicer_config_t& config);
  void processVolumes(slice_data_t& data);
  // Layers [first, end) of one mesh; `weight` is its share of the stage.
  void processVolume(const TriMesh& mesh, const opt_model_t& model, int32_t first, int32_t end,
                     double weight, slice_data_t& data);

  // Layers cut per pass over the triangles for `layers` model layers:
  // bounds the memory of the segment lists.
  static int32_t batchSize(std::size_t layers);
  // Appends the triangle's segments in the layers [first, end) to
  // lists[layer - first]; `layerZ` holds every model layer's z, growing.
  static void instrectFace(const std::vector<Point3i32>& vertices, const std::vector<tri_face_t>& faces,
                           int32_t face, int32_t first, int32_t end, const std::vector<int32_t>& layerZ,
                           std::vector<segment_list_t>& lists);
  // Start on edge lone-a, end on edge lone-b, both at height m.
  static void instrectZ(const Point3i32& lone, const Point3i32& a, const Point3i32& b, int32_t m,
                        segment_t& segment);
  // The layers of [first, end) whose z lies between the lowest and the
  // highest of the three heights, both included: [lo, hi), maybe empty.
  static void getLayerRange(int32_t z1, int32_t z2, int32_t z3, int32_t first, int32_t end,
                            const std::vector<int32_t>& layerZ, int32_t& lo, int32_t& hi);

  // Closed polygons of one layer; answers the number of open cut paths
  // that could not be closed and were dropped.
  std::size_t generatePolygons(const segment_list_t& segments, Polygons& polys) const;
  // One more polygon when the chain gives at least three points.
  bool makePolygon(const segment_list_t& segments, const std::vector<int32_t>& chain,
                   Polygons& polys) const;
  // Closes what it can of the open chains; answers how many paths stay open.
  std::size_t linkOpenPaths(const segment_list_t& segments,
                            const std::vector<std::vector<int32_t>>& chains, Polygons& polys) const;

 private:
  // Per scan task and batch: the task's triangles that reach into the
  // batch's layers, in triangle order.
  struct batch_faces_t {
    const TriMesh* mesh = nullptr;
    int32_t batch = 1;
    std::vector<std::vector<std::vector<int32_t>>> lists;
  };

  void warnBelowPlatform() const;
  void report(double fraction);
  // As `count` times m_progress += step and report(m_progress).
  void reportSteps(std::size_t count, double step);
  void takeLayerHeights(const slice_data_t& data);
  // Reads every triangle's heights once, so each batch visits only the
  // triangles that reach it.
  void sortFacesIntoBatches(const TriMesh& mesh, int32_t batch);

  loaded_models_t& m_models;
  int32_t m_precision = 0;  // µm, the simplification tolerance
  bool m_linkEnabled = false;
  int32_t m_maxGap = 0;  // µm
  float m_maxGapRatio = 0.f;
  std::vector<double> m_weights;  // per mesh, its share of all triangles
  double m_progress = 0.0;
  float m_lastReport = -1.f;
  std::vector<double> m_steps;  // reportSteps' sums
  std::vector<int32_t> m_layerZ;
  batch_faces_t m_batchFaces;
  std::size_t m_droppedPaths = 0;   // of the mesh being cut
  std::size_t m_droppedLayers = 0;  // layers of that mesh with dropped paths
  SliceGenParts m_parts;
};

}  // namespace zrslicer
