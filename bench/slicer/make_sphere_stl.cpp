// Writes the benchmarks' 5 million triangle sphere to a file, for the
// whole-process slicing row of bench/peers.sh:
//
//   make_sphere_stl FILE
#include <cstdio>
#include <string>

#include "sphere_stl.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sphere_stl FILE\n");
    return 2;
  }
  bench_sphere::write(argv[1]);
  return 0;
}
