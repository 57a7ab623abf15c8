#pragma once

#include <vector>

#include "zrslicer/name_data.h"
#include "zrslicer/opt_data.h"

namespace zrslicer {

// Grows `names` by one entry per model and loads the label file of every
// model that has one into its entry; the others stay empty.
void load_label_files(const std::vector<const opt_model_t*>& models, std::vector<NameData>& names);

}  // namespace zrslicer
