// The one writer of fastecho.new: whatever mix of copies from the old file and
// bytes of the store's own it is given, the new file holds exactly those bytes
// in order, whether the copied bytes come from a view or are read; and the new
// file is gone unless the save committed it.
#include "store/new_file.h"

#include "store_test_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using storetest::StoreTest;

// One request: a copy of `length` bytes of the old file from `offset`, or
// (`fill` not 0) `length` bytes of the value `fill`.
struct Request {
  uint64_t offset;
  size_t length;
  uint8_t fill = 0;
};

struct Case {
  const char* what;
  std::vector<Request> requests;
};

constexpr size_t OLD_LENGTH = 300000;

std::vector<uint8_t> old_bytes() {
  std::vector<uint8_t> bytes(OLD_LENGTH);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

std::vector<Request> interleaved() {
  std::vector<Request> requests;
  for (uint64_t at = 0; at + 2000 <= OLD_LENGTH; at += 2000) {
    requests.push_back({at, 1990});
    requests.push_back({0, 10, 0xEE});
  }
  return requests;
}

class NewFileTest : public StoreTest {
 protected:
  // Writes the case's requests into a new file; `viewed`: copies are written
  // from a view of the old file. Returns the new file's bytes.
  std::vector<uint8_t> build(const Case& c, bool viewed) {
    const std::vector<uint8_t> old = old_bytes();
    write_config(old);
    std::vector<uint8_t> expected;
    uint64_t length = 0;
    for (const Request& r : c.requests) length += r.length;
    const int from = platform::open_read_only(path().c_str());
    const std::string made = file_path("fastecho.new");
    const int to = platform::create_exclusive(made.c_str());
    EXPECT_GE(from, 0);
    EXPECT_GE(to, 0);
    platform::FileView view;
    // A host without views (Windows) reads the copies either way.
    if (viewed) platform::map_file(from, OLD_LENGTH, 0, view);
    bool ok = true;
    {
      NewFileWriter out(to, from, OLD_LENGTH, length, &view);
      for (const Request& r : c.requests) {
        if (r.fill != 0) {
          const std::vector<uint8_t> made_bytes(r.length, r.fill);
          ok = ok && out.write(made_bytes.data(), made_bytes.size());
        } else {
          ok = ok && out.copy(r.offset, r.length);
        }
      }
      ok = ok && out.finish();
      EXPECT_EQ(out.length(), length) << c.what;
    }
    EXPECT_TRUE(ok) << c.what;
    platform::unmap_file(view);
    platform::close_file(to);
    platform::close_file(from);
    std::vector<uint8_t> bytes = read_file(made);
    platform::remove_file(made.c_str());
    return bytes;
  }

  std::vector<uint8_t> read_file(const std::string& file) const {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST_F(NewFileTest, HoldsTheRequestedBytesInOrder) {
  const Case cases[] = {
      {"the whole file", {{0, OLD_LENGTH}}},
      {"one byte changed in the middle", {{0, 100000}, {0, 1, 0x55}, {100001, OLD_LENGTH - 100001}}},
      {"a record removed", {{0, 5000}, {7143, OLD_LENGTH - 7143}}},
      {"a record added before the end", {{0, 250000}, {0, 190, 0x11}, {250000, OLD_LENGTH - 250000}}},
      {"a record moved before a table", {{0, 200000}, {290000, 10000}, {200000, 90000}}},
      {"a long stretch of the store's own bytes", {{0, 4096}, {0, 200000, 0x22}, {4096, 4096}}},
      {"small copies and writes in turn", interleaved()},
      {"nothing copied", {{0, 4644, 0x33}}},
  };
  const std::vector<uint8_t> old = old_bytes();
  for (const Case& c : cases) {
    std::vector<uint8_t> expected;
    for (const Request& r : c.requests) {
      if (r.fill != 0) {
        expected.insert(expected.end(), r.length, r.fill);
      } else {
        expected.insert(expected.end(), old.begin() + static_cast<long>(r.offset),
                        old.begin() + static_cast<long>(r.offset + r.length));
      }
    }
    for (const bool viewed : {false, true}) {
      const std::vector<uint8_t> made = build(c, viewed);
      ASSERT_EQ(made.size(), expected.size()) << c.what << (viewed ? ", from a view" : ", read");
      EXPECT_TRUE(made == expected) << c.what << (viewed ? ", from a view" : ", read");
    }
  }
}

// A copy that reaches past the old file's end (another program cut it short)
// fails as a read of the old file, not as a write of the new one.
TEST_F(NewFileTest, ACopyPastTheOldFilesEndIsAReadFailure) {
  write_config(old_bytes());
  const int from = platform::open_read_only(path().c_str());
  const std::string made = file_path("fastecho.new");
  const int to = platform::create_exclusive(made.c_str());
  ASSERT_GE(from, 0);
  ASSERT_GE(to, 0);
  NewFileWriter out(to, from, OLD_LENGTH, OLD_LENGTH + 1000);
  EXPECT_FALSE(out.copy(0, OLD_LENGTH + 1000) && out.finish());
  EXPECT_TRUE(out.read_failed());
  EXPECT_EQ(out.error(), platform::short_read_error());
  platform::close_file(to);
  platform::close_file(from);
}

TEST_F(NewFileTest, IsRemovedUnlessCommitted) {
  const std::string made = file_path("fastecho.new");
  int error = 0;
  for (const bool commit : {false, true}) {
    {
      NewFile file(made);
      ASSERT_EQ(file.create(platform::FileOwnership{}, error), 0);
      const uint8_t byte = 1;
      ASSERT_EQ(platform::write_fully(file.fd(), &byte, 1), 1);
      ASSERT_EQ(file.close_durably(error), 0);
      if (commit) file.commit();
    }
    EXPECT_EQ(platform::file_exists(made.c_str()), commit) << (commit ? "committed" : "not committed");
  }
  // A name that is taken is not this run's file: it stays as it was.
  {
    NewFile file(made);
    EXPECT_EQ(file.create(platform::FileOwnership{}, error), -1);
    EXPECT_EQ(file.fd(), -1);
  }
  EXPECT_EQ(read_file(made), std::vector<uint8_t>{1});
}

}  // namespace
