#pragma once

#include <memory>
#include <ostream>

#include "zrslicer/i_virtual_file.h"
#include "zrslicer/ref_config.h"

namespace zrslicer {

// Reads the JSON print profile, orders and checks its sections, and writes a
// profile back as JSON.
class RefParser {
 public:
  // Throws on an unreadable file, text that is not JSON, a missing member,
  // an unreadable number, an unknown kind, a layer height of 0 or less, or
  // sections that do not follow each other. The record may then be partly
  // filled.
  void load(const std::shared_ptr<IVirtualFile>& file, ref_config_t& ref);
  // Sorts by first layer; every section must begin one layer after the
  // previous one ends.
  void sort_sections(ref_config_t& ref);
  // One indented JSON document.
  void save(std::ostream& out, const ref_config_t& ref);
};

}  // namespace zrslicer
