#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The new configuration, fastecho.new, and how both stores fill it.
//
// NewFile owns the file from its creation until it has taken fastecho.cfg's
// place: whatever way the save leaves (a failed write, a failed rename, an
// exception), the destructor closes and removes it unless commit() was called.
// It is registered with the run's cleanup meanwhile, so a break removes it too.
//
// NewFileWriter builds the new file's bytes, in order, from two kinds of
// request: copy(offset, size) -- these bytes of the old file, unchanged -- and
// write(bytes, size) -- bytes the store made. Copies that follow on in the old
// file are joined. Where the file system shares blocks between files (XFS,
// btrfs), every block of the new file that a copy fills whole from a block of
// the old file (the stretch not moved, or moved by whole blocks) is taken over
// instead of written; the first share the file system refuses ends sharing for
// the rest of the file. Everything else is written: a copy from a view of the
// old file where the caller has one (the in-memory store's), else read from
// the old file (the streaming store). Long stretches go out without a copy
// through a buffer, and the file is sent on to the disk each megabyte, so the
// final flush finds little left to do.
//
//   NewFileWriter out(new_fd, old_fd, old_length, new_length);
//   bool ok = out.write(header, HEADER_SIZE) && out.copy(HEADER_SIZE, rest) && out.finish();
//   if (!ok) ... out.read_failed() ? the old file : the new file, with out.error()

class NewFile {
 public:
  explicit NewFile(std::string path) : path_(std::move(path)) {}
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Creates the file (it must not exist; permission 0600, then `ownership`
  // where the process may). Returns 0; -1 with `error` from the system; or 1
  // when the path does not fit the run's cleanup (nothing created).
  [[nodiscard]] int create(const platform::FileOwnership& ownership, int& error);
  // The open file, or -1 once closed.
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Flushes the file to the disk and closes it. Returns 0, or -1 with `error`:
  // without the flush a crash right after the rename could leave a
  // fastecho.cfg whose blocks never reached the disk, and a network file
  // system may report a failed write only at the close.
  [[nodiscard]] int close_durably(int& error);
  // The file has taken its place under another name: nothing is removed.
  void commit();

 private:
  std::string path_;
  int fd_ = -1;
  bool created_ = false;    // made by this run: the destructor removes it
  bool committed_ = false;
};

class NewFileWriter {
 public:
  // `to` is the new, empty file; `from` the old one. `old_length` and
  // `new_length` are the two files' lengths: the old file's last partial block
  // is shared only where the new file ends with it too. `view`, when not null,
  // is a view of `from` whose bytes a copy may be written from: the caller
  // never changed them where it asks for copies.
  NewFileWriter(int to, int from, uint64_t old_length, uint64_t new_length,
                const platform::FileView* view = nullptr);
  NewFileWriter(const NewFileWriter&) = delete;
  NewFileWriter& operator=(const NewFileWriter&) = delete;

  // Appends `size` bytes that the store made.
  [[nodiscard]] bool write(const uint8_t* bytes, size_t size);
  // Appends `size` bytes of the old file from `offset`.
  [[nodiscard]] bool copy(uint64_t offset, uint64_t size);
  // Writes out what is still pending. True when every request reached the file.
  [[nodiscard]] bool finish();

  // After a false: whether reading the old file failed (rather than writing
  // the new one), and the system's error (a short read of the old file gives
  // platform::short_read_error()).
  bool read_failed() const { return read_failed_; }
  int error() const { return error_; }
  // The bytes of the new file so far.
  uint64_t length() const { return pos_; }

 private:
  bool drain();
  bool share(uint64_t size);
  bool put_copy(uint64_t size);
  bool put_viewed(uint64_t size);
  bool emit(const uint8_t* bytes, size_t size);
  bool flush_buffer();
  bool write_out(const uint8_t* bytes, size_t size, uint64_t at);

  int to_;
  int from_;
  uint64_t block_;  // the sharing unit; 0 once sharing is out of the question
  uint64_t old_length_;
  uint64_t new_length_;
  bool positioned_ = false;  // a share put bytes in without moving the file's position
  bool read_failed_ = false;
  int error_ = 0;
  std::vector<uint8_t> buffer_;
  size_t fill_ = 0;
  uint64_t pos_ = 0;  // the new file's length so far, the buffer included
  const platform::FileView* view_;
  // The pending copy: `copy_size_` bytes of the old file from `copy_from_`.
  uint64_t copy_from_ = 0;
  uint64_t copy_size_ = 0;
  uint64_t sent_up_to_ = 0;
  uint64_t unsent_ = 0;
};
