#pragma once

#include <memory>

#include "zrslicer/i_virtual_file.h"
#include "zrslicer/slicer_config.h"

namespace zrslicer {

// Reads and writes the INI slicing configuration. The same code runs in the
// engine and in the main program. Construct one before using the name
// tables of config_tables.h.
class ConfigParser {
 public:
  ConfigParser();

  // Every key has a default and every number is clamped into its range, so
  // missing or unreadable values never fail. Throws when the file cannot be
  // opened or is not valid INI.
  void load(const std::shared_ptr<IVirtualFile>& file, slicer_config_t& config);
  // Writes a clamped copy of the record. Throws when the file cannot be
  // written; an earlier file under that name then stays as it was.
  void save(const std::shared_ptr<IVirtualFile>& file, const slicer_config_t& config);
  void set_default(slicer_config_t& config);
  void set_range(slicer_config_t& config);
};

}  // namespace zrslicer
