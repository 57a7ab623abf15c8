#pragma once

#include <vector>

#include "zrslicer/opt_data.h"
#include "zrslicer/slc_data.h"
#include "zrslicer/tri_mesh.h"

namespace zrslicer {

// The models of a run as the load stage leaves them for the slicing stages:
// mesh models (STL and zrm) and SLC models, each list in command-line order.
// The loaded meshes and SLC layers sit beside their entries, index for
// index; all of it is released once the slicing stages are done.
struct loaded_models_t {
  std::vector<const opt_model_t*> meshModels;
  std::vector<const opt_model_t*> slcModels;
  std::vector<TriMesh> meshes;
  std::vector<SlcData> slcs;
};

// The load stage: reads every model file by its format (zrm and STL files
// as meshes, SLC files as layers). A file that cannot be read ends the run
// with the reader's error.
void load_models(const opt_data_t& options, loaded_models_t& models);

}  // namespace zrslicer
