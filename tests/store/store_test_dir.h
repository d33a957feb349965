#pragma once

// In-process ground for the store's tests: a fresh temporary directory whose
// fastecho.cfg is the one config_path() names, a one-millisecond second for the
// waits, and no TASK, so a semaphore file is FEBUSY.0. The configuration file
// and any semaphore are released after each test, and the directory removed
// (kept, with its path printed, when the test failed).

#include "fecfg/fixture.h"
#include "store/image/config_image.h"
#include "store/store_backend.h"
#include "store/config_path.h"
#include "store/config_store.h"
#include "store/image/image_size.h"

#include "harness/command_run.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace storetest {

// FastEcho's offsets, written out here rather than taken from the tool.
constexpr size_t HEADER = 4644;
constexpr size_t H_REVISION = 0;
constexpr size_t H_NODE_COUNT = 6;
constexpr size_t H_AREA_COUNT = 8;
constexpr size_t H_NODE_RECORD_SIZE = 4638;
constexpr size_t H_EXTENSION_SIZE = 4640;
constexpr size_t AREA = 190;

inline void put16(std::vector<uint8_t>& bytes, size_t at, uint16_t v) {
  bytes.at(at) = static_cast<uint8_t>(v);
  bytes.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
inline void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  put16(bytes, at, static_cast<uint16_t>(v));
  put16(bytes, at + 2, static_cast<uint16_t>(v >> 16));
}
inline uint32_t get32(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint32_t>(bytes.at(at)) | static_cast<uint32_t>(bytes.at(at + 1)) << 8 |
         static_cast<uint32_t>(bytes.at(at + 2)) << 16 | static_cast<uint32_t>(bytes.at(at + 3)) << 24;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host's own temporary directory, in the host's form of a path (the
    // program prints its paths so).
    const char* base = std::getenv(on_windows() ? "TEMP" : "TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tarvik-store-XXXXXX";
    std::replace(pattern.begin(), pattern.end(), '/', platform::DIR_SEPARATOR);
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    saved_path_ = config_path();
    config_path() = path();
    ::setenv("TARVIK_TEST_SECOND_MS", "1", 1);
    ::unsetenv("TASK");
  }

  void TearDown() override {
    release_config();
    close_loaded_config();
    store_forget();
    config_path() = saved_path_;
    if (HasFailure()) {
      std::printf("kept test directory %s\n", dir_.c_str());
    } else {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
    }
  }

  std::string path() const { return file_path("fastecho.cfg"); }
  std::string file_path(const std::string& name) const {
    std::string joined = dir_ + "/" + name;
    std::replace(joined.begin(), joined.end(), '/', platform::DIR_SEPARATOR);
    return joined;
  }

  void write_file(const std::string& file, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void write_config(const std::vector<uint8_t>& bytes) const { write_file(path(), bytes); }

  // open_config with its standard error caught.
  int open_capturing(Access access, std::string& err) {
    ::testing::internal::CaptureStderr();
    int result = open_config(access);
    err = ::testing::internal::GetCapturedStderr();
    return result;
  }

  // Writes `bytes` and loads them without the semaphore; true when accepted.
  bool load(const std::vector<uint8_t>& bytes) {
    write_config(bytes);
    std::string err;
    int result = open_capturing(Access::report, err);
    EXPECT_EQ(err, "");
    return result == 0;
  }

  // The configuration as the image holds it: what a save would write.
  static std::vector<uint8_t> configured_bytes() {
    ConfigImage& image = config_image();
    settle_layout(image);
    size_t length = configured_length(image);
    EXPECT_LE(length, image.size);
    if (length > image.size) return {};
    return std::vector<uint8_t>(image.data, image.data + length);
  }

  std::string dir_;

 private:
  std::string saved_path_;
};

}  // namespace storetest
