// The layer writer when something fails on the way: a layer that cannot be
// encoded, a write the file refuses, a listener that stops the export. What
// was written is always the serial records' first bytes, nothing is
// written or told after the failure, and the workers stay within their
// window of layers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <ios>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "img_fixture.h"
#include "polygon_test_shapes.h"
#include "zrmesh/Parallel.h"

namespace zrslicer {
namespace {

using shapes::circle;
using shapes::rect;

constexpr std::size_t k_layers = 40;

slice_data_t varied_layers() {
  std::vector<Polygons> layers;
  for (std::size_t i = 0; i < k_layers; ++i) {
    const int k = int(i);
    layers.push_back({circle(k * 90, -k * 40, 4000 + 250 * k, 20 + k % 9), rect(15000, 0, 16000 + 120 * k, 3000)});
  }
  return layers_data(layers);
}

// A writer whose chosen layers fail and whose encodings are watched.
class FaultyWriter : public TestImgWriter {
 public:
  std::set<std::size_t> failing;
  std::function<void(std::size_t)> beforeEncode;
  std::function<void(std::size_t)> afterEncode;

 protected:
  void encode_layer(const slice_data_t& data, std::size_t index, QImage& image,
                    layer_buffers_t& buffers) const override {
    if (beforeEncode) beforeEncode(index);
    if (failing.count(index)) throw std::runtime_error("layer " + std::to_string(index) + " failed");
    TestImgWriter::encode_layer(data, index, image, buffers);
    if (afterEncode) afterEncode(index);
  }
};

// Takes `limit` bytes, then refuses every further one.
class FullDisk : public std::streambuf {
 public:
  explicit FullDisk(std::size_t limit) : m_limit(limit) {}
  std::string bytes;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const std::size_t taken = std::min(m_limit - bytes.size(), std::size_t(n));
    bytes.append(s, taken);
    return std::streamsize(taken);
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (bytes.size() >= m_limit) return traits_type::eof();
    bytes.push_back(traits_type::to_char_type(c));
    return c;
  }

 private:
  std::size_t m_limit;
};

struct serial_t {
  std::string bytes;
  std::vector<std::size_t> ends;  // where each record ends
};

serial_t one_at_a_time(TestImgWriter& writer, const slice_data_t& data) {
  serial_t serial;
  std::ostringstream out;
  for (std::size_t i = 0; i < k_layers; ++i) {
    writer.write_layer_image(out, data, int(i));
    serial.ends.push_back(std::size_t(out.tellp()));
  }
  serial.bytes = out.str();
  return serial;
}

TEST(LayerWriter, StopsAtTheFirstFailureAndWritesNothingBeyond) {
  const slice_data_t data = varied_layers();
  FaultyWriter writer;
  writer.init_vals(grey_config(16));
  const serial_t serial = one_at_a_time(writer, data);
  const std::size_t none = std::size_t(-1);

  struct case_t {
    const char* name;
    std::set<std::size_t> failing;  // layers that throw
    std::size_t diskLimit;          // bytes the output takes, or none
    std::size_t stopAt;             // the listener throws after this record, or none
    std::string error;              // what reaches the caller
    std::size_t lastWritten;        // last record that may be written, or none
  };
  const std::size_t midRecord = serial.ends[24] + 7;
  const std::vector<case_t> cases = {
      {"the first layer fails", {0}, none, none, "layer 0 failed", none},
      {"the second layer fails", {1}, none, none, "layer 1 failed", 0},
      {"a middle layer fails", {13}, none, none, "layer 13 failed", 12},
      {"the last layer fails", {k_layers - 1}, none, none, "layer 39 failed", k_layers - 2},
      {"two layers fail: the lower one is told", {7, 20}, none, none, "layer 7 failed", 6},
      {"neighbours fail", {8, 9}, none, none, "layer 8 failed", 7},
      {"the disk is full from the start", {}, 0, none, "", none},
      {"the disk fills inside a record", {}, midRecord, none, "", 24},
      {"the disk fills exactly after a record", {}, serial.ends[2], none, "", 2},
      {"cancelled after the first record", {}, none, 0, "cancelled", 0},
      {"cancelled in the middle", {}, none, 17, "cancelled", 17},
      {"cancelled after the last record", {}, none, k_layers - 1, "cancelled", k_layers - 1},
      // Layer 38 is beyond every window while record 6 is refused.
      {"the disk fills before a failing layer", {38}, serial.ends[5], none, "", 5},
  };
  for (unsigned workers : {1u, 3u, 8u})
    for (const case_t& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(workers) + " threads");
      zrmesh::setThreadLimit(workers);
      writer.failing = c.failing;
      FullDisk disk(c.diskLimit == none ? std::size_t(-1) : c.diskLimit);
      std::ostream out(&disk);
      out.exceptions(std::ios_base::badbit | std::ios_base::failbit);
      std::vector<std::size_t> told;
      std::string error;
      try {
        writer.write_layer_images(out, data, k_layers, [&](std::size_t i, uint64_t size) {
          told.push_back(i);
          EXPECT_EQ(size, serial.ends[i] - (i ? serial.ends[i - 1] : 0));
          if (i == c.stopAt) throw std::runtime_error("cancelled");
        });
        ADD_FAILURE() << "no failure reached the caller";
      } catch (const std::ios_base::failure&) {
        error = "";
        EXPECT_NE(c.diskLimit, none);
      } catch (const std::exception& e) {
        error = e.what();
      }
      EXPECT_EQ(error, c.error);

      // Records are told in order from the first, each after it was written.
      for (std::size_t k = 0; k < told.size(); ++k) ASSERT_EQ(told[k], k);
      const std::size_t allowed = c.lastWritten == none ? 0 : c.lastWritten + 1;
      EXPECT_LE(told.size(), allowed);
      // One thread writes right up to the failure.
      if (workers == 1) {
        EXPECT_EQ(told.size(), allowed);
      }
      // Only the listener's stop and a full disk come at a known record.
      if (c.failing.empty()) {
        EXPECT_EQ(told.size(), allowed);
      }
      const std::size_t end = told.empty() ? 0 : serial.ends[told.back()];
      if (c.diskLimit != none && told.size() == allowed) {
        // The refused record's bytes up to the limit, no further.
        EXPECT_EQ(disk.bytes, serial.bytes.substr(0, c.diskLimit));
      } else {
        EXPECT_TRUE(disk.bytes == serial.bytes.substr(0, end)) << disk.bytes.size() << " bytes written";
      }
    }

  // After every failure the same writer still writes the whole file.
  zrmesh::setThreadLimit(3);
  writer.failing.clear();
  std::ostringstream whole;
  writer.write_layer_images(whole, data, k_layers, nullptr);
  EXPECT_TRUE(whole.str() == serial.bytes);
  zrmesh::setThreadLimit(0);
}

TEST(LayerWriter, EncodesNoFurtherAheadThanItsWindow) {
  const slice_data_t data = varied_layers();
  FaultyWriter writer;
  writer.init_vals(grey_config(2));
  const serial_t serial = one_at_a_time(writer, data);

  for (unsigned workers : {2u, 3u, 8u}) {
    SCOPED_TRACE(std::to_string(workers) + " threads");
    zrmesh::setThreadLimit(workers);
    const std::size_t window = ExportBaseImg::layers_in_flight(std::min<std::size_t>(workers, zrmesh::threadCount()));
    ASSERT_LT(window, k_layers);
    std::mutex mutex;
    std::condition_variable change;
    std::size_t told = 0, encoded = 0;
    writer.beforeEncode = [&](std::size_t i) {
      std::lock_guard<std::mutex> lock(mutex);
      EXPECT_LT(i, told + window) << "layer " << i << " started with " << told << " written";
    };
    writer.afterEncode = [&](std::size_t) {
      std::lock_guard<std::mutex> lock(mutex);
      ++encoded;
      change.notify_all();
    };
    std::ostringstream out;
    writer.write_layer_images(out, data, k_layers, [&](std::size_t i, uint64_t) {
      std::unique_lock<std::mutex> lock(mutex);
      // The first record is held back until the window is full, so the
      // workers run into its end; a writer without a bound goes past it.
      if (i == 0) {
        EXPECT_TRUE(change.wait_for(lock, std::chrono::minutes(2), [&] { return encoded >= window; }));
      }
      ++told;
    });
    EXPECT_EQ(told, k_layers);
    EXPECT_TRUE(out.str() == serial.bytes);
    writer.beforeEncode = nullptr;
    writer.afterEncode = nullptr;
  }
  zrmesh::setThreadLimit(0);
}

}  // namespace
}  // namespace zrslicer
