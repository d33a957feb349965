// Swapping fastecho.cfg and fastecho.bak for undo, without a moment in which
// FastEcho would find no configuration or half of one.
#include "store/backup_swap.h"

#include "base/exit_codes.h"
#include "base/message.h"
#include "platform/platform.h"
#include "store/config_checks.h"
#include "store/config_path.h"
#include "store/edit_lock.h"
#include "store/layout.h"
#include "store/store_backend.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies are made in pieces of this size, so that the small-memory build never
// holds a whole configuration.
constexpr size_t COPY_PIECE = 16384;

// The load's checks on the open backup: its length, the header (revision,
// length rule, record sizes) and the extension blocks, with the checks every
// store makes before it trusts the file. Returns 0, or the exit code after the
// message.
int check_backup_file(int fd, const std::string& path) {
  uint8_t header[HEADER_SIZE];
  uint64_t length = 0;
  const int checked = read_checked_header(fd, path.c_str(), header, length);
  if (checked != 0) return checked;
  ExtensionBlocks blocks;
  const int found = find_blocks(header, store_packer_block_type(), [&](uint64_t offset, uint8_t* head) {
    return read_checked_at(fd, path.c_str(), offset, head, BLOCK_HEAD_SIZE);
  }, blocks);
  return found != 0 ? found : store_check_blocks(blocks);
}

// A copy of the file at `from` under `to`, written, synced and closed, with
// the permissions and owner of the file it copies. Returns 0, or -1 with the
// error; a partial copy is removed.
int write_copy(const std::string& from, const std::string& to, int& error) {
  const int in = platform::open_read_only(from.c_str());
  if (in < 0) {
    error = platform::last_error();
    return -1;
  }
  platform::FileOwnership ownership;
  if (platform::file_ownership(in, ownership) != 0) ownership = platform::FileOwnership{};
  const int out = platform::create_exclusive(to.c_str());
  if (out < 0) {
    error = platform::last_error();
    platform::close_file(in);
    return -1;
  }
  platform::apply_ownership(out, ownership);
  std::vector<uint8_t> piece(COPY_PIECE);
  bool ok = true;
  for (;;) {
    const int64_t got = platform::read_fully(in, piece.data(), piece.size());
    if (got < 0) {
      error = platform::last_error();
      ok = false;
      break;
    }
    if (got == 0) break;
    const int64_t written = platform::write_fully(out, piece.data(), static_cast<size_t>(got));
    if (written != got) {
      error = platform::last_error();
      ok = false;
      break;
    }
  }
  platform::close_file(in);
  if (ok && platform::sync_file(out) != 0) {
    error = platform::last_error();
    ok = false;
  }
  if (platform::close_file(out) != 0 && ok) {
    error = platform::last_error();
    ok = false;
  }
  if (ok) return 0;
  platform::remove_file(to.c_str());
  return -1;
}

// Gives the current configuration the name `staged` too: a hard link, or a
// copy on a file system without them. The copy is written as fastecho.new and
// takes the name `staged` only once it is complete and synced: the next run
// takes any fastecho.prv that is not the configuration itself for the replaced
// file of a rotation cut short, and half a copy must never become the backup.
// Returns 0, or -1 with the error.
int stage_current(const std::string& config, const std::string& staged, int& error) {
  if (platform::link_file(config.c_str(), staged.c_str()) == 0) return 0;
  error = platform::last_error();
  if (!platform::is_no_hard_link_error(error)) return -1;
  const std::string copy = sibling_of(config, "new");
  if (write_copy(config, copy, error) != 0) return -1;
  if (platform::rename_file(copy.c_str(), staged.c_str()) != 0) {
    error = platform::last_error();
    platform::remove_file(copy.c_str());
    return -1;
  }
  return 0;
}

// True when both files could be read to their ends and hold the same bytes.
bool same_bytes(const std::string& first, const std::string& second) {
  const int one = platform::open_read_only(first.c_str());
  if (one < 0) return false;
  const int other = platform::open_read_only(second.c_str());
  if (other < 0) {
    platform::close_file(one);
    return false;
  }
  const int64_t length = platform::file_length(one);
  bool same = length >= 0 && platform::file_length(other) == length;
  std::vector<uint8_t> piece(COPY_PIECE), other_piece(COPY_PIECE);
  while (same) {
    const int64_t got = platform::read_fully(one, piece.data(), piece.size());
    const int64_t other_got = platform::read_fully(other, other_piece.data(), other_piece.size());
    same = got >= 0 && got == other_got &&
           std::memcmp(piece.data(), other_piece.data(), static_cast<size_t>(got)) == 0;
    if (got == 0) break;
  }
  platform::close_file(one);
  platform::close_file(other);
  return same;
}

// What a fastecho.prv beside the configuration is.
enum class Staged {
  none,      // there is none
  current,   // the configuration itself: a run ended before its new file was in place
  replaced,  // the configuration before the last change: a run ended before it became fastecho.bak
};

Staged staged_kind(const std::string& config, const std::string& staged) {
  if (!platform::file_exists(staged.c_str())) return Staged::none;
  // An undo without hard links stages a copy: a file of its own with the
  // configuration's bytes, not yet the backup.
  if (platform::same_file(config.c_str(), staged.c_str()) || same_bytes(config, staged)) return Staged::current;
  return Staged::replaced;
}

}  // namespace

int finish_interrupted_rotation(int& error) {
  const std::string config = edit_target_path();
  const std::string staged = sibling_of(config, "prv");
  switch (staged_kind(config, staged)) {
    case Staged::none:
      return 0;
    case Staged::current:
      platform::remove_file(staged.c_str());
      return 0;
    case Staged::replaced:
      break;
  }
  if (platform::rename_file(staged.c_str(), sibling_of(config, "bak").c_str()) == 0) return 0;
  error = platform::last_error();
  return -1;
}

int check_backup() {
  const std::string config = edit_target_path();
  const std::string backup = sibling_of(config, "bak");
  const std::string staged = sibling_of(config, "prv");
  // Only a run that holds the edit lock may take fastecho.prv for left over;
  // a dry run checks the file that the undo would put in place.
  const bool tidies = edit_lock_held();
  const Staged kind = staged_kind(config, staged);
  if (kind == Staged::current && tidies) platform::remove_file(staged.c_str());
  const std::string& checked = kind == Staged::replaced ? staged : backup;

  if (!platform::file_exists(checked.c_str())) {
    err_line("Nothing to undo: %s does not exist", checked.c_str());
    return EXIT_REFUSED;
  }
  const int fd = platform::open_read_only(checked.c_str());
  if (fd < 0) {
    err_sys(platform::last_error(), "Can't open %s", checked.c_str());
    return EXIT_REFUSED;
  }
  const int result = check_backup_file(fd, checked);
  platform::close_file(fd);
  // The load's messages do not say which file they are about.
  if (result != 0) {
    err_line("Can't undo: %s would not load", checked.c_str());
    return result;
  }
  if (kind == Staged::replaced && tidies && platform::rename_file(staged.c_str(), backup.c_str()) != 0) {
    err_sys(platform::last_error(), "Can't rename %s to %s", staged.c_str(), backup.c_str());
    return store_save_failure();
  }
  return 0;
}

int swap_with_backup() {
  const std::string config = edit_target_path();
  const std::string backup = sibling_of(config, "bak");
  const std::string staged = sibling_of(config, "prv");

  // A fastecho.new can only be left by an interrupted save or undo: this run
  // holds the edit lock, so no live run of ours is writing one.
  const std::string left_over = sibling_of(config, "new");
  if (platform::file_exists(left_over.c_str())) platform::remove_file(left_over.c_str());
  // Closed before it is renamed over: Windows cannot replace an open file.
  close_loaded_config();

  // Between the rename that puts the backup in place and the one that names
  // the old file fastecho.bak, a break would leave no fastecho.bak.
  platform::BreakGuard hold;
  int error = 0;
  if (stage_current(config, staged, error) != 0) {
    err_sys(error, "Can't keep %s as %s", config.c_str(), staged.c_str());
    return store_save_failure();
  }
  // The one step that changes what FastEcho reads, and it is atomic: before
  // it the current configuration, after it the backup.
  if (platform::rename_file(backup.c_str(), config.c_str()) != 0) {
    err_sys(platform::last_error(), "Can't rename %s to %s", backup.c_str(), config.c_str());
    platform::remove_file(staged.c_str());
    return store_save_failure();
  }
  hold.hold_until_exit();

  if (platform::rename_file(staged.c_str(), backup.c_str()) != 0) {
    err_sys(platform::last_error(), "Can't rename %s to %s", staged.c_str(), backup.c_str());
    err_line("The configuration that was replaced is in %s", staged.c_str());
  }
  const std::string directory = directory_name(config);
  if (platform::sync_directory(directory.c_str()) != 0)
    err_sys(platform::last_error(), "Can't sync directory %s", directory.c_str());
  return EXIT_OK;
}
