/*
 * Loads label files behind the entries already in `names`: with 3 there, model 0 gets entry 3;
 * null model names are skipped.
 */
#include "slice/slice_label_files.h"

#include "zrslicer/name_loader.h"

namespace zrslicer {

void load_label_files(const std::vector<const opt_model_t*>& models, std::vector<NameData>& names) {
  const std::size_t first = names.size();
  names.resize(first + models.size());
  for (std::size_t i = 0; i < models.size(); ++i)
    if (models[i]->name) names[first + i] = NameLoader::load(models[i]->name);
}

}  // namespace zrslicer
