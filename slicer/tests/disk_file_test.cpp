/*
 * Checks DiskFile through its own read, write, seek and tell calls and through standard streams
 * built on its rdbuf. A file has to be opened before it moves any data; calls on a closed one
 * answer -1, while a failed open or commit throws with the path in the message. Written data stays
 * apart from the target until commit, so closing or destroying the object without it leaves the
 * earlier file in place. Each test works in its own TestDir, whose listing also shows leftovers.
 */
#include "zrslicer/disk_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_dir.h"

using zrslicer::DiskFile;
using zrslicer::IVirtualFile;

namespace {

// A byte tells its own offset modulo 26, so a read from the wrong place shows up in the
// comparison.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// Gives an empty string when nothing is thrown, so a call that wrongly succeeds fails the
// comparison with the expected message.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Counts the blocks the stream buffer asks for.
class CountingFile : public DiskFile {
 public:
  using DiskFile::DiskFile;
  // Records what each read returned, not what was asked for, so short reads and the end of the
  // file are visible. The stream buffer's reads land here because read is virtual.
  int64_t read(void* buffer, uint32_t size) override {
    const int64_t n = DiskFile::read(buffer, size);
    reads.push_back(n);
    return n;
  }
  std::vector<int64_t> reads;
};

}  // namespace

TEST(DiskFile, StreamReadsInBlocksOf4096) {
  TestDir dir;
  const std::string content = pattern(5000);
  CountingFile file(dir.write("in.bin", content));
  file.open(IVirtualFile::mode_read);
  std::istream in(file.rdbuf());
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, content);
  // 4096 + 904 = 5000 bytes; the closing 0 is the read that finds the end of the file.
  EXPECT_EQ(file.reads, (std::vector<int64_t>{4096, 904, 0}));
}

TEST(DiskFile, EmptyFileIsEndOfFileAtOnce) {
  TestDir dir;
  DiskFile file(dir.write("empty", ""));
  file.open(IVirtualFile::mode_read);
  std::istream in(file.rdbuf());
  EXPECT_EQ(in.get(), std::char_traits<char>::eof());
}

TEST(DiskFile, RelativeStreamSeekCountsFromTheFilePosition) {
  TestDir dir;
  DiskFile file(dir.write("in.bin", pattern(5000)));
  file.open(IVirtualFile::mode_read);
  std::istream in(file.rdbuf());
  char head[3];
  in.read(head, 3);
  // The whole first block was read from the file, whatever the stream used.
  EXPECT_EQ(static_cast<long long>(in.tellg()), 4096);
  // Buffered bytes are dropped by a seek.
  in.seekg(10, std::ios::beg);
  // Offset 10 holds 'k'. Had the old buffer been kept, the next byte would be 'd', the one after
  // the three already taken.
  EXPECT_EQ(in.get(), 'a' + 10);
}

TEST(DiskFile, SeekAndTell) {
  TestDir dir;
  DiskFile file(dir.write("in.bin", pattern(100)));
  file.open(IVirtualFile::mode_read);
  // From the end of 100 bytes, -4 gives 96; 2 further on is 98; the last seek counts from the
  // start again.
  EXPECT_EQ(file.seek(-4, IVirtualFile::seek_end), 0);
  EXPECT_EQ(file.tell(), 96);
  EXPECT_EQ(file.seek(2, IVirtualFile::seek_cur), 0);
  EXPECT_EQ(file.tell(), 98);
  EXPECT_EQ(file.seek(7, IVirtualFile::seek_beg), 0);
  EXPECT_EQ(file.tell(), 7);
  // An unknown direction and a position before the start are both answered with -1, without an
  // exception.
  EXPECT_EQ(file.seek(0, static_cast<IVirtualFile::seek_dir_t>(3)), -1);
  EXPECT_EQ(file.seek(-1, IVirtualFile::seek_beg), -1);
}

TEST(DiskFile, ClosedFileAnswersMinusOne) {
  TestDir dir;
  DiskFile file(dir.write("in.bin", "abc"));
  char buf[4];
  // Never opened so far, which must look the same as closed again further down.
  EXPECT_EQ(file.read(buf, 4), -1);
  EXPECT_EQ(file.write("x", 1), -1);
  EXPECT_EQ(file.seek(0, IVirtualFile::seek_beg), -1);
  file.open(IVirtualFile::mode_read);
  // A short read returns the 3 bytes there are and the next one 0, so the end of the file stays
  // distinct from the -1 of a closed file.
  EXPECT_EQ(file.read(buf, 4), 3);
  EXPECT_EQ(file.read(buf, 4), 0);
  file.close();
  file.close();
  EXPECT_EQ(file.read(buf, 4), -1);
  // A stream over a closed file fails instead of writing anywhere.
  std::ostream out(file.rdbuf());
  out << "text";
  out.flush();
  EXPECT_FALSE(out.good());
}

TEST(DiskFile, OpenFailuresNameThePath) {
  TestDir dir;
  const std::string missing = dir.file("missing.cfg");
  EXPECT_EQ(error_of([&] { DiskFile(missing).open(IVirtualFile::mode_read); }),
            "fail to open file " + missing);
  const std::string noFolder = dir.file("no/such/folder/out.svg");
  EXPECT_EQ(error_of([&] { DiskFile(noFolder).open(IVirtualFile::mode_write); }),
            "fail to open file " + noFolder);
  // A folder opens with stdio but must not read as an empty file.
  EXPECT_EQ(error_of([&] { DiskFile(dir.path()).open(IVirtualFile::mode_read); }),
            "fail to open file " + dir.path());
}

TEST(DiskFile, WrittenDataReplacesTheTargetOnlyOnCommit) {
  TestDir dir;
  const std::string target = dir.write("out.svg", "earlier");
  {
    DiskFile file(target);
    file.open(IVirtualFile::mode_write);
    std::ostream out(file.rdbuf());
    out << "new content";
    // Pushes the stream's buffered characters into the file while it is still open; after the
    // close they could no longer be written.
    out.flush();
    file.close();
    EXPECT_EQ(read_file(target), "earlier");
    file.commit();
    EXPECT_EQ(read_file(target), "new content");
    file.commit();  // nothing left to publish
  }
  EXPECT_EQ(dir.listing(), "out.svg\n");
}

TEST(DiskFile, AbandonedWriteLeavesTheTargetAsItWas) {
  TestDir dir;
  const std::string target = dir.write("out.wts", "earlier");
  // Covers both ways of giving up: `file` replaces an existing target and is destroyed while open,
  // `other` has no earlier target and is closed first. Neither is committed.
  const std::string fresh = dir.file("fresh.wts");
  {
    DiskFile file(target);
    file.open(IVirtualFile::mode_write);
    file.write("partial", 7);
    DiskFile other(fresh);
    other.open(IVirtualFile::mode_write);
    other.write("partial", 7);
    other.close();
  }
  EXPECT_EQ(read_file(target), "earlier");
  EXPECT_FALSE(file_exists(fresh));
  EXPECT_EQ(dir.listing(), "out.wts\n");
}

TEST(DiskFile, SeekWhileWritingPatchesEarlierBytes) {
  TestDir dir;
  DiskFile file(dir.file("out.bin"));
  file.open(IVirtualFile::mode_write);
  file.write("0123456789", 10);
  EXPECT_EQ(file.tell(), 10);
  EXPECT_EQ(file.seek(2, IVirtualFile::seek_beg), 0);
  // Overwrites offsets 2 and 3 and leaves the bytes behind them, so the file keeps its 10 bytes.
  // The commit below works without a close before it.
  file.write("ab", 2);
  file.commit();
  EXPECT_EQ(read_file(dir.file("out.bin")), "01ab456789");
}

TEST(DiskFile, FailedWriteIsReportedAndKeepsTheEarlierFile) {
  TestDir dir;
  const std::string target = dir.write("out.svg", "earlier");
  const std::string big = pattern(64 * 1024);

  // A file size limit makes the writes fail, also for root.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default this signal ends the process when a write passes the size limit. Ignored, the write
  // fails with an error that DiskFile can report.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit lim = old;
  // Lowers the soft limit alone, so the old value can be set again afterwards without special
  // rights. The 64 KB written below are far beyond 1000 bytes.
  lim.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
  std::string error;
  {
    DiskFile file(target);
    file.open(IVirtualFile::mode_write);
    std::ostream out(file.rdbuf());
    out.write(big.data(), static_cast<std::streamsize>(big.size()));
    out.flush();
    // The failed stream write does not throw here, so commit is the call that must report it
    // instead of publishing a cut-off file.
    error = error_of([&] { file.commit(); });
  }
  // Limit and signal handling hold for the whole process, so both are put back before anything is
  // checked or reported.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(error, "fail to write file " + target);
  EXPECT_EQ(read_file(target), "earlier");
  EXPECT_EQ(dir.listing(), "out.svg\n");
}
