/*
 * Checks the main program's DiskFile: what its stream buffer answers to a seek, and whether a
 * configuration saved through it reads back the same.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <istream>
#include <string>
#include <type_traits>

#include "zrslicer/config_parser.h"
#include "zrslicer/disk_file.h"

using zrslicer::DiskFile;
using zrslicer::IVirtualFile;

namespace {

// The fallback is chosen when calling tell() on T does not compile; the specialisation below wins
// when it does.
template <class T, class = void>
struct has_tell : std::false_type {};
template <class T>
struct has_tell<T, std::void_t<decltype(std::declval<T&>().tell())>> : std::true_type {};

static_assert(!has_tell<IVirtualFile>::value, "the main program's file handle has no tell()");

// The process id keeps test processes running side by side apart; within one process each test
// needs its own name.
std::string temp_path(const char* name) {
  return (std::filesystem::temp_directory_path() /
          (std::string("zrslicer-app-") + std::to_string(getpid()) + "-" + name))
      .string();
}

}  // namespace

TEST(AppDiskFile, StreamSeekAnswersTheRequestedOffset) {
  const std::string path = temp_path("seek.bin");
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    // Longer than 4096 bytes, so the first block read does not reach the end of the file.
    std::string data(5000, 'x');
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  DiskFile file(path);
  file.open(IVirtualFile::mode_read);
  std::istream in(file.rdbuf());
  char head[3];
  in.read(head, 3);
  // The file sits at 4096, but this build answers the offset asked for.
  EXPECT_EQ(file.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in), std::streampos(0));
  EXPECT_EQ(file.rdbuf()->pubseekoff(100, std::ios::beg, std::ios::in), std::streampos(100));
  // Counted from the current position after the seek to 100, a true answer would be 105; 5 shows
  // that only the offset comes back.
  EXPECT_EQ(file.rdbuf()->pubseekoff(5, static_cast<std::ios::seekdir>(std::ios::cur), std::ios::in),
            std::streampos(5));
  file.close();
  std::remove(path.c_str());
}

TEST(AppDiskFile, ConfigurationRoundTrip) {
  const std::string path = temp_path("round.cfg");
  auto file = std::make_shared<DiskFile>(path);
  zrslicer::ConfigParser parser;
  zrslicer::slicer_config_t config;
  config.layerHeight = 0.05f;
  config.printMode = zrslicer::print_mode_t::ref;
  config.dlpBaseParam.color = "white";
  parser.save(file, config);
  // A second object, so values set on the first can reach it only through the file.
  zrslicer::slicer_config_t back;
  parser.load(file, back);
  EXPECT_EQ(back.layerHeight, 0.05f);
  EXPECT_EQ(back.printMode, zrslicer::print_mode_t::ref);
  EXPECT_EQ(back.dlpBaseParam.color, "white");
  std::remove(path.c_str());
}
