#pragma once

// The figures of one benchmark run and the table that shows them.

#include <string>
#include <vector>

#include "configs.h"

namespace bench {

struct Binary {
  std::string path;
  std::string label;  // its file name, made unique
};

enum class Kind { usage, report, edit };

// One measured file: its bytes on disk in the work directory and what the
// commands are run with.
struct Subject {
  Shape shape;
  Targets targets;
  std::string pristine;  // the file in the work directory
  long size = 0;
  int rounds = 0;
  std::vector<std::string> batch;  // the lines of the batch rows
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
  // An edit where blocks are shared: the bytes of the first build's saved file
  // in blocks of its own (-1 when unknown), and the median time of writing that
  // many bytes durably, alone, as the floor copies the whole file, with the
  // median of its ratios to the floor.
  long written_bytes = -1;
  double written_alone_ms = 0, written_alone_ratio = 0;
};

// A command measured against another way of doing the same work rather than
// against the floor: a batch against one edit of the same build, or against
// its lines run one by one; diff against reading both files. Per build: the
// medians of the command, of what it is set against, and of the rounds'
// ratios of the two.
struct Versus {
  std::string file, command, against;
  int rounds = 0;
  std::vector<double> ms, against_ms, ratio;
  std::vector<long> rss_kib;
};

// Prints the heading (date, machine, files, floors, notes), the table, the
// bytes written where blocks are shared, the batch and diff rows, the dump and
// load rows with their targets, and the warnings.
void print_results(const std::vector<Binary>& binaries, const std::string& work, const std::vector<Subject>& subjects,
                   const std::vector<Row>& rows, const std::vector<Versus>& versus, const std::vector<Row>& documents,
                   const std::vector<std::string>& notes, const std::vector<std::string>& warnings);

}  // namespace bench
