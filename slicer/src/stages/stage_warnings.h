#pragma once

#include <iostream>
#include <string>

#include "zrslicer/disk_file.h"
#include "zrslicer/opt_data.h"

namespace zrslicer {

// Warnings go with the progress lines, which the main program logs.
inline void warn(const std::string& text) { std::cout << "warning: " << text << std::endl; }

// "mesh model 2 (/tmp/part.zrm)": the kind, the model's place in its list
// (from 1) and its file.
inline std::string model_label(const char* kind, const opt_model_t& model, std::size_t index) {
  std::string label = std::string(kind) + " model " + std::to_string(index + 1);
  if (const auto* disk = dynamic_cast<const DiskFile*>(model.file.get()))
    label += " (" + disk->path() + ")";
  return label;
}

}  // namespace zrslicer
