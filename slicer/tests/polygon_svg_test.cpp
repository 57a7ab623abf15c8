/*
 * Checks the SVG text that Polygon's two export functions write, by counting line elements and
 * looking for exact strings. The fixture supplies a file name in the temp directory; a test
 * exports to it and reads the whole file back, and the fixture deletes it afterwards. A target
 * that cannot be opened must raise an exception.
 */
#include "polygon_test_shapes.h"
#include "zrslicer/polygon.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace zrslicer {
namespace {

using namespace shapes;

// Binary mode keeps the line ends exactly as written, since the tests compare them. A file that
// cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::size_t count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

class PolygonSvg : public ::testing::Test {
 protected:
  // The process id keeps test processes that run at the same time from writing to each other's
  // file.
  std::string path = ::testing::TempDir() + "polygon_svg_" + std::to_string(getpid()) + ".svg";
  void TearDown() override { std::remove(path.c_str()); }
};

TEST_F(PolygonSvg, ClosedOutlinesCentredInTheSquare) {
  // At scale 0.01 the corner (0, 0) becomes (0 - 5000 + 100000) × 0.01 = 950 and the far side
  // 1050. The point (1, 1) lies inside the square, so it does not shift the centre.
  Polygon::exportPolygonSvg({square(0, 0, 10000), {{1, 1}}}, path, 0.01);
  const std::string svg = readFile(path);
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" standalone=\"no\"?>\n<!DOCTYPE svg PUBLIC", 0), 0u);
  EXPECT_NE(svg.find("<svg width=\"2000px\" height=\"2000px\" version=\"1.1\" "
                     "xmlns=\"http://www.w3.org/2000/svg\">\n"),
            std::string::npos);
  // Four sides, and the closing segment of the one-point path.
  EXPECT_EQ(count(svg, "<line "), 5u);
  // The box centre (5000, 5000) lands on the drawing's centre 100000.
  EXPECT_NE(svg.find("<line x1=\"950.00\" y1=\"950.00\" x2=\"1050.00\" y2=\"950.00\" "
                     "style=\"stroke:rgb(0,0,0);stroke-width:1\"/>\n"),
            std::string::npos);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

TEST_F(PolygonSvg, OpenChainsSkipSinglePoints) {
  // The open chain of three points gives two segments. The single point and the empty path give
  // none, whereas the closed export draws a segment for a single point.
  Polygon::exportPathSvg({{{0, 0}, {100, 0}, {100, 100}}, {{5, 5}}, {}}, path, 1);
  EXPECT_EQ(count(readFile(path), "<line "), 2u);
}

TEST_F(PolygonSvg, UnwritablePathThrowsAndKeepsNothing) {
  // The missing parent directory is what makes opening the file fail.
  const std::string bad = ::testing::TempDir() + "no_such_dir_" + std::to_string(getpid()) + "/x.svg";
  try {
    Polygon::exportPolygonSvg({square(0, 0, 10)}, bad, 1);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "export svg failed!");
  }
  EXPECT_THROW(Polygon::exportPathSvg({square(0, 0, 10)}, bad, 1), std::runtime_error);
}

}  // namespace
}  // namespace zrslicer
