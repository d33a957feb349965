// The configuration of a document takes the place of the open one, unless the
// file changed since the dump: a robot's edit in between is never silently
// overwritten.
#include "document/document.h"

#include "base/exit_codes.h"
#include "base/message.h"
#include "store/config_session.h"
#include "store/config_store.h"

#include <optional>
#include <utility>

int put_document_in_place(LoadedDocument& document, const std::string& name, const char* again,
                          ConfigSession& session) {
  const std::string& config = session.location().path;
  const std::optional<std::string> current = loaded_file_digest();
  if (!current) return EXIT_REFUSED;
  if (!force_load()) {
    if (document.source_digest.empty()) {
      err_cli("%s names no digest of the configuration it was dumped from; give --force to load it anyway",
              name.c_str());
      return EXIT_REFUSED;
    }
    if (document.source_digest != *current) {
      err_cli("%s has changed since %s was dumped from it; %s, or give --force to replace it anyway",
              config.c_str(), name.c_str(), again);
      return EXIT_REFUSED;
    }
  }
  if (document.digest == *current) {
    out_line("No changes made");
    return EXIT_OK;
  }
  replace_config(std::move(document.front), document.tables_fd, document.tables_length);
  document.tables_fd = -1;
  return EXIT_OK;
}
