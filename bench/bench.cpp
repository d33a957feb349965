// tarvik_bench: measures every command of one or more tarvik executables on a
// large configuration and on the format's maximum, side by side with what the
// same work costs at the floor (reading the file, or copying it durably), and
// prints one table for the README.
//
//   tarvik_bench --bin <executable> [--bin <executable>]... [--work <dir>]
//                [--rounds <n>] [--max-rounds <n>] [--no-maximum]
//                [--maximum-everywhere] [--fs xfs,btrfs|none]
//
// bench/run builds the release build and runs it; the README's performance
// section says what the table shows. Each run's standard output goes to a
// file, as a robot's would; the floors read the file (and the report) or copy
// it durably, once per round, beside the runs of the builds.
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "configs.h"
#include "measure.h"

namespace bench {

namespace {

volatile std::sig_atomic_t interrupted = 0;
void on_interrupt(int) { interrupted = 1; }

struct Binary {
  std::string path;
  std::string label;  // its file name, made unique
};

struct Options {
  std::vector<Binary> binaries;
  std::string work;
  int rounds = 11;
  int max_rounds = 3;
  bool maximum = true;
  bool maximum_everywhere = false;  // the maximum's edits on the loop images too
  std::vector<std::string> file_systems = {"xfs", "btrfs"};
};

enum class Kind { usage, report, edit };

struct Command {
  std::string title;
  Kind kind;
  std::vector<std::string> args;
  int expected_exit = 0;
};

// One measured file: its bytes on disk in the work directory and what the
// commands are run with.
struct Subject {
  Shape shape;
  Targets targets;
  std::string pristine;  // the file in the work directory
  long size = 0;
  int rounds = 0;
};

// Where the runs happen: the work directory, or a loop-mounted image of
// another file system.
struct Site {
  std::string fs;
  std::string root;
  bool reports = true;  // the reports run only once, on the work directory's file system
};

struct Row {
  std::string file, fs, command;
  Kind kind = Kind::report;
  bool refused = false;   // an edit expected to be refused (a full table)
  bool reflink = false;   // on a loop image of a file system that shares blocks
  long file_size = 0;
  double floor_ms = 0;
  std::vector<double> ms, ratio;
  std::vector<long> rss_kib;
};

std::vector<std::string> warnings;

// Loop images mounted so far, unmounted on every way out.
std::string mounted_work;
std::vector<std::string> mounted;
void unmount_all();

void warn(const std::string& text) {
  std::fprintf(stderr, "warning: %s\n", text.c_str());
  warnings.push_back(text);
}

[[noreturn]] void fail(const std::string& text) {
  std::fprintf(stderr, "tarvik_bench: %s\n", text.c_str());
  unmount_all();
  std::exit(1);
}

std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + path : path;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Options parse_options(int argc, char** argv) {
  Options options;
  auto value = [&](int& i) -> std::string {
    if (i + 1 >= argc) fail(std::string("missing value after ") + argv[i]);
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--bin") options.binaries.push_back({absolute(value(i)), ""});
    else if (arg == "--work") options.work = absolute(value(i));
    else if (arg == "--rounds") options.rounds = std::max(1, std::atoi(value(i).c_str()));
    else if (arg == "--max-rounds") options.max_rounds = std::max(1, std::atoi(value(i).c_str()));
    else if (arg == "--no-maximum") options.maximum = false;
    else if (arg == "--maximum-everywhere") options.maximum_everywhere = true;
    else if (arg == "--fs") {
      std::string list = value(i);
      options.file_systems.clear();
      size_t start = 0;
      while (start <= list.size()) {
        size_t comma = std::min(list.find(',', start), list.size());
        std::string fs = list.substr(start, comma - start);
        if (!fs.empty() && fs != "none") options.file_systems.push_back(fs);
        start = comma + 1;
      }
    } else {
      fail("usage: tarvik_bench [--bin <executable>]... [--work <dir>] [--rounds <n>] [--max-rounds <n>] "
           "[--no-maximum] [--maximum-everywhere] [--fs xfs,btrfs|none]");
    }
  }
  if (options.binaries.empty()) fail("no executable given (--bin)");
  std::map<std::string, int> seen;
  for (Binary& b : options.binaries) {
    if (!file_exists(b.path)) fail("no executable " + b.path);
    b.label = base_name(b.path);
    if (++seen[b.label] > 1) b.label += "#" + std::to_string(seen[b.label]);
  }
  if (options.work.empty()) options.work = absolute("bench-work");
  return options;
}

std::vector<Command> commands_for(const Targets& t) {
  std::vector<Command> c = {
      {"check node all", Kind::report, {"check", "node", "all"}},
      {"check area all", Kind::report, {"check", "area", "all"}},
      {"list areas *", Kind::report, {"list", "areas", "*"}},
      {"subscribe", Kind::edit, {"subscribe", t.node, t.subscribe_area}},
      {"unsubscribe", Kind::edit, {"unsubscribe", t.node, t.unsubscribe_area}},
      {"chnode", Kind::edit, {"chnode", t.node, "pwd", "benchpw", "level", "77"}},
      {"charea", Kind::edit, {"charea", t.charea_area, "M"}},
      {"addnode", Kind::edit, {"addnode", t.new_node, "Bench Sysop", "secret", "HD", "AB", "100"}},
      {"addarea", Kind::edit, {"addarea", "BENCH.NEW.AREA", "Benchmark area", "A", "echomail", "passthru"}},
      {"rmnode", Kind::edit, {"rmnode", t.removed_node}},
      {"rmarea", Kind::edit, {"rmarea", t.removed_area}},
      {"disable", Kind::edit, {"disable", t.node}},
      {"enable", Kind::edit, {"enable", t.passive_node}},
  };
  for (Command& command : c) {
    if ((command.title == "addnode" && t.nodes_full) || (command.title == "addarea" && t.areas_full)) {
      command.title += " (table full: refused)";
      command.expected_exit = 1;
    }
  }
  return c;
}

class Bench {
 public:
  Bench(const Options& options, std::string launcher) : options_(options), launcher_(std::move(launcher)) {}

  // Copies the subject's file and the executables into the site's run directories.
  void prepare(const Site& site, const Subject& subject) {
    if (!make_dirs(site.root + "/sem") || !make_dirs(site.root + "/floor")) fail("can't create " + site.root);
    pristine_ = site.root + "/" + subject.shape.label + ".cfg";
    if (pristine_ != subject.pristine && !fresh_copy(subject.pristine, pristine_)) fail("can't copy " + pristine_);
    pristine_hash_ = file_hash(pristine_);
    env_ = {"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
            "TARVIK_BENCH_SEM=" + site.root + "/sem"};
    run_dirs_.clear();
    for (size_t i = 0; i < options_.binaries.size(); ++i) {
      std::string dir = site.root + "/run-" + std::to_string(i);
      std::string exe = dir + "/" + base_name(options_.binaries[i].path);
      if (!make_dirs(dir) || !fresh_copy(options_.binaries[i].path, exe) || chmod(exe.c_str(), 0755) != 0 ||
          !fresh_copy(pristine_, dir + "/fastecho.cfg"))
        fail("can't prepare " + dir);
      run_dirs_.push_back(dir);
    }
    floor_dir_ = site.root + "/floor";
  }

  Row measure(const Site& site, const Subject& subject, const Command& command) {
    const size_t count = options_.binaries.size();
    Row row{subject.shape.label, site.fs, command.title, command.kind, command.expected_exit != 0, !site.reports,
            subject.size, 0, std::vector<double>(count), std::vector<double>(count), std::vector<long>(count)};
    std::vector<std::vector<double>> ms(count), ratios(count);
    std::vector<double> floor_ms;
    std::vector<uint64_t> out_hash(count), cfg_hash(count);
    const int rounds = command.kind == Kind::usage ? options_.rounds : subject.rounds;
    for (int round = 0; round < rounds && !interrupted; ++round) {
      std::vector<double> this_round(count);
      for (size_t i = 0; i < count; ++i) {
        const std::string& dir = run_dirs_[i];
        if (command.kind == Kind::edit) {
          remove_durably(dir, {"fastecho.bak", "fastecho.new"});
          if (!fresh_copy(pristine_, dir + "/fastecho.cfg")) fail("can't restore " + dir + "/fastecho.cfg");
        }
        std::vector<std::string> argv = {dir + "/" + base_name(options_.binaries[i].path)};
        argv.insert(argv.end(), command.args.begin(), command.args.end());
        Sample s = run(argv, "/dev/null", dir + "/out.txt", dir + "/err.txt");
        ms[i].push_back(s.ms);
        this_round[i] = s.ms;
        row.rss_kib[i] = std::max(row.rss_kib[i], s.rss_kib);
        if (command.kind != Kind::usage && s.exit_code != command.expected_exit) {
          std::string err;
          read_file(dir + "/err.txt", err);
          warn(options_.binaries[i].label + " " + command.title + " on the " + subject.shape.label + " file (" +
               site.fs + ") exited " + std::to_string(s.exit_code) + ", not " +
               std::to_string(command.expected_exit) + (err.empty() ? "" : ": " + err.substr(0, err.find('\n'))));
        }
        if (round == 0) {
          out_hash[i] = file_hash(dir + "/out.txt");
          if (command.kind == Kind::edit) cfg_hash[i] = file_hash(dir + "/fastecho.cfg");
          if (command.kind == Kind::report && i == 0 && !fresh_copy(dir + "/out.txt", floor_dir_ + "/out.txt"))
            fail("can't keep the report for the floor");
        }
      }
      if (command.kind == Kind::usage) continue;
      const double floor = run_floor(command.kind);
      floor_ms.push_back(floor);
      for (size_t i = 0; i < count; ++i) ratios[i].push_back(floor > 0 ? this_round[i] / floor : 0);
    }
    for (size_t i = 0; i < count; ++i) {
      row.ms[i] = median(ms[i]);
      row.ratio[i] = median(ratios[i]);
    }
    row.floor_ms = median(floor_ms);
    check_results(site, subject, command, out_hash, cfg_hash);
    return row;
  }

 private:
  Sample run(const std::vector<std::string>& argv, const std::string& in, const std::string& out,
             const std::string& err) {
    Sample s;
    std::string error;
    if (!run_measured(launcher_, argv, in, out, err, env_, s, error)) fail(error);
    return s;
  }

  // The floor of a report: read the configuration and the report it printed;
  // of an edit: copy the configuration durably, as a save at least must.
  double run_floor(Kind kind) {
    if (kind == Kind::report)
      return run({"cat", pristine_, floor_dir_ + "/out.txt"}, "/dev/null", "/dev/null", "/dev/null").ms;
    remove_durably(floor_dir_, {"copy"});
    return run({"dd", "if=" + pristine_, "of=" + floor_dir_ + "/copy", "bs=1M", "conv=fsync"}, "/dev/null",
               "/dev/null", "/dev/null")
        .ms;
  }

  void check_results(const Site& site, const Subject& subject, const Command& command,
                     const std::vector<uint64_t>& out_hash, const std::vector<uint64_t>& cfg_hash) {
    if (command.kind == Kind::usage) return;
    const std::string where = " on the " + subject.shape.label + " file (" + site.fs + ")";
    for (size_t i = 0; i < out_hash.size(); ++i) {
      const std::string& label = options_.binaries[i].label;
      if (i > 0 && out_hash[i] != out_hash[0])
        warn(command.title + where + ": the output of " + label + " differs from " + options_.binaries[0].label);
      if (command.kind != Kind::edit) continue;
      if (i > 0 && cfg_hash[i] != cfg_hash[0])
        warn(command.title + where + ": the file " + label + " saved differs from " + options_.binaries[0].label +
             "'s");
      const bool changed = cfg_hash[i] != pristine_hash_;
      if (changed != (command.expected_exit == 0))
        warn(label + " " + command.title + where + (changed ? " changed the file" : " left the file unchanged"));
    }
  }

  const Options& options_;
  std::string launcher_;
  std::string pristine_, floor_dir_;
  uint64_t pristine_hash_ = 0;
  std::vector<std::string> env_, run_dirs_;
};

bool on_path(const std::string& tool) {
  return run_setup("command -v " + tool, "/dev/null") == 0;
}

// Makes and mounts a loop image of `fs`; false with the reason when it cannot.
bool mount_image(const std::string& work, const std::string& fs, long needed, Site& site, std::string& reason) {
  if (geteuid() != 0) return reason = "not root", false;
  if (!on_path("mkfs." + fs)) return reason = "no mkfs." + fs + " (Debian: " + (fs == "xfs" ? "xfsprogs" : fs + "-progs") + ")", false;
  if (!file_exists("/dev/loop-control")) return reason = "no loop devices", false;
  const std::string image = work + "/" + fs + ".img", point = work + "/mnt-" + fs, log = work + "/setup.log";
  run_setup("umount '" + point + "'", "/dev/null");
  const long mib = std::max(1024L, needed / (1 << 20) + 256);
  if (!make_dirs(point) || run_setup("rm -f '" + image + "' && truncate -s " + std::to_string(mib) + "M '" + image + "'", log) != 0)
    return reason = "can't make the image " + image, false;
  if (run_setup("mkfs." + fs + " -q -f '" + image + "'", log) != 0) return reason = "mkfs." + fs + " failed, see " + log, false;
  if (run_setup("mount -o loop '" + image + "' '" + point + "'", log) != 0)
    return reason = "can't mount a loop device, see " + log, false;
  site = {fs, point, false};
  mounted_work = work;
  mounted.push_back(fs);
  return true;
}

void unmount_all() {
  for (const std::string& fs : mounted) {
    run_setup("umount '" + mounted_work + "/mnt-" + fs + "'", mounted_work + "/setup.log");
    run_setup("rm -f '" + mounted_work + "/" + fs + ".img'", mounted_work + "/setup.log");
  }
  mounted.clear();
}

std::string format_ms(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, ms < 10 ? "%.2f ms" : ms < 100 ? "%.1f ms" : "%.0f ms", ms);
  return text;
}

std::string format_mb(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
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

// The targets of the issues that asked for this benchmark, one line per target
// and build: met, or the rows that miss it.
void print_targets(const Options& options, const std::vector<Row>& rows) {
  const long MIB = 1024;  // in KiB
  const size_t count = options.binaries.size();
  std::vector<long> usage_kib(count);
  for (const Row& row : rows)
    if (row.kind == Kind::usage) usage_kib = row.rss_kib;
  // The small-memory build is held against the first build that is not it.
  auto is_small = [&](size_t i) { return options.binaries[i].label.find("small") != std::string::npos; };
  size_t full = count;
  for (size_t i = 0; i < count && full == count; ++i)
    if (!is_small(i)) full = i;

  // A target holds where value <= limit.
  struct Target {
    std::string text;
    bool small_only;
    std::function<bool(const Row&)> applies;
    std::function<double(const Row&, size_t)> value, limit;
    std::function<std::string(double)> format;
  };
  auto ratio = [](const Row& r, size_t i) { return r.ratio[i]; };
  auto rss = [](const Row& r, size_t i) { return static_cast<double>(r.rss_kib[i]); };
  auto mib = [](double kib) { return format_mib(static_cast<long>(kib)); };
  auto times = [](double r) { return format_ratio(r); };
  auto fixed = [](double limit) { return [limit](const Row&, size_t) { return limit; }; };
  auto large = [](const Row& r) { return r.file == "large"; };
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
      {"large file: every command ≤ 3× the time of " + (full < count ? options.binaries[full].label : "a full build"),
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
        if (worst == nullptr || value / limit > worst_excess) worst = &row, worst_excess = value / limit;
      }
      if (applied == 0) continue;
      std::string result = "met";
      if (worst != nullptr)
        result = "missed by " + std::to_string(missed) + " of " + std::to_string(applied) + ", worst " +
                 worst->command + " (" + worst->file + ", " + worst->fs + ": " +
                 target.format(target.value(*worst, i)) + ")";
      std::printf("- %s, %s: %s\n", options.binaries[i].label.c_str(), target.text.c_str(), result.c_str());
    }
  }
}

void print_table(const Options& options, const std::vector<Subject>& subjects, const std::vector<Row>& rows,
                 const std::vector<std::string>& notes) {
  char date[64];
  std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  cpu_set_t cpus;
  int processors = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
  std::string machine = machine_line();
  machine = std::to_string(processors) + machine.substr(machine.find(' '));

  std::printf("Benchmark of %zu build%s, %s\n\n", options.binaries.size(), options.binaries.size() > 1 ? "s" : "", date);
  std::printf("- Machine: %s; work directory on %s.\n", machine.c_str(), file_system_of(options.work).c_str());
  for (const Subject& s : subjects)
    std::printf("- %s: %s, %u nodes, %u areas (max_areas %u, %d subscriptions a node); medians of %d round%s.\n",
                s.shape.label.c_str(), format_mb(static_cast<double>(s.size)).c_str(), s.shape.nodes, s.shape.areas,
                s.shape.max_areas, s.shape.subscriptions, s.rounds, s.rounds == 1 ? "" : "s");
  std::printf("- Floor: reports `cat fastecho.cfg <its report> >/dev/null`, edits `dd if=fastecho.cfg of=copy bs=1M "
              "conv=fsync`; × is the median of the rounds' ratios to it. RSS is the peak resident set (wait4).\n");
  for (const std::string& note : notes) std::printf("- %s\n", note.c_str());
  std::printf("\n| file | fs | command | floor |");
  for (const Binary& b : options.binaries) std::printf(" %s | × | RSS |", b.label.c_str());
  std::printf("\n|---|---|---|--:|");
  for (size_t i = 0; i < options.binaries.size(); ++i) std::printf("--:|--:|--:|");
  std::printf("\n");
  for (const Row& row : rows) {
    const bool usage = row.command == "usage text";
    std::printf("| %s | %s | %s | %s |", row.file.c_str(), row.fs.c_str(), row.command.c_str(),
                usage ? "" : format_ms(row.floor_ms).c_str());
    for (size_t i = 0; i < row.ms.size(); ++i)
      std::printf(" %s | %s | %s |", format_ms(row.ms[i]).c_str(), usage ? "" : format_ratio(row.ratio[i]).c_str(),
                  format_mib(row.rss_kib[i]).c_str());
    std::printf("\n");
  }
  print_targets(options, rows);
  if (!warnings.empty()) {
    std::printf("\n%zu warning%s:\n", warnings.size(), warnings.size() > 1 ? "s" : "");
    for (const std::string& w : warnings) std::printf("- %s\n", w.c_str());
  }
}

// The configuration's bytes on disk. The maximum takes a while to lay out, so
// it is kept, under a name that changes whenever the fixture writer's output
// does (the hash of the large file, which is laid out on every run).
std::string write_subject(const Options& options, Subject& subject, uint64_t key) {
  fixture::Config config = make_config(subject.shape, subject.targets);
  char name[64];
  std::snprintf(name, sizeof name, "%s-%016llx.cfg", subject.shape.label.c_str(),
                static_cast<unsigned long long>(key));
  subject.pristine = options.work + "/" + name;
  if (key != 0) {
    // Files of an older fixture writer go.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(options.work, ignored)) {
      const std::string file = entry.path().filename().string();
      if (file.rfind(subject.shape.label + "-", 0) == 0 && file != name) std::filesystem::remove(entry.path(), ignored);
    }
  }
  if (key == 0 || !file_exists(subject.pristine)) {
    std::fprintf(stderr, "building the %s configuration\n", subject.shape.label.c_str());
    std::vector<uint8_t> bytes = fixture::build(config);
    if (key == 0) subject.pristine = options.work + "/" + subject.shape.label + ".cfg";
    if (!write_file(subject.pristine + ".tmp", bytes) ||
        std::rename((subject.pristine + ".tmp").c_str(), subject.pristine.c_str()) != 0)
      fail("can't write " + subject.pristine);
  }
  subject.size = file_size(subject.pristine);
  return subject.pristine;
}

int run_main(int argc, char** argv) {
  Options options = parse_options(argc, argv);
  if (!make_dirs(options.work)) fail("can't create " + options.work);
  std::signal(SIGINT, on_interrupt);
  std::signal(SIGTERM, on_interrupt);
  const std::string launcher = BENCH_SPAWN;
  const auto start = std::chrono::steady_clock::now();

  std::vector<Subject> subjects;
  subjects.push_back({large_shape(), {}, "", 0, options.rounds});
  const uint64_t key = file_hash(write_subject(options, subjects.back(), 0));
  if (options.maximum) {
    subjects.push_back({maximum_shape(), {}, "", 0, options.max_rounds});
    write_subject(options, subjects.back(), key);
  }

  std::vector<std::string> notes;
  std::vector<Site> sites = {{file_system_of(options.work), options.work + "/default", true}};
  long needed = 0;
  for (const Subject& s : subjects) needed = std::max(needed, s.size * static_cast<long>(3 + 2 * options.binaries.size()));
  for (const std::string& fs : options.file_systems) {
    Site site;
    std::string reason;
    if (mount_image(options.work, fs, needed, site, reason)) {
      notes.push_back("The editing commands ran again on a loop-mounted " + fs + " image (a file on the work " +
                      "directory's file system)" + (options.maximum_everywhere ? "." : ", on the large file only."));
      sites.push_back(site);
    } else {
      const std::string line = "No " + fs + " measurement: " + reason + ".";
      std::fprintf(stderr, "%s\n", line.c_str());
      notes.push_back(line);
    }
  }

  Bench bench(options, launcher);
  std::vector<Row> rows;
  for (const Site& site : sites) {
    for (const Subject& subject : subjects) {
      if (interrupted) break;
      if (&site != &sites.front() && &subject != &subjects.front() && !options.maximum_everywhere) continue;
      bench.prepare(site, subject);
      std::vector<Command> commands = commands_for(subject.targets);
      if (&site == &sites.front() && &subject == &subjects.front()) {
        Row usage = bench.measure(site, subject, {"usage text", Kind::usage, {}});
        usage.file = usage.fs = "";
        rows.push_back(usage);
      }
      for (const Command& command : commands) {
        if (interrupted) break;
        if (command.kind == Kind::report && !site.reports) continue;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
        std::fprintf(stderr, "%4llds  %s %s: %s\n", static_cast<long long>(seconds.count()), subject.shape.label.c_str(),
                     site.fs.c_str(), command.title.c_str());
        rows.push_back(bench.measure(site, subject, command));
      }
    }
  }
  unmount_all();
  if (interrupted) fail("interrupted");
  print_table(options, subjects, rows, notes);
  return 0;
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) { return bench::run_main(argc, argv); }
