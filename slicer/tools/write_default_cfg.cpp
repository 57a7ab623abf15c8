// Writes the engine's default slicing configuration, "default-dlp.cfg",
// from the configuration reader's own defaults, so the file shipped beside
// the engine and the reader can never disagree.
#include <exception>
#include <iostream>
#include <memory>

#include "zrslicer/config_parser.h"
#include "zrslicer/disk_file.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <output path>\n";
    return 2;
  }
  try {
    zrslicer::ConfigParser parser;
    zrslicer::slicer_config_t config;
    parser.set_default(config);
    auto file = std::make_shared<zrslicer::DiskFile>(argv[1]);
    parser.save(file, config);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
