// Prints a benchmark run as markdown tables: every command's time and peak
// memory against its floor, the least the simplest tools take for the same work.
#include "results.h"

#include <cstdio>
#include <ctime>

#include "measure.h"

namespace bench {

namespace {

std::string format_ms(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, ms < 10 ? "%.2f ms" : ms < 100 ? "%.1f ms" : "%.0f ms", ms);
  // Returning the array builds a std::string from it, so the text outlives the local buffer.
  return text;
}

// Decimal megabytes (10^6 bytes), used for file sizes; memory goes through format_mib, which
// counts in 1024s.
std::string format_mb(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  return text;
}

// A size in bytes that may be a few blocks: in kB below a tenth of a megabyte.
std::string format_bytes(long bytes) {
  // The limit is where one decimal of a megabyte starts to show something: 100000 gives "0.1 MB",
  // while 8192 goes on to the kB branch and gives "8 kB".
  if (bytes >= 100000) return format_mb(static_cast<double>(bytes));
  char text[32];
  std::snprintf(text, sizeof text, "%.0f kB", static_cast<double>(bytes) / 1e3);
  return text;
}

std::string format_mib(long kib) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(kib) / 1024);
  return text;
}

std::string format_ratio(double r) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f×", r);
  return text;
}

// Where blocks are shared, a save writes only part of the file: this table
// shows how much, and what writing that much alone costs against the floor,
// the least any program can take for the edit there.
void print_written(const std::vector<Binary>& binaries, const std::vector<Row>& rows) {
  // A negative count marks a row with no known figure. Looking for one usable row first keeps the
  // heading and an empty table from being printed. Zero counts as known.
  bool any = false;
  for (const Row& row : rows) any = any || row.written_bytes >= 0;
  if (!any) return;
  // Needs at least one build. The written bytes belong to the first build's saved file, so its
  // label heads the table and its ratio fills the last column.
  const std::string& label = binaries.front().label;
  std::printf("\nThe edits where blocks are shared: the bytes of the file %s saved that it wrote (not shared with the "
              "old file), and `dd ... bs=1M iflag=count_bytes count=<those bytes> conv=fsync`, the durable write of "
              "that many bytes alone, against the same floor:\n\n",
              label.c_str());
  std::printf("| file | fs | command | written | of the file | written alone | × | %s × |\n", label.c_str());
  std::printf("|---|---|---|--:|--:|--:|--:|--:|\n");
  for (const Row& row : rows) {
    if (row.written_bytes < 0) continue;
    // 1500000 bytes written of a 6000000 byte file is a share of 0.25, shown as "25%". A file size
    // of zero gives 0 instead of a division by zero.
    const double share = row.file_size > 0 ? static_cast<double>(row.written_bytes) / static_cast<double>(row.file_size) : 0;
    char share_text[32];
    std::snprintf(share_text, sizeof share_text, "%.0f%%", 100 * share);
    // When the edit wrote no blocks of its own there is no separate write to show, so those two
    // cells stay blank while the row keeps its eight columns.
    const bool timed = row.written_bytes > 0;
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", row.file.c_str(), row.fs.c_str(), row.command.c_str(),
                format_bytes(row.written_bytes).c_str(), share_text,
                timed ? format_ms(row.written_alone_ms).c_str() : "",
                timed ? format_ratio(row.written_alone_ratio).c_str() : "",
                format_ratio(row.ratio.front()).c_str());
  }
}

// The rows set against another command, each build against its own figure.
void print_versus(const std::vector<Binary>& binaries, const std::vector<Versus>& rows) {
  if (rows.empty()) return;
  std::printf("\nBatches and diff, each build against the figure of what the row names (× is the median of the "
              "rounds' ratios):\n\n| file | command | against | rounds |");
  // Continues the heading line begun above. The four cells per build here must match the four
  // alignment marks and the four values printed per build below, or the markdown columns shift.
  for (const Binary& b : binaries) std::printf(" %s | against | × | RSS |", b.label.c_str());
  std::printf("\n|---|---|---|--:|");
  for (size_t i = 0; i < binaries.size(); ++i) std::printf("--:|--:|--:|--:|");
  std::printf("\n");
  for (const Versus& row : rows) {
    std::printf("| %s | %s | %s | %d |", row.file.c_str(), row.command.c_str(), row.against.c_str(), row.rounds);
    // The row's vectors run parallel, one entry per build in the order of `binaries`; against_ms,
    // ratio and rss_kib must be at least as long as ms.
    for (size_t i = 0; i < row.ms.size(); ++i)
      std::printf(" %s | %s | %s | %s |", format_ms(row.ms[i]).c_str(), format_ms(row.against_ms[i]).c_str(),
                  format_ratio(row.ratio[i]).c_str(), format_mib(row.rss_kib[i]).c_str());
    std::printf("\n");
  }
}

// The targets of dump and load: at most DOCUMENT_RATIO times the floor; a
// peak RSS of tarvik at most DOCUMENT_RSS_FACTOR times the file, of
// tarvik-small at most DOCUMENT_SMALL_KIB above its own usage text's.
constexpr double DOCUMENT_RATIO = 5;
constexpr long DOCUMENT_RSS_FACTOR = 3;
// In KiB, like the measured peaks it is added to.
constexpr long DOCUMENT_SMALL_KIB = 4 * 1024;

// rfind with position 0 can match only at the start, so this is a prefix test: a label with
// something appended to "tarvik-small" still counts as the small build.
bool is_small_build(const Binary& binary) { return binary.label.rfind("tarvik-small", 0) == 0; }

// dump and load against their floors, each build beside its targets.
void print_documents(const std::vector<Binary>& binaries, const std::vector<Row>& rows,
                     const std::vector<Row>& documents) {
  if (documents.empty()) return;
  // Each build's peak for its usage text, taken from the main table's rows and indexed like
  // `binaries`. Without such a row the zeros stay, and a small build's target is the fixed
  // allowance alone; with several, the last one counts.
  std::vector<long> usage_kib(binaries.size(), 0);
  for (const Row& row : rows)
    if (row.command == "usage text") usage_kib = row.rss_kib;
  std::printf("\ndump and load against their floors (dump: `cat fastecho.cfg dump.json >/dev/null`, load: the "
              "durable copy), each build beside its targets: at most %.0f× the floor; a peak RSS of at most %ld× the "
              "file (tarvik) or of its usage text's and %ld MiB (tarvik-small):\n\n| file | command | floor |",
              DOCUMENT_RATIO, DOCUMENT_RSS_FACTOR, DOCUMENT_SMALL_KIB / 1024);
  for (const Binary& b : binaries) std::printf(" %s | × | RSS | targets |", b.label.c_str());
  std::printf("\n|---|---|--:|");
  for (size_t i = 0; i < binaries.size(); ++i) std::printf("--:|--:|--:|---|");
  std::printf("\n");
  for (const Row& row : documents) {
    std::printf("| %s | %s | %s |", row.file.c_str(), row.command.c_str(), format_ms(row.floor_ms).c_str());
    for (size_t i = 0; i < row.ms.size(); ++i) {
      // Both branches yield KiB. A small build whose usage text peaks at 1000 KiB may use 5096.
      // For other builds the file size is in bytes, hence the division: 6000000 bytes allow
      // 18000000 / 1024 = 17578 KiB, shown as 17.2 MiB.
      const long rss_target = is_small_build(binaries[i]) ? usage_kib[i] + DOCUMENT_SMALL_KIB
                                                           : DOCUMENT_RSS_FACTOR * row.file_size / 1024;
      // Limits are inclusive and compare the unrounded figures, so a ratio of 5.004 misses the
      // target although it prints as "5.00×".
      const bool time_met = row.ratio[i] <= DOCUMENT_RATIO;
      const bool rss_met = row.rss_kib[i] <= rss_target;
      // Once both met and both missed are ruled out, exactly one target was missed, so testing the
      // time alone settles which.
      const std::string verdict = time_met && rss_met ? "met"
                                  : !time_met && !rss_met ? "both missed"
                                  : !time_met ? "time missed" : "RSS missed";
      std::printf(" %s | %s | %s | ≤ %.0f×, ≤ %s: %s |", format_ms(row.ms[i]).c_str(), format_ratio(row.ratio[i]).c_str(),
                  format_mib(row.rss_kib[i]).c_str(), DOCUMENT_RATIO, format_mib(rss_target).c_str(), verdict.c_str());
    }
    std::printf("\n");
  }
}

}  // namespace

void print_results(const std::vector<Binary>& binaries, const std::string& work, const std::vector<Subject>& subjects,
                   const std::vector<Row>& rows, const std::vector<Versus>& versus, const std::vector<Row>& documents,
                   const std::vector<std::string>& notes, const std::vector<std::string>& warnings) {
  char date[64];
  std::time_t now = std::time(nullptr);
  // gmtime supplies the broken-down time, which is what makes the literal "UTC" in the format
  // true.
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  const std::string machine = machine_line();

  std::printf("Benchmark of %zu build%s, %s\n\n", binaries.size(), binaries.size() > 1 ? "s" : "", date);
  std::printf("- Machine: %s; work directory on %s.\n", machine.c_str(), file_system_of(work).c_str());
  for (const Subject& s : subjects)
    std::printf("- %s: %s, %u nodes, %u areas (max_areas %u, %d subscriptions a node); medians of %d round%s.\n",
                s.shape.label.c_str(), format_mb(static_cast<double>(s.size)).c_str(), s.shape.nodes, s.shape.areas,
                s.shape.max_areas, s.shape.subscriptions, s.rounds, s.rounds == 1 ? "" : "s");
  std::printf("- Floor: reports `cat fastecho.cfg <its report> >/dev/null`, edits `dd if=fastecho.cfg of=copy bs=1M "
              "conv=fsync`; × is the median of the rounds' ratios to it. The timed reports, like the floor, write to "
              "/dev/null (each is kept once beforehand, untimed, and checked). RSS is the peak resident set "
              "(wait4).\n");
  for (const std::string& note : notes) std::printf("- %s\n", note.c_str());
  // The leading newline leaves a blank line after the bullet list, so that markdown starts a table
  // here.
  std::printf("\n| file | fs | command | floor |");
  for (const Binary& b : binaries) std::printf(" %s | × | RSS |", b.label.c_str());
  std::printf("\n|---|---|---|--:|");
  for (size_t i = 0; i < binaries.size(); ++i) std::printf("--:|--:|--:|");
  std::printf("\n");
  for (const Row& row : rows) {
    // The usage text has no floor to be set against: its floor and ratio cells are left blank, but
    // still printed to hold the columns.
    const bool usage = row.command == "usage text";
    std::printf("| %s | %s | %s | %s |", row.file.c_str(), row.fs.c_str(), row.command.c_str(),
                usage ? "" : format_ms(row.floor_ms).c_str());
    for (size_t i = 0; i < row.ms.size(); ++i)
      std::printf(" %s | %s | %s |", format_ms(row.ms[i]).c_str(), usage ? "" : format_ratio(row.ratio[i]).c_str(),
                  format_mib(row.rss_kib[i]).c_str());
    std::printf("\n");
  }
  print_written(binaries, rows);
  print_versus(binaries, versus);
  // Gets the main rows as well, since the small build's memory target is derived from the usage
  // text row among them.
  print_documents(binaries, rows, documents);
  if (!warnings.empty()) {
    std::printf("\n%zu warning%s:\n", warnings.size(), warnings.size() > 1 ? "s" : "");
    for (const std::string& w : warnings) std::printf("- %s\n", w.c_str());
  }
}

}  // namespace bench
