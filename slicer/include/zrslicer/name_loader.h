#pragma once

#include <memory>

#include "zrslicer/i_virtual_file.h"
#include "zrslicer/name_data.h"

namespace zrslicer {

class LoadStream;

// Reads the label outline files (".name") that the main program writes.
// Failures throw std::runtime_error:
//   "invalid name file header!"     not "name1.0" and a zero byte
//   "truncated name file!"          the counts promise more than the file holds
//   "invalid name file coordinate!" a number beyond the 32-bit range, or none
// and the file's own error when it cannot be opened.
class NameLoader {
 public:
  static NameData load(const std::shared_ptr<IVirtualFile>& file);

 private:
  static void loadChar(LoadStream& in, name_char_t& ch);
};

}  // namespace zrslicer
