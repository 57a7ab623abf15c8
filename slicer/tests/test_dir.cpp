/*
 * Gives a test a temporary folder of its own with helpers to fill, list and read it, and deletes
 * it when the object goes out of scope.
 */
#include "test_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

TestDir::TestDir() {
  std::string tmpl = (fs::temp_directory_path() / "zrslicer-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the path is known only after the call.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  m_path = tmpl;
}

TestDir::~TestDir() {
  std::error_code ec;
  // The error_code overload reports failure without throwing, which a destructor must not do.
  fs::remove_all(m_path, ec);
}

std::string TestDir::write(const std::string& name, const std::string& content) const {
  const std::string p = file(name);
  std::ofstream out(p, std::ios::binary);
  out << content;
  return p;
}

std::string TestDir::listing() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(m_path))
    names.push_back(e.path().filename().string());
  // Directory iteration has no fixed order; sorting makes two listings comparable.
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += n + "\n";
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool file_exists(const std::string& path) { return fs::exists(path); }
