/*
 * Picks a single writer for the requested output and hands the sliced data to it. The constructor
 * rejects a run without an output, or with one that is also an input, before any writer is
 * created; doCraft then passes the settings to the writer ahead of the export.
 */
#include "zrslicer/export.h"

#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "zrslicer/disk_file.h"
#include "zrslicer/export_svg.h"
#include "zrslicer/export_wts.h"
#include "zrslicer/export_wtz.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {

namespace {

// Device and inode numbers also match links and different spellings of one path. A file that does
// not exist yet fails stat, so it can match by equal text only.
bool same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The output replaces its target once the run succeeds, so an output that
// is also an input would destroy that input.
void refuse_input_as_output(const opt_data_t& options, const IVirtualFile& output) {
  const auto* out = dynamic_cast<const DiskFile*>(&output);
  if (!out) return;
  std::vector<const IVirtualFile*> inputs = {options.config.get(), options.ref.get(),
                                             options.smallThumb.get(), options.normalThumb.get()};
  for (const opt_model_t& model : options.models) {
    inputs.push_back(model.file.get());
    inputs.push_back(model.name.get());
  }
  // Unset inputs are null here; the cast then yields null and they are skipped.
  for (const IVirtualFile* input : inputs) {
    const auto* in = dynamic_cast<const DiskFile*>(input);
    if (in && same_file(in->path(), out->path()))
      throw std::runtime_error("output file is also an input file " + out->path());
  }
}

}  // namespace

Export::Export(const opt_data_t& options) {
  // This order of preference must match the chain below, or the check would look at a different
  // file than the one written.
  const std::shared_ptr<IVirtualFile>& output =
      options.svg ? options.svg : (options.wts ? options.wts : options.wtz);
  if (!output) throw std::runtime_error("not specify any output.");
  refuse_input_as_output(options, *output);
  if (options.svg)
    m_writer = std::make_unique<ExportSvg>(options);
  else if (options.wts)
    m_writer = std::make_unique<ExportWts>(options);
  else
    m_writer = std::make_unique<ExportWtz>(options);
}

Export::~Export() = default;

void Export::doCraft(slice_data_t& data) {
  m_writer->init_vals(data.config);
  m_writer->do_export(data);
}

}  // namespace zrslicer
