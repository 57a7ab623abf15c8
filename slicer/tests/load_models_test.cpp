/*
 * Loads four in-memory models of interleaved kinds and checks how they are sorted into meshes and
 * SLC models. The models differ in the values checked, so a swapped pair would show.
 */
#include "zrslicer/load_models.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "load_files.h"

using namespace zrslicer;

// The load stage keeps two lists in command-line order, each beside its
// model entries, index for index.
TEST(LoadModels, MeshesAndSlcModelsKeepTheirOrderAndEntries) {
  const std::vector<corner_t> tri = {{0, 0, 0}, {1, 0, 0}, {0, 1, 2}};
  const struct {
    obj_format_type_t format;
    std::string bytes;
  } models[] = {
      {obj_format_type_t::slc, slc_file(0, 0.1f, {})},
      {obj_format_type_t::stl, stl_binary(box_triangles({0, 0, 0}, {1, 1, 1}))},
      {obj_format_type_t::zrm, zrm_file(tri, {0, 1, 2})},
      {obj_format_type_t::slc, slc_file(0, 0.2f, {{{{0, 0}, {1, 0}, {0, 1}, {0, 0}}}})},
  };
  // The result points into options.models, so that vector must be filled before the load and must
  // not grow while the result is in use.
  opt_data_t options;
  for (const auto& m : models) {
    opt_model_t entry;
    entry.file = memory_file(m.bytes);
    entry.format = m.format;
    options.models.push_back(entry);
  }
  loaded_models_t loaded;
  load_models(options, loaded);

  ASSERT_EQ(loaded.meshes.size(), 2u);
  ASSERT_EQ(loaded.meshModels, (std::vector<const opt_model_t*>{&options.models[1], &options.models[2]}));
  EXPECT_EQ(loaded.meshes[0].faces.size(), 12u);
  EXPECT_EQ(loaded.meshes[1].aabb.maxZ, 2000);
  // The first SLC file has no layers and still takes its place, which keeps the two lists in step.
  ASSERT_EQ(loaded.slcs.size(), 2u);
  ASSERT_EQ(loaded.slcModels, (std::vector<const opt_model_t*>{&options.models[0], &options.models[3]}));
  EXPECT_EQ(loaded.slcs[0].thickness, 0.1f);
  EXPECT_EQ(loaded.slcs[1].layers.size(), 1u);
}
