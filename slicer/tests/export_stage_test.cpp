#include "zrslicer/export.h"
#include "thumbnail_bytes.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine_folder.h"
#include "layer_fixture.h"
#include "polygon_test_shapes.h"
#include "svg_fixture.h"
#include "zrslicer/disk_file.h"
#include "zrslicer/slice_data.h"
#include "zrslicer/zr_slicer.h"

namespace zrslicer {
namespace {

// A disk file whose writes stop after `limit` bytes, as on a full disk.
class FullDiskFile : public VirtualFile {
 public:
  FullDiskFile(const std::string& path, int64_t limit) : m_file(path), m_limit(limit) {}
  void open(open_mode_t mode) override { m_file.open(mode); }
  void close() override { m_file.close(); }
  void flush() override { m_file.flush(); }
  int64_t read(void* buffer, uint32_t size) override { return m_file.read(buffer, size); }
  int64_t write(const void* data, uint32_t size) override {
    const int64_t n = std::min<int64_t>(size, m_limit - m_written);
    if (n <= 0) return 0;
    m_written += n;
    return m_file.write(data, static_cast<uint32_t>(n));
  }
  int seek(int64_t offset, seek_dir_t dir) override { return m_file.seek(offset, dir); }
  int64_t tell() override { return m_file.tell(); }
  void commit() override { m_file.commit(); }

 private:
  DiskFile m_file;
  int64_t m_limit;
  int64_t m_written = 0;
};

TEST(ExportStage, WritesOnlyTheSvgWhenSeveralOutputsAreGiven) {
  TestDir dir;
  opt_data_t options;
  options.svg = std::make_shared<DiskFile>(dir.file("out.svg"));
  options.wts = std::make_shared<DiskFile>(dir.file("out.wts"));
  options.wtz = std::make_shared<DiskFile>(dir.file("out.wtz"));
  slice_data_t data;
  data.layers = {layers::model_layer(50, {shapes::centred(1000)})};
  Export(options).doCraft(data);
  for (const auto& file : {options.svg, options.wts, options.wtz}) file->commit();

  EXPECT_EQ(dir.listing(), "out.svg\n");
  const QDomDocument doc = parse_svg(read_file(dir.file("out.svg")));
  EXPECT_EQ(doc.documentElement().firstChildElement("printparams").attribute("layercount"), "1");
}

TEST(ExportStage, WritesTheWtsBeforeTheWtz) {
  TestDir dir;
  opt_data_t options;
  options.smallThumb = std::make_shared<DiskFile>(dir.write("small.png", png_thumbnail("s")));
  options.normalThumb = std::make_shared<DiskFile>(dir.write("normal.png", png_thumbnail("n")));
  options.wts = std::make_shared<DiskFile>(dir.file("out.wts"));
  options.wtz = std::make_shared<DiskFile>(dir.file("out.wtz"));
  slice_data_t data;
  data.layers = {layers::model_layer(50, {shapes::centred(1000)})};
  Export(options).doCraft(data);
  for (const auto& file : {options.wts, options.wtz}) file->commit();

  EXPECT_EQ(dir.listing(), "normal.png\nout.wts\nsmall.png\n");
  EXPECT_EQ(read_file(dir.file("out.wts")).substr(0, 2), "ZR");
}

// Runs a whole slice into `target` on a disk that fills after `limit`
// bytes, in a child process so the run's process-wide progress state stays
// out of this one. Answers 0 when the run failed with a stream failure, as
// a failed write does.
int slice_failing_in_child(const TestDir& dir, const std::string& target, int64_t limit, bool wts) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, STDOUT_FILENO);
    opt_data_t options;
    options.config = std::make_shared<DiskFile>(dir.file("default.cfg"));
    options.models.emplace_back();
    options.models[0].file = std::make_shared<DiskFile>(dir.file("cube.stl"));
    (wts ? options.wts : options.svg) = std::make_shared<FullDiskFile>(target, limit);
    options.smallThumb = std::make_shared<DiskFile>(dir.file("small.png"));
    options.normalThumb = std::make_shared<DiskFile>(dir.file("normal.png"));
    int code = 1;
    try {
      ZRSlicer::do_slice(options, nullptr, nullptr);
    } catch (const std::ios_base::failure&) {
      code = 0;
    } catch (...) {
      code = 2;
    }
    options = opt_data_t();  // drops what was written, as the engine does on its way out
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ExportStage, AFailedWriteLeavesTheEarlierFile) {
  for (const bool wts : {false, true}) {
    EngineFolder folder;
    const std::string target = folder.dir.write(wts ? "out.wts" : "out.svg", "earlier slice");
    const std::string before = folder.dir.listing();
    // A wts file fills in the header, the parameter block, the records and
    // the layer table, written last (the cube's 58 records end near 4300).
    const std::vector<int64_t> limits = wts ? std::vector<int64_t>{0, 40, 300, 1000, 5000}
                                            : std::vector<int64_t>{0, 40, 300};
    for (int64_t limit : limits) {
      SCOPED_TRACE(std::string(wts ? "wts " : "svg ") + std::to_string(limit));
      EXPECT_EQ(slice_failing_in_child(folder.dir, target, limit, wts), 0);
      EXPECT_EQ(read_file(target), "earlier slice");
      EXPECT_EQ(folder.dir.listing(), before);  // no partial file left beside it
    }
  }
}

}  // namespace
}  // namespace zrslicer
