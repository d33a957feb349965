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
// section says what the table shows. An edit's standard output goes to a
// file, as a robot's would; a report's is kept once and then, in the timed
// runs, goes to /dev/null as the floor's does. The floors read the file (and
// the report) or copy it durably, once per round, beside the runs of the
// builds, all on one CPU.
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "configs.h"
#include "measure.h"
#include "results.h"

namespace bench {

namespace {

volatile std::sig_atomic_t interrupted = 0;

// The lines of the benchmark's batch, and how many rounds run them one by one
// (a thousand saves of the file a round).
constexpr int BATCH_LINES = 1000;
constexpr int SEPARATE_ROUNDS = 3;
void on_interrupt(int) { interrupted = 1; }

struct Options {
  std::vector<Binary> binaries;
  std::string work;
  int rounds = 11;
  int max_rounds = 3;
  bool maximum = true;
  bool maximum_everywhere = false;  // the maximum's edits on the loop images too
  std::vector<std::string> file_systems = {"xfs", "btrfs"};
};

struct Command {
  std::string title;
  Kind kind;
  std::vector<std::string> args;
  int expected_exit = 0;
};

// Where the runs happen: the work directory, or a loop-mounted image of
// another file system.
struct Site {
  std::string fs;
  std::string root;
  bool reports = true;  // the reports run only once, on the work directory's file system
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
    std::vector<double> floor_ms, alone_ms, alone_ratios;
    std::vector<uint64_t> out_hash(count), cfg_hash(count);
    const int rounds = command.kind == Kind::usage ? options_.rounds : subject.rounds;
    // A report is kept once, untimed, for the checks and the floor; the timed
    // runs write it to /dev/null, as the floor's cat does (writing megabytes
    // into a file would charge the file system's work to the program only).
    if (command.kind == Kind::report) {
      for (size_t i = 0; i < count; ++i) {
        const std::string& dir = run_dirs_[i];
        std::vector<std::string> argv = {dir + "/" + base_name(options_.binaries[i].path)};
        argv.insert(argv.end(), command.args.begin(), command.args.end());
        run(argv, "/dev/null", dir + "/out.txt", dir + "/err.txt");
        out_hash[i] = file_hash(dir + "/out.txt");
        if (i == 0 && !fresh_copy(dir + "/out.txt", floor_dir_ + "/out.txt")) fail("can't keep the report for the floor");
      }
    }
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
        const std::string out = command.kind == Kind::report ? "/dev/null" : dir + "/out.txt";
        Sample s = run(argv, "/dev/null", out, dir + "/err.txt");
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
        if (round == 0 && command.kind != Kind::report) {
          out_hash[i] = file_hash(dir + "/out.txt");
          if (command.kind == Kind::edit) cfg_hash[i] = file_hash(dir + "/fastecho.cfg");
          if (i == 0 && command.kind == Kind::edit && row.reflink && s.exit_code == 0)
            row.written_bytes = unshared_bytes(dir + "/fastecho.cfg");
        }
      }
      if (command.kind == Kind::usage) continue;
      const double floor = run_floor(command.kind);
      floor_ms.push_back(floor);
      if (row.written_bytes > 0) {
        alone_ms.push_back(run_durable_write(row.written_bytes));
        alone_ratios.push_back(floor > 0 ? alone_ms.back() / floor : 0);
      }
      for (size_t i = 0; i < count; ++i) ratios[i].push_back(floor > 0 ? this_round[i] / floor : 0);
    }
    for (size_t i = 0; i < count; ++i) {
      row.ms[i] = median(ms[i]);
      row.ratio[i] = median(ratios[i]);
    }
    row.floor_ms = median(floor_ms);
    row.written_alone_ms = median(alone_ms);
    row.written_alone_ratio = median(alone_ratios);
    check_results(site, subject, command, out_hash, cfg_hash);
    return row;
  }

  // dump, as a report, and load of a document that changes the file: the
  // first build's dump of the pristine file with the first node's level
  // changed, written once for the file. Every round starts from the pristine
  // file, so the one document matches the file of every round (its digest is
  // the file's) and each load writes.
  std::vector<Command> document_commands(const Site& site) {
    const std::string document = site.root + "/load.json";
    // The edits before left their last file; dump reads the pristine one.
    for (const std::string& dir : run_dirs_) {
      remove_durably(dir, {"fastecho.bak", "fastecho.new"});
      if (!fresh_copy(pristine_, dir + "/fastecho.cfg")) fail("can't restore " + dir + "/fastecho.cfg");
    }
    const Sample dump = run_binary(0, {"dump"}, document);
    expect_exit(0, dump, 0, "dump");
    std::string text;
    if (!read_file(document, text)) fail("can't read " + document);
    const size_t nodes = text.find("\n\"nodes\":[");
    const size_t key = nodes == std::string::npos ? nodes : text.find("\"level\":", nodes);
    if (key == std::string::npos) fail("the dump of " + pristine_ + " shows no node's level");
    const size_t value = key + 8;
    const size_t end = text.find_first_not_of("0123456789", value);
    const std::string level = text.substr(value, end - value);
    text.replace(value, end - value, level == "77" ? "78" : "77");
    if (!write_file(document, std::vector<uint8_t>(text.begin(), text.end()))) fail("can't write " + document);
    return {{"dump", Kind::report, {"dump"}}, {"load", Kind::edit, {"load", document}}};
  }

  // A batch of the subject's lines against one subscribe of the same build,
  // and against the same lines run one by one (each a run that loads and
  // saves the file), each on a fresh copy of the configuration.
  std::vector<Versus> measure_batches(const Subject& subject, const Command& single, int separate_rounds) {
    const size_t count = options_.binaries.size();
    const std::string lines = std::to_string(subject.batch.size());
    std::string script;
    for (const std::string& line : subject.batch) script += line + "\n";
    for (const std::string& dir : run_dirs_)
      if (!write_file(dir + "/batch.txt", std::vector<uint8_t>(script.begin(), script.end())))
        fail("can't write " + dir + "/batch.txt");
    Versus against_one{subject.shape.label, "batch of " + lines + " lines", "one " + single.title, subject.rounds, {}, {}, {}, {}};
    Versus against_runs{subject.shape.label, "batch of " + lines + " lines", "the lines as " + lines + " runs",
                        separate_rounds, {}, {}, {}, {}};
    std::vector<std::vector<double>> batch_ms(count), one_ms(count), one_ratio(count);
    std::vector<std::vector<double>> batch2_ms(count), runs_ms(count), runs_ratio(count);
    std::vector<long> rss(count);
    std::vector<uint64_t> batch_hash(count);
    for (int round = 0; round < subject.rounds && !interrupted; ++round) {
      for (size_t i = 0; i < count; ++i) {
        const Sample batch = edit_once(i, {"batch", run_dirs_[i] + "/batch.txt"}, "batch");
        if (round == 0) batch_hash[i] = file_hash(run_dirs_[i] + "/fastecho.cfg");
        const Sample one = edit_once(i, single.args, single.title);
        batch_ms[i].push_back(batch.ms);
        one_ms[i].push_back(one.ms);
        one_ratio[i].push_back(one.ms > 0 ? batch.ms / one.ms : 0);
        rss[i] = std::max(rss[i], batch.rss_kib);
      }
    }
    for (int round = 0; round < separate_rounds && !interrupted; ++round) {
      for (size_t i = 0; i < count; ++i) {
        const Sample batch = edit_once(i, {"batch", run_dirs_[i] + "/batch.txt"}, "batch");
        remove_durably(run_dirs_[i], {"fastecho.bak", "fastecho.new"});
        if (!fresh_copy(pristine_, run_dirs_[i] + "/fastecho.cfg")) fail("can't restore " + run_dirs_[i]);
        double total = 0;
        for (const std::string& line : subject.batch) {
          std::vector<std::string> words;
          for (size_t start = 0; start < line.size();) {
            const size_t blank = std::min(line.find(' ', start), line.size());
            words.push_back(line.substr(start, blank - start));
            start = blank + 1;
          }
          const Sample one = run_binary(i, words, run_dirs_[i] + "/out.txt");
          expect_exit(i, one, 0, line);
          total += one.ms;
        }
        if (round == 0 && file_hash(run_dirs_[i] + "/fastecho.cfg") != batch_hash[i])
          warn(options_.binaries[i].label + ": the batch saved another file than its lines run one by one");
        batch2_ms[i].push_back(batch.ms);
        runs_ms[i].push_back(total);
        runs_ratio[i].push_back(total > 0 ? batch.ms / total : 0);
      }
    }
    for (size_t i = 0; i < count; ++i) {
      if (i > 0 && batch_hash[i] != batch_hash[0])
        warn("batch: the file " + options_.binaries[i].label + " saved differs from " + options_.binaries[0].label + "'s");
      against_one.ms.push_back(median(batch_ms[i]));
      against_one.against_ms.push_back(median(one_ms[i]));
      against_one.ratio.push_back(median(one_ratio[i]));
      against_one.rss_kib.push_back(rss[i]);
      against_runs.ms.push_back(median(batch2_ms[i]));
      against_runs.against_ms.push_back(median(runs_ms[i]));
      against_runs.ratio.push_back(median(runs_ratio[i]));
      against_runs.rss_kib.push_back(rss[i]);
    }
    return {against_one, against_runs};
  }

  // diff of the configuration (as fastecho.bak) against the file an rmnode
  // made of it, against `cat` of both files, the least a comparison reads.
  Versus measure_diff(const Subject& subject, const Command& rmnode) {
    const size_t count = options_.binaries.size();
    edit_once(0, rmnode.args, rmnode.title);
    const std::string after = floor_dir_ + "/after-rmnode.cfg";
    if (!fresh_copy(run_dirs_[0] + "/fastecho.cfg", after)) fail("can't keep the file after rmnode");
    for (const std::string& dir : run_dirs_) {
      remove_durably(dir, {"fastecho.new"});
      if (!fresh_copy(pristine_, dir + "/fastecho.bak") || !fresh_copy(after, dir + "/fastecho.cfg"))
        fail("can't prepare diff in " + dir);
    }
    Versus row{subject.shape.label, "diff after rmnode", "cat of both files", subject.rounds, {}, {}, {}, {}};
    std::vector<std::vector<double>> ms(count), ratios(count);
    std::vector<double> floor_ms;
    std::vector<long> rss(count);
    std::vector<uint64_t> out_hash(count);
    for (int round = 0; round < subject.rounds && !interrupted; ++round) {
      std::vector<double> this_round(count);
      for (size_t i = 0; i < count; ++i) {
        const Sample s = run_binary(i, {"diff"}, run_dirs_[i] + "/out.txt");
        expect_exit(i, s, 1, "diff");
        if (round == 0) out_hash[i] = file_hash(run_dirs_[i] + "/out.txt");
        this_round[i] = s.ms;
        ms[i].push_back(s.ms);
        rss[i] = std::max(rss[i], s.rss_kib);
      }
      const double floor = run({"cat", pristine_, after}, "/dev/null", "/dev/null", "/dev/null").ms;
      floor_ms.push_back(floor);
      for (size_t i = 0; i < count; ++i) ratios[i].push_back(floor > 0 ? this_round[i] / floor : 0);
    }
    std::string shown;
    read_file(run_dirs_[0] + "/out.txt", shown);
    if (shown != "- node " + rmnode.args.back() + "\n") warn("diff after rmnode printed: " + shown.substr(0, 200));
    for (size_t i = 0; i < count; ++i) {
      if (i > 0 && out_hash[i] != out_hash[0])
        warn("diff: the output of " + options_.binaries[i].label + " differs from " + options_.binaries[0].label);
      row.ms.push_back(median(ms[i]));
      row.against_ms.push_back(median(floor_ms));
      row.ratio.push_back(median(ratios[i]));
      row.rss_kib.push_back(rss[i]);
    }
    return row;
  }

 private:
  Sample run_binary(size_t i, const std::vector<std::string>& args, const std::string& out) {
    const std::string& dir = run_dirs_[i];
    std::vector<std::string> argv = {dir + "/" + base_name(options_.binaries[i].path)};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, "/dev/null", out, dir + "/err.txt");
  }

  // One edit on a fresh copy of the configuration, as measure() runs them.
  Sample edit_once(size_t i, const std::vector<std::string>& args, const std::string& what) {
    const std::string& dir = run_dirs_[i];
    remove_durably(dir, {"fastecho.bak", "fastecho.new"});
    if (!fresh_copy(pristine_, dir + "/fastecho.cfg")) fail("can't restore " + dir + "/fastecho.cfg");
    const Sample s = run_binary(i, args, dir + "/out.txt");
    expect_exit(i, s, 0, what);
    return s;
  }

  void expect_exit(size_t i, const Sample& s, int expected, const std::string& what) {
    if (s.exit_code == expected) return;
    std::string err;
    read_file(run_dirs_[i] + "/err.txt", err);
    warn(options_.binaries[i].label + " " + what + " exited " + std::to_string(s.exit_code) + ", not " +
         std::to_string(expected) + (err.empty() ? "" : ": " + err.substr(0, err.find('\n'))));
  }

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

  // What no save of `bytes` new bytes can beat: writing that many bytes of
  // the configuration durably, and nothing else.
  double run_durable_write(long bytes) {
    remove_durably(floor_dir_, {"part"});
    return run({"dd", "if=" + pristine_, "of=" + floor_dir_ + "/part", "bs=1M", "iflag=count_bytes",
                "count=" + std::to_string(bytes), "conv=fsync"},
               "/dev/null", "/dev/null", "/dev/null")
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
  subject.batch = batch_lines(config, BATCH_LINES);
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
  subjects.push_back({large_shape(), {}, "", 0, options.rounds, {}});
  const uint64_t key = file_hash(write_subject(options, subjects.back(), 0));
  if (options.maximum) {
    subjects.push_back({maximum_shape(), {}, "", 0, options.max_rounds, {}});
    write_subject(options, subjects.back(), key);
  }

  std::vector<std::string> notes;
  // Every program and floor runs on the CPU the benchmark started on: the CPUs
  // of a machine may differ in speed (a virtual machine's often do, by a third
  // and more), and a ratio is only fair between runs on one of them.
  if (const int cpu = sched_getcpu(); cpu >= 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<size_t>(cpu), &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) notes.push_back("All runs on CPU " + std::to_string(cpu) + ".");
  }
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
  std::vector<Versus> versus;
  std::vector<Row> documents;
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
      // dump and load, on each file where the reports run.
      if (&site == &sites.front() && !interrupted) {
        for (const Command& command : bench.document_commands(site)) {
          if (interrupted) break;
          const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
          std::fprintf(stderr, "%4llds  %s %s: %s\n", static_cast<long long>(seconds.count()),
                       subject.shape.label.c_str(), site.fs.c_str(), command.title.c_str());
          documents.push_back(bench.measure(site, subject, command));
        }
      }
      // The batch and diff rows, on the large file where the reports run;
      // they leave the run directories' files changed, so they come last.
      if (&site == &sites.front() && &subject == &subjects.front() && !interrupted) {
        const auto titled = [&commands](const std::string& title) {
          return *std::find_if(commands.begin(), commands.end(), [&](const Command& c) { return c.title == title; });
        };
        std::fprintf(stderr, "        %s %s: batch and diff\n", subject.shape.label.c_str(), site.fs.c_str());
        for (Versus& row : bench.measure_batches(subject, titled("subscribe"), SEPARATE_ROUNDS)) versus.push_back(row);
        versus.push_back(bench.measure_diff(subject, titled("rmnode")));
      }
    }
  }
  unmount_all();
  // The run directories hold copies of the maximum; only the laid-out files stay.
  std::error_code ignored;
  std::filesystem::remove_all(sites.front().root, ignored);
  for (size_t i = 1; i < sites.size(); ++i) std::filesystem::remove(sites[i].root, ignored);
  if (interrupted) fail("interrupted");
  print_results(options.binaries, options.work, subjects, rows, versus, documents, notes, warnings);
  return 0;
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) { return bench::run_main(argc, argv); }
