#pragma once
// Meshes made in code and a small harness that runs the layer table and
// the two slicing stages on them in process.

#include <memory>
#include <string>
#include <vector>

#include "load_files.h"
#include "zrslicer/load_models.h"
#include "zrslicer/slice_data.h"

// Triangles (mm) to an engine mesh (µm, rounded), welded as the loaders weld.
zrslicer::TriMesh mesh_of(const std::vector<triangle_t>& triangles);

// A square column of side `outer` with a square tunnel of side `inner`
// through it along z, both centred on the origin, z in [0, height].
std::vector<triangle_t> tunnel_triangles(float outer, float inner, float height);
// A box whose four side faces are fanned from a vertex at height `centreZ`
// in the middle of each face, so a plane at that height meets vertices.
std::vector<triangle_t> fanned_box_triangles(float size, float height, float centreZ);
// A torus around z standing on z = 0, `around` × `tube` cells of two triangles.
std::vector<triangle_t> torus_triangles(float radius, float tube, int around, int tubeCells);
// The triangle's winding turned round.
triangle_t reversed(const triangle_t& t);

// The layer table, then the slice and sliceSlc stages, on models given in
// code; no files except the label files a test names.
struct SliceHarness {
  SliceHarness();
  void addMesh(std::vector<triangle_t> triangles, zrslicer::obj_type_t type = zrslicer::obj_type_t::general,
               std::shared_ptr<zrslicer::IVirtualFile> name = nullptr);
  void addSlc(zrslicer::SlcData slc, zrslicer::obj_type_t type = zrslicer::obj_type_t::general,
              std::shared_ptr<zrslicer::IVirtualFile> name = nullptr);
  // Runs the stages; answers what they printed.
  std::string run();

  zrslicer::slice_data_t data;  // set data.config before run()

 private:
  zrslicer::opt_data_t m_options;
  std::vector<std::vector<triangle_t>> m_meshes;
  std::vector<zrslicer::SlcData> m_slcs;
};

// The outline rings of volume `volume` in every model layer, part by part.
std::vector<zrslicer::PolygonParts> volume_outlines(const zrslicer::slice_data_t& data, std::size_t volume);
// The lines of `out` that begin with "warning: ".
std::vector<std::string> warning_lines(const std::string& out);
