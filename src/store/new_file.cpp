// The new configuration file and the one writer that fills it for both stores.
#include "store/new_file.h"

#include "store/run_cleanup.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes the store made are gathered up to this many and written together;
// a stretch at least this long goes out from where it lies.
constexpr size_t BUFFER_BYTES = size_t{64} << 10;
// Stretches written from where they lie go out in pieces of this size, and the
// disk is asked to start on the file each time as much more has been written:
// it works while the rest is copied. A few changed blocks are left to the
// flush or sent with the next megabyte; sent one by one they would cost more
// than they save.
constexpr size_t PIECE_BYTES = size_t{1} << 20;

}  // namespace

NewFile::~NewFile() {
  if (fd_ >= 0) platform::close_file(fd_);
  if (!created_ || committed_) return;
  platform::remove_file(path_.c_str());
  unregister_new_file();
}

int NewFile::create(const platform::FileOwnership& ownership, int& error) {
  if (!register_new_file(path_)) return 1;
  fd_ = platform::create_exclusive(path_.c_str());
  if (fd_ < 0) {
    // Not this run's file: it stays where it is.
    error = platform::last_error();
    unregister_new_file();
    return -1;
  }
  created_ = true;
  // Not fatal: the file then keeps 0600, which FastEcho's own user can read.
  platform::apply_ownership(fd_, ownership);
  return 0;
}

int NewFile::close_durably(int& error) {
  const int fd = fd_;
  fd_ = -1;
  if (platform::sync_file(fd) != 0) {
    error = platform::last_error();
    platform::close_file(fd);
    return -1;
  }
  if (platform::close_file(fd) != 0) {
    error = platform::last_error();
    return -1;
  }
  return 0;
}

void NewFile::commit() {
  if (!created_ || committed_) return;
  committed_ = true;
  unregister_new_file();
}

NewFileWriter::NewFileWriter(int to, int from, uint64_t old_length, uint64_t new_length,
                             const platform::FileView* view)
    : to_(to),
      from_(from),
      block_(from >= 0 ? platform::share_block_size(from) : 0),
      old_length_(old_length),
      new_length_(new_length),
      buffer_(BUFFER_BYTES),
      view_(view != nullptr && view->bytes != nullptr ? view : nullptr) {}

bool NewFileWriter::write(const uint8_t* bytes, size_t size) { return drain() && emit(bytes, size); }

bool NewFileWriter::copy(uint64_t offset, uint64_t size) {
  if (size == 0) return true;
  if (copy_size_ > 0 && copy_from_ + copy_size_ == offset) {
    copy_size_ += size;
    return true;
  }
  if (!drain()) return false;
  copy_from_ = offset;
  copy_size_ = size;
  return true;
}

bool NewFileWriter::finish() { return drain() && flush_buffer(); }

// Puts the pending copy: the bytes up to the next block boundary of the new
// file written, the whole blocks from there shared where the two files' blocks
// meet, the rest written.
bool NewFileWriter::drain() {
  while (copy_size_ > 0) {
    if (block_ != 0 && copy_from_ % block_ == pos_ % block_) {
      const uint64_t lead = (block_ - pos_ % block_) % block_;
      if (lead > 0) {
        if (!put_copy(std::min(lead, copy_size_))) return false;
        continue;
      }
      uint64_t whole = copy_size_ / block_ * block_;
      // The old file's last block may end short of a whole one: the new file
      // takes it over only when it ends there too.
      if (copy_from_ + copy_size_ == old_length_ && pos_ + copy_size_ == new_length_) whole = copy_size_;
      if (whole > 0) {
        if (!flush_buffer()) return false;
        if (share(whole)) continue;
      }
    }
    if (!put_copy(copy_size_)) return false;
  }
  return true;
}

// Shares the next `size` bytes of the pending copy into the new file at its
// end, the buffer being empty. False when the file system would not: they are
// written then, and so is everything after them.
bool NewFileWriter::share(uint64_t size) {
  if (platform::share_file_range_at(from_, to_, copy_from_, pos_, size) != 0) {
    block_ = 0;
    return false;
  }
  // A share leaves the file's position where it was: from here on every
  // write names its offset.
  positioned_ = true;
  pos_ += size;
  copy_from_ += size;
  copy_size_ -= size;
  return true;
}

// Writes the next `size` bytes of the pending copy: from the view where there
// is one, else read from the old file through the buffer.
bool NewFileWriter::put_copy(uint64_t size) {
  if (view_ != nullptr && copy_from_ + size <= view_->length) return put_viewed(size);
  while (size > 0) {
    if (fill_ == buffer_.size() && !flush_buffer()) return false;
    const size_t now = static_cast<size_t>(std::min<uint64_t>(size, buffer_.size() - fill_));
    const int64_t got = platform::read_at(from_, copy_from_, buffer_.data() + fill_, now);
    if (got != static_cast<int64_t>(now)) {
      read_failed_ = true;
      error_ = got < 0 ? platform::last_error() : platform::short_read_error();
      return false;
    }
    fill_ += now;
    pos_ += now;
    copy_from_ += now;
    copy_size_ -= now;
    size -= now;
  }
  return true;
}

// The same from the view, a piece at a time: a long piece has its pages
// brought in by one call first (faulting them in one by one inside the write
// costs more than the copy itself: addarea and addnode, 0.82x of the floor
// against 0.99x read through the buffer), and they go again once it is
// written, so that the save holds a piece of the file at a time, not all of
// it. Pages of a copy hold the old file's bytes unchanged: letting them go
// loses nothing.
bool NewFileWriter::put_viewed(uint64_t size) {
  while (size > 0) {
    const size_t at = static_cast<size_t>(copy_from_);
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(size, PIECE_BYTES));
    if (piece >= BUFFER_BYTES) platform::load_view_pages(*view_, at, piece);
    if (!emit(view_->bytes + at, piece)) return false;
    if (piece >= BUFFER_BYTES) platform::release_view_pages(*view_, at, piece);
    copy_from_ += piece;
    copy_size_ -= piece;
    size -= piece;
  }
  return true;
}

bool NewFileWriter::emit(const uint8_t* bytes, size_t size) {
  if (size >= BUFFER_BYTES) {
    if (!flush_buffer()) return false;
    for (size_t done = 0; done < size;) {
      const size_t piece = std::min(PIECE_BYTES, size - done);
      if (!write_out(bytes + done, piece, pos_)) return false;
      pos_ += piece;
      done += piece;
    }
    return true;
  }
  while (size > 0) {
    if (fill_ == buffer_.size() && !flush_buffer()) return false;
    const size_t now = std::min(size, buffer_.size() - fill_);
    std::memcpy(buffer_.data() + fill_, bytes, now);
    fill_ += now;
    pos_ += now;
    bytes += now;
    size -= now;
  }
  return true;
}

bool NewFileWriter::flush_buffer() {
  if (fill_ == 0) return true;
  if (!write_out(buffer_.data(), fill_, pos_ - fill_)) return false;
  fill_ = 0;
  return true;
}

// Writes `size` bytes that belong at `at` of the new file: at its position
// while nothing was shared (the bytes go out in order), else at their offset.
bool NewFileWriter::write_out(const uint8_t* bytes, size_t size, uint64_t at) {
  const int64_t written = positioned_ ? platform::write_at(to_, at, bytes, size) : platform::write_fully(to_, bytes, size);
  if (written != static_cast<int64_t>(size)) {
    error_ = platform::last_error();
    return false;
  }
  unsent_ += size;
  if (unsent_ >= PIECE_BYTES) {
    const uint64_t end = at + size;
    if (end > sent_up_to_) platform::start_writeback(to_, sent_up_to_, end - sent_up_to_);
    sent_up_to_ = std::max(sent_up_to_, end);
    unsent_ = 0;
  }
  return true;
}
