#pragma once

// In-process ground for the tests that drive a configuration store: a fresh
// temporary directory whose fastecho.cfg is the one the sessions open, a
// one-millisecond second for the waits, and no TASK, so a semaphore file is
// FEBUSY.0. The store is reached only through what the commands see of it: the
// configuration is opened and ended through a ConfigSession, read and changed
// through the store's calls, and what a change did is judged by the bytes of
// the file that the save leaves. The configuration file and any semaphore are
// released after each test, and the directory removed (kept, with its path
// printed, when the test failed).

#include "fecfg/fixture.h"
#include "platform/platform.h"
#include "store/config_path.h"
#include "store/config_session.h"
#include "store/config_store.h"
#include "store/store_backend.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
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
inline uint16_t get16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}
inline uint32_t get32(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint32_t>(bytes.at(at)) | static_cast<uint32_t>(bytes.at(at + 1)) << 8 |
         static_cast<uint32_t>(bytes.at(at + 2)) << 16 | static_cast<uint32_t>(bytes.at(at + 3)) << 24;
}

// A configuration of `nodes` nodes (2:5020/1, 2:5020/2, ..., sysops "Sysop 0",
// ...) and `areas` areas ("AREA.0", ... numbered 0, 1, ...), one AKA and one
// packer, with node records of `node_record_size` bytes.
inline fixture::Config numbered_config(size_t nodes, size_t areas, uint16_t node_record_size) {
  fixture::Config config;
  config.akas = {{2, 5020, 100, 0}};
  config.packers = {"ZIP"};
  config.node_record_size = node_record_size;
  for (size_t i = 0; i < nodes; ++i) {
    fixture::Node node;
    node.address = {2, 5020, static_cast<uint16_t>(i + 1), 0};
    node.sysop_name = "Sysop " + std::to_string(i);
    config.nodes.push_back(node);
  }
  for (size_t i = 0; i < areas; ++i) {
    fixture::Area area;
    area.name = "AREA." + std::to_string(i);
    area.number = static_cast<uint16_t>(i);
    config.areas.push_back(area);
  }
  return config;
}

// Where the tables of a fastecho.cfg begin, from its own header.
inline size_t node_table_of(const std::vector<uint8_t>& file) { return HEADER + get32(file, H_EXTENSION_SIZE); }
inline size_t area_table_of(const std::vector<uint8_t>& file) {
  return node_table_of(file) + static_cast<size_t>(get16(file, H_NODE_COUNT)) * get16(file, H_NODE_RECORD_SIZE);
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host's own temporary directory, in the host's form of a path (the
    // program prints its paths so).
    const bool windows = platform::DIR_SEPARATOR == '\\';
    const char* base = std::getenv(windows ? "TEMP" : "TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tarvik-store-XXXXXX";
    std::replace(pattern.begin(), pattern.end(), '/', platform::DIR_SEPARATOR);
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ::setenv("TARVIK_TEST_SECOND_MS", "1", 1);
    ::unsetenv("TASK");
  }

  void TearDown() override {
    session_.reset();
    release_config();
    close_loaded_config();
    store_forget();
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
  std::vector<uint8_t> read_config() const {
    std::ifstream in(path(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Opens the configuration as a command of `access` does, through its
  // session, with standard error caught.
  int open_capturing(Access access, std::string& err) {
    session_.reset();
    session_.emplace(ConfigLocation{path()}, access);
    ::testing::internal::CaptureStderr();
    int result = session_->open();
    err = ::testing::internal::GetCapturedStderr();
    return result;
  }

  // Writes `bytes` and opens them for `access`; true when accepted.
  bool load(const std::vector<uint8_t>& bytes, Access access = Access::report) {
    write_config(bytes);
    std::string err;
    int result = open_capturing(access, err);
    EXPECT_EQ(err, "");
    return result == 0;
  }
  bool load_for_edit(const std::vector<uint8_t>& bytes) { return load(bytes, Access::edit); }

  // Ends the session as the front ends a command that returned 0 (an edit
  // that changed something is saved) and gives its exit code, with standard
  // error caught.
  int finish_capturing(std::string& err) {
    ::testing::internal::CaptureStderr();
    int result = session_.has_value() ? session_->finish(0) : 0;
    err = ::testing::internal::GetCapturedStderr();
    session_.reset();
    return result;
  }

  // The session ended without a word; fastecho.cfg as it then is on disk.
  std::vector<uint8_t> saved() {
    std::string err;
    EXPECT_EQ(finish_capturing(err), 0);
    EXPECT_EQ(err, "");
    return read_config();
  }

  // Whether the store, read through its calls, holds the counts and every
  // record of `file`.
  static ::testing::AssertionResult holds_records(const std::vector<uint8_t>& file) {
    const size_t nodes = get16(file, H_NODE_COUNT);
    const size_t areas = get16(file, H_AREA_COUNT);
    const size_t size = get16(file, H_NODE_RECORD_SIZE);
    if (node_count() != nodes || area_count() != areas || node_record_size() != size)
      return ::testing::AssertionFailure() << node_count() << " nodes of " << node_record_size() << " bytes and "
                                           << area_count() << " areas, expected " << nodes << " of " << size
                                           << " and " << areas;
    const auto differs = [&](const uint8_t* record, size_t at, size_t length) {
      return record == nullptr || !std::equal(record, record + length, file.begin() + static_cast<std::ptrdiff_t>(at));
    };
    for (uint32_t i = 0; i < nodes; ++i)
      if (differs(node_record(i), node_table_of(file) + i * size, size))
        return ::testing::AssertionFailure() << "node record " << i << " differs";
    for (uint32_t i = 0; i < areas; ++i)
      if (differs(area_record(i), area_table_of(file) + i * AREA, AREA))
        return ::testing::AssertionFailure() << "area record " << i << " differs";
    return ::testing::AssertionSuccess();
  }

  std::string dir_;

 private:
  std::optional<ConfigSession> session_;
};

}  // namespace storetest
