#pragma once

#include <string>

// A fresh temporary folder per test, removed with everything in it.
class TestDir {
 public:
  TestDir();
  ~TestDir();
  TestDir(const TestDir&) = delete;
  TestDir& operator=(const TestDir&) = delete;

  const std::string& path() const { return m_path; }
  std::string file(const std::string& name) const { return m_path + "/" + name; }
  // Writes `content` to `name` inside the folder; answers the full path.
  std::string write(const std::string& name, const std::string& content) const;
  // Names of the entries of the folder, sorted.
  std::string listing() const;

 private:
  std::string m_path;
};

std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
