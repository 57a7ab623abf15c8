/*
 * Checks that a slicing run replaces an existing output file only when it succeeds. Both runs
 * start with output already written through the open SVG file: the first fails on a missing
 * configuration, the second completes. The test then compares the file under its final name and
 * the folder listing.
 */
#include "zrslicer/zr_slicer.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "engine_folder.h"
#include "zrslicer/disk_file.h"

using namespace zrslicer;

namespace {

// Options as the parser leaves them, with the SVG output already holding
// what a writer put there.
opt_data_t options_with_written_svg(const TestDir& dir, const std::string& config) {
  opt_data_t o;
  o.config = std::make_shared<DiskFile>(dir.file(config));
  o.models.emplace_back();
  o.models[0].file = std::make_shared<DiskFile>(dir.file("cube.stl"));
  o.svg = std::make_shared<DiskFile>(dir.file("out.svg"));
  o.svg->open(IVirtualFile::mode_write);
  // Nine is the length of the text without its terminating zero.
  o.svg->write("new slice", 9);
  return o;
}

}  // namespace

TEST(ZRSlicer, OutputTakesItsNameOnlyWhenTheRunSucceeds) {
  EngineFolder folder;
  const std::string out = folder.dir.write("out.svg", "earlier slice");
  {
    // The options, and with them the open output file, are released at the end of this block,
    // before the content is checked.
    opt_data_t o = options_with_written_svg(folder.dir, "missing.cfg");
    // Each capture must be ended before the next begins, as gtest allows one stdout capture at a
    // time.
    testing::internal::CaptureStdout();
    EXPECT_THROW(ZRSlicer::do_slice(o, nullptr, nullptr), std::runtime_error);
    testing::internal::GetCapturedStdout();
  }
  EXPECT_EQ(read_file(out), "earlier slice");
  const std::string before = folder.dir.listing();

  {
    opt_data_t o = options_with_written_svg(folder.dir, "default.cfg");
    testing::internal::CaptureStdout();
    ZRSlicer::do_slice(o, nullptr, nullptr);
    const std::string progress = testing::internal::GetCapturedStdout();
    EXPECT_NE(progress.find("export finished!"), std::string::npos);
  }
  // What the export put there, not the earlier slice.
  EXPECT_NE(read_file(out), "earlier slice");
  EXPECT_EQ(folder.dir.listing(), before);
}
