// Prints a benchmark run as one markdown table, with the targets under it.
#include "results.h"

#include <cstdio>
#include <ctime>
#include <functional>

#include "measure.h"

namespace bench {

namespace {

std::string format_ms(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, ms < 10 ? "%.2f ms" : ms < 100 ? "%.1f ms" : "%.0f ms", ms);
  return text;
}

// Megabytes here are decimal, 10^6 bytes, unlike the binary MiB used for memory.
std::string format_mb(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  return text;
}

// A size in bytes that may be a few blocks: in kB below a tenth of a megabyte.
std::string format_bytes(long bytes) {
  // 100000 bytes give "0.1 MB", 4096 give "4 kB".
  if (bytes >= 100000) return format_mb(static_cast<double>(bytes));
  char text[32];
  std::snprintf(text, sizeof text, "%.0f kB", static_cast<double>(bytes) / 1e3);
  return text;
}

// Takes KiB, the unit of `rss_kib`: 2560 gives "2.5 MiB".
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

// The targets of the issues that asked for this benchmark, one line per target
// and build: met, or the rows that miss it.
void print_targets(const std::vector<Binary>& binaries, const std::vector<Row>& rows) {
  const long MIB = 1024;  // in KiB
  const size_t count = binaries.size();
  // The baseline of the usage-text target, one entry per build. Without a usage row it stays at
  // zero, and that target's limit is then 1 MiB flat.
  std::vector<long> usage_kib(count);
  for (const Row& row : rows)
    if (row.kind == Kind::usage) usage_kib = row.rss_kib;
  // The small-memory build is held against the first build that is not it.
  auto is_small = [&](size_t i) { return binaries[i].label.find("small") != std::string::npos; };
  // `count` stands for "no such build"; the target that compares times with the full build then
  // applies to no row.
  size_t full = count;
  for (size_t i = 0; i < count && full == count; ++i)
    if (!is_small(i)) full = i;

  // A target holds where value <= limit.
  struct Target {
    std::string text;
    // Such a target is checked only for builds with "small" in their label.
    bool small_only;
    // Asked before `value` and `limit`, so those two may rely on what it lets through: the targets
    // on ratios leave out usage rows, which need not have any.
    std::function<bool(const Row&)> applies;
    // Both take the row and the index of the build, and must give the same unit, which `format`
    // then prints.
    std::function<double(const Row&, size_t)> value, limit;
    std::function<std::string(double)> format;
  };
  auto ratio = [](const Row& r, size_t i) { return r.ratio[i]; };
  auto rss = [](const Row& r, size_t i) { return static_cast<double>(r.rss_kib[i]); };
  auto mib = [](double kib) { return format_mib(static_cast<long>(kib)); };
  auto times = [](double r) { return format_ratio(r); };
  // The inner lambda copies `limit`, because the parameter is gone by the time a target calls it.
  auto fixed = [](double limit) { return [limit](const Row&, size_t) { return limit; }; };
  auto large = [](const Row& r) { return r.file == "large"; };
  // The lambdas that capture by reference use this function's locals, so the list must not outlive
  // the call. Memory is compared in KiB: an edit of a 1048576-byte file may take 1024 + 2048 =
  // 3072 KiB, or 3.0 MiB.
  const std::vector<Target> targets = {
      {"large file: check node all and check area all ≤ 3× the floor, list areas ≤ 1×", false,
       [&](const Row& r) { return large(r) && r.kind == Kind::report; }, ratio,
       [](const Row& r, size_t) { return r.command.rfind("list", 0) == 0 ? 1.0 : 3.0; }, times},
      {"large file: every edit ≤ 1.1× the durable copy on ext4", false,
       [&](const Row& r) { return large(r) && r.kind == Kind::edit && !r.reflink && r.fs == "ext4"; }, ratio,
       fixed(1.1), times},
      {"large file: every edit ≤ 0.5× the durable copy on XFS or btrfs", false,
       [&](const Row& r) { return large(r) && r.kind == Kind::edit && r.reflink; }, ratio, fixed(0.5), times},
      {"peak RSS of every edit ≤ the file's size + 2 MiB", false,
       [](const Row& r) { return r.kind == Kind::edit && !r.refused; }, rss,
       [&](const Row& r, size_t) { return static_cast<double>(r.file_size / 1024 + 2 * MIB); }, mib},
      {"maximum: peak RSS of every report ≤ 8 MiB", false,
       [](const Row& r) { return r.file == "maximum" && r.kind == Kind::report; }, rss, fixed(8 * MIB), mib},
      {"peak RSS of every command ≤ 1 MiB above the usage text's", true,
       [](const Row& r) { return r.kind != Kind::usage; }, rss,
       [&](const Row&, size_t i) { return static_cast<double>(usage_kib[i] + MIB); }, mib},
      {"large file: every command ≤ 3× the time of " + (full < count ? binaries[full].label : "a full build"),
       true, [&](const Row& r) { return full < count && large(r) && r.kind != Kind::usage; },
       [&](const Row& r, size_t i) { return r.ms[full] > 0 ? r.ms[i] / r.ms[full] : 0; }, fixed(3), times},
  };
  std::printf("\nTargets:\n");
  for (size_t i = 0; i < count; ++i) {
    for (const Target& target : targets) {
      if (target.small_only && !is_small(i)) continue;
      int applied = 0, missed = 0;
      const Row* worst = nullptr;
      double worst_excess = 0;
      for (const Row& row : rows) {
        if (!target.applies(row)) continue;
        ++applied;
        const double value = target.value(row, i), limit = target.limit(row, i);
        if (value <= limit) continue;
        ++missed;
        // The worst row is the one furthest over its limit in proportion, since limits differ
        // between rows: 1.5 against 1 (1.5) outranks 3.3 against 3 (1.1).
        if (worst == nullptr || value / limit > worst_excess) worst = &row, worst_excess = value / limit;
      }
      // A target that no row falls under gets no line, rather than an empty "met".
      if (applied == 0) continue;
      std::string result = "met";
      if (worst != nullptr)
        result = "missed by " + std::to_string(missed) + " of " + std::to_string(applied) + ", worst " +
                 worst->command + " (" + worst->file + ", " + worst->fs + ": " +
                 target.format(target.value(*worst, i)) + ")";
      std::printf("- %s, %s: %s\n", binaries[i].label.c_str(), target.text.c_str(), result.c_str());
    }
  }
}

// Where blocks are shared, a save writes only part of the file: this table
// shows how much, and what writing that much alone costs against the floor,
// the least any program can take for the edit there.
void print_written(const std::vector<Binary>& binaries, const std::vector<Row>& rows) {
  // A negative count marks a row without this figure. If all rows are like that, the whole section
  // is left out, heading included.
  bool any = false;
  for (const Row& row : rows) any = any || row.written_bytes >= 0;
  if (!any) return;
  // `written_bytes` belongs to the first build alone, so its label heads the section and its
  // ratio, the front one, fills the last column. There must be at least one build.
  const std::string& label = binaries.front().label;
  std::printf("\nThe edits where blocks are shared: the bytes of the file %s saved that it wrote (not shared with the "
              "old file), and `dd ... bs=1M iflag=count_bytes count=<those bytes> conv=fsync`, the durable write of "
              "that many bytes alone, against the same floor:\n\n",
              label.c_str());
  std::printf("| file | fs | command | written | of the file | written alone | × | %s × |\n", label.c_str());
  std::printf("|---|---|---|--:|--:|--:|--:|--:|\n");
  for (const Row& row : rows) {
    if (row.written_bytes < 0) continue;
    // 250000 bytes of a 1000000-byte file give 0.25, shown as "25%". An empty file gives 0 instead
    // of a division by zero.
    const double share = row.file_size > 0 ? static_cast<double>(row.written_bytes) / static_cast<double>(row.file_size) : 0;
    char share_text[32];
    std::snprintf(share_text, sizeof share_text, "%.0f%%", 100 * share);
    // With no bytes written there is no write to time, so its two cells stay blank; the build's
    // own ratio is still shown.
    const bool timed = row.written_bytes > 0;
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", row.file.c_str(), row.fs.c_str(), row.command.c_str(),
                format_bytes(row.written_bytes).c_str(), share_text,
                timed ? format_ms(row.written_alone_ms).c_str() : "",
                timed ? format_ratio(row.written_alone_ratio).c_str() : "",
                format_ratio(row.ratio.front()).c_str());
  }
  // The edits that no program could make within the target of 0.5× there.
  std::string beyond;
  // Strictly above: a ratio of exactly 0.5 still leaves the target within reach and is not listed.
  for (const Row& row : rows)
    if (row.written_bytes > 0 && row.written_alone_ratio > 0.5)
      beyond += (beyond.empty() ? "" : ", ") + row.command + " (" + row.file + ", " + row.fs + ": " +
                format_ratio(row.written_alone_ratio) + ")";
  if (!beyond.empty()) std::printf("\nWriting its bytes alone takes more than 0.5× the floor: %s.\n", beyond.c_str());
}

}  // namespace

// Everything goes to standard output, in reading order: heading, main table, shared-block table,
// targets, warnings. The `ms`, `ratio` and `rss_kib` of a row are indexed by the position of the
// build in `binaries`, so their order must agree.
void print_results(const std::vector<Binary>& binaries, const std::string& work, const std::vector<Subject>& subjects,
                   const std::vector<Row>& rows, const std::vector<std::string>& notes,
                   const std::vector<std::string>& warnings) {
  char date[64];
  std::time_t now = std::time(nullptr);
  // gmtime, not localtime, because the format text itself says UTC.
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
  // Four fixed columns, then three per build, so two builds make ten. The alignment line below
  // must have the same number of cells or the markdown table breaks.
  std::printf("\n| file | fs | command | floor |");
  for (const Binary& b : binaries) std::printf(" %s | × | RSS |", b.label.c_str());
  std::printf("\n|---|---|---|--:|");
  for (size_t i = 0; i < binaries.size(); ++i) std::printf("--:|--:|--:|");
  std::printf("\n");
  for (const Row& row : rows) {
    // The usage text has no floor to be held against, so its floor and ratio cells stay blank. Its
    // `ratio` is never read here and may be empty.
    const bool usage = row.command == "usage text";
    std::printf("| %s | %s | %s | %s |", row.file.c_str(), row.fs.c_str(), row.command.c_str(),
                usage ? "" : format_ms(row.floor_ms).c_str());
    // The cells follow the length of `row.ms` while the headings follow `binaries`, so each row
    // needs one time per build to line up.
    for (size_t i = 0; i < row.ms.size(); ++i)
      std::printf(" %s | %s | %s |", format_ms(row.ms[i]).c_str(), usage ? "" : format_ratio(row.ratio[i]).c_str(),
                  format_mib(row.rss_kib[i]).c_str());
    std::printf("\n");
  }
  print_written(binaries, rows);
  print_targets(binaries, rows);
  if (!warnings.empty()) {
    std::printf("\n%zu warning%s:\n", warnings.size(), warnings.size() > 1 ? "s" : "");
    for (const std::string& w : warnings) std::printf("- %s\n", w.c_str());
  }
}

}  // namespace bench
