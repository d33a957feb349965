// edit: the configuration's JSON document in the sysop's editor, as crontab -e
// and visudo do it: checked when the editor ends, and saved as every edit
// saves.
#include "document/document.h"
#include "document/document_commands.h"

#include "base/digest.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "diff/dry_run_changes.h"
#include "platform/platform.h"
#include "store/config_session.h"
#include "store/config_store.h"

#include <optional>
#include <string>

namespace {

// The document's file, removed when the command ends unless it holds changes
// that were not saved: those are the sysop's work, and the message names
// the file.
class EditedFile {
 public:
  EditedFile() = default;
  ~EditedFile() {
    if (fd >= 0) platform::close_file(fd);
    if (!path.empty() && !keep) platform::remove_file(path.c_str());
  }
  EditedFile(const EditedFile&) = delete;
  EditedFile& operator=(const EditedFile&) = delete;

  std::string path;
  int fd = -1;
  bool keep = false;
};

// The digest of the file's bytes, or nothing after the message.
std::optional<std::string> digest_of_file(const std::string& path) {
  const int fd = platform::open_read_only(path.c_str());
  if (fd < 0) {
    err_sys(platform::last_error(), "Can't open %s", path.c_str());
    return std::nullopt;
  }
  Digest digest;
  const int64_t length = platform::file_length(fd);
  const int error = length < 0 ? platform::last_error() : digest.add_file(fd, 0, static_cast<uint64_t>(length));
  platform::close_file(fd);
  if (error != 0) {
    err_sys(error, "Can't read %s", path.c_str());
    return std::nullopt;
  }
  return digest.text();
}

// Asks on the terminal whether to edit again; false for anything but yes.
bool ask_again() {
  err_line("Edit again? [y/n]");
  flush_output();
  std::string answer;
  char c = 0;
  while (platform::read_fully(0, &c, 1) == 1 && c != '\n') answer += c;
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

// Writes the document of the configuration into the file. Returns 0 with its
// digest, or the exit code after the message.
int write_dump(ConfigSession& session, EditedFile& file, std::string& digest_text) {
  ConfigSession report(session.location(), Access::report);
  const int opened = report.open();
  if (opened != 0) return opened;
  Digest digest;
  int error = 0;
  const int dumped = dump_configuration([&](std::string_view text) {
    digest.add(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (error == 0 && platform::write_fully(file.fd, text.data(), text.size()) != static_cast<int64_t>(text.size()))
      error = platform::last_error();
  });
  if (dumped != 0) return report.finish(dumped);
  if (error != 0 || platform::close_file(file.fd) != 0) {
    if (error == 0) error = platform::last_error();
    err_sys(error, "Can't write %s", file.path.c_str());
    file.fd = -1;
    return report.finish(EXIT_REFUSED);
  }
  file.fd = -1;
  digest_text = digest.text();
  return report.finish(EXIT_OK);
}

int run(CommandWords&, ConfigSession& session) {
  const char* editor = platform::env_value("VISUAL");
  if (editor == nullptr || editor[0] == '\0') editor = platform::env_value("EDITOR");
  if (editor == nullptr || editor[0] == '\0') {
    err_cli("no editor: set VISUAL or EDITOR to the editor to use");
    return EXIT_REFUSED;
  }
  EditedFile file;
  file.fd = platform::create_named_temp_file(".json", file.path);
  if (file.fd < 0) {
    err_sys(platform::last_error(), "Can't make a file for the document");
    file.path.clear();
    return EXIT_REFUSED;
  }
  // The semaphore is not held while the editor is open: the dump's digest
  // tells, when the document comes back, whether the file changed meanwhile.
  std::string dumped;
  const int written = write_dump(session, file, dumped);
  if (written != 0) return written;

  LoadedDocument document;
  for (;;) {
    flush_output();
    const int status = platform::run_editor(editor, file.path.c_str());
    if (status < 0) {
      err_sys(platform::last_error(), "Can't start the editor %s", editor);
      return EXIT_REFUSED;
    }
    const std::optional<std::string> edited = digest_of_file(file.path);
    if (!edited) return EXIT_REFUSED;
    const bool unchanged = *edited == dumped;
    // An editor that failed (or was interrupted) gave no answer, even when
    // the document is as dumped: the edit fails, as crontab -e takes it.
    // A changed document is kept for the sysop.
    file.keep = !unchanged;
    if (status != 0) {
      if (unchanged)
        err_line("The editor ended with status %d; nothing was written", status);
      else
        err_line("The editor ended with status %d; nothing was written. The document is kept in %s", status,
                 file.path.c_str());
      return EXIT_REFUSED;
    }
    if (unchanged) {
      out_line("No changes made");
      return EXIT_OK;
    }
    const int fd = platform::open_read_only(file.path.c_str());
    if (fd < 0) {
      err_sys(platform::last_error(), "Can't open %s", file.path.c_str());
      return EXIT_REFUSED;
    }
    const int read = read_document(fd, file.path, document);
    platform::close_file(fd);
    if (read == 0) break;
    // Without a person to ask, the run gives up, as crontab -e does.
    if (!platform::is_terminal(0) || !platform::is_terminal(2) || !ask_again()) {
      err_line("Nothing was written; the document is kept in %s", file.path.c_str());
      return EXIT_REFUSED;
    }
  }

  ConfigSession edit(session.location(), Access::edit, session.mode());
  const int opened = edit.open();
  if (opened != 0) {
    err_line("The document is kept in %s", file.path.c_str());
    return opened;
  }
  int placed = put_document_in_place(document, file.path, "run edit again", edit);
  // A dry run shows what the load would change, as every edit's does.
  if (placed == EXIT_OK && session.mode() == RunMode::dry_run && config_to_save())
    placed = show_dry_run_changes(session.location());
  const int result = edit.finish(placed);
  file.keep = result != EXIT_OK;
  if (file.keep) err_line("The document is kept in %s", file.path.c_str());
  return result;
}

}  // namespace

// The row opens nothing: the command reads the configuration for the dump,
// lets it go while the editor is open, and opens it for the edit afterwards.
constexpr CommandRow EDIT_COMMAND = {
    "edit", nullptr, 0, 0, 0, Access::none, "tarvik edit", UsageBlock::later, "", NO_MASKS, nullptr, run,
};
