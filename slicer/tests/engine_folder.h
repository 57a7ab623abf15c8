#pragma once

#include <string>

#include "model_fixtures.h"
#include "thumbnail_bytes.h"
#include "test_dir.h"

// A working folder for one engine run: the configuration as ./default.cfg
// and a few model, label and thumbnail files.
struct EngineFolder {
  explicit EngineFolder(const std::string& config = "") {
    dir.write("default.cfg", config);
    write_cube_stl(dir.file("cube.stl"), 10.f);
    write_cube_stl(dir.file("post.stl"), 2.f);
    write_square_slc(dir.file("col.slc"), 5.f, 20, 0.1f);
    write_name_file(dir.file("label.name"));
    dir.write("small.png", png_thumbnail("small"));
    dir.write("normal.png", png_thumbnail("normal"));
  }
  TestDir dir;
};
