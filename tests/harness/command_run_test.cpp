// The runner itself: what the program sees of its surroundings, and that
// outputs, exit codes and signals come back as the tests expect them.
#include "harness/command_run.h"

#include "harness/expect.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <fstream>

namespace {

// A stand-in program: a shell script in place of the tool, so the runner is
// tested without depending on what the tool does.
void install_script(const CommandDir& dir, const std::string& body) {
  // Overwriting the copied binary keeps its mode 0755, so prepare finds the script executable and
  // does not replace it with the tool.
  dir.write_text("tarvik", "#!/bin/sh\n" + body);
}

TEST(CommandRun, SeparatesStreamsAndExitCode) {
  SKIP_ON_WINDOWS("the stand-in program is a shell script");
  CommandDir dir;
  install_script(dir, "echo out; echo err >&2; exit 3\n");
  RunResult r = dir.run({});
  EXPECT_EQ(r.out, "out\n");
  EXPECT_EQ(r.err, "err\n");
  EXPECT_EQ(r.exit_code, 3);
}

TEST(CommandRun, CleanEnvironmentArgumentsAndStdin) {
  SKIP_ON_WINDOWS("the stand-in program is a shell script");
  CommandDir dir;
  // The grep drops what the shell sets by itself and the sanitizer setting that may pass through.
  // The final cat echoes standard input, so the last two lines are the input.
  install_script(dir,
                 "echo \"$0\"; for a in \"$@\"; do echo \"[$a]\"; done; pwd; "
                 "env | sort | grep -v '^UBSAN_OPTIONS=\\|^PWD=\\|^SHLVL=\\|^_=\\|^OLDPWD='; cat\n");
  RunOptions options;
  options.stdin_text = "line 1\nline 2\n";
  options.env["TASK"] = "3";
  options.second_ms = 7;
  RunResult r = dir.run({"check", "node", "a b"}, options);
  std::vector<std::string> lines = expect::lines(r.out);
  // The name, three arguments and the working directory make five lines; the environment starts at
  // index 5.
  ASSERT_GE(lines.size(), 5u) << r.out << r.err;
  EXPECT_EQ(lines[0], dir.path() + "/tarvik");
  EXPECT_EQ(lines[1], "[check]");
  EXPECT_EQ(lines[2], "[node]");
  EXPECT_EQ(lines[3], "[a b]");
  EXPECT_EQ(lines[4], dir.path());
  std::vector<std::string> env(lines.begin() + 5, lines.end() - 2);
  ASSERT_EQ(env.size(), 4u) << r.out;
  // The caller's own sanitizer settings may stand in the middle, so the value is not compared
  // whole.
  EXPECT_EQ(env[0].rfind("ASAN_OPTIONS=", 0), 0u);
  EXPECT_NE(env[0].find("detect_leaks=0"), std::string::npos);
  EXPECT_EQ(env[1], "PATH=/usr/bin:/bin");
  EXPECT_EQ(env[2], "TARVIK_TEST_SECOND_MS=7");
  EXPECT_EQ(env[3], "TASK=3");
  EXPECT_EQ(lines[lines.size() - 2], "line 1");
  EXPECT_EQ(lines.back(), "line 2");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(CommandRun, LargeStdinAndOutputDoNotBlock) {
  SKIP_ON_WINDOWS("the stand-in program is a shell script");
  CommandDir dir;
  // Both amounts exceed a usual pipe's 64 KiB. cat stops reading while its output is full, so a
  // harness that wrote all input before reading any output would hang here.
  install_script(dir, "cat; cat >&2 </dev/null; head -c 300000 /dev/zero | tr '\\0' e >&2\n");
  RunOptions options;
  options.stdin_text = std::string(500000, 'x');
  RunResult r = dir.run({}, options);
  EXPECT_EQ(r.out.size(), 500000u);
  EXPECT_EQ(r.err.size(), 300000u);
  EXPECT_EQ(r.exit_code, 0);
}

TEST(CommandRun, ChildThatIgnoresStdin) {
  SKIP_ON_WINDOWS("the stand-in program is a shell script");
  CommandDir dir;
  install_script(dir, "exit 0\n");
  RunOptions options;
  // 1 MiB does not fit into the pipe, so the harness is still writing when the script exits and
  // must survive the broken pipe.
  options.stdin_text = std::string(1 << 20, 'x');
  EXPECT_EQ(dir.run({}, options).exit_code, 0);
}

TEST(CommandRun, SignalAfterDelay) {
  SKIP_ON_WINDOWS("signals");
  CommandDir dir;
  // exec puts sleep in the shell's place, so the signal ends it directly. As a separate process it
  // would outlive the shell and hold the output pipes open for the full 20 seconds.
  install_script(dir, "echo started; exec sleep 20\n");
  RunOptions options;
  options.signal = SIGTERM;
  options.signal_after_ms = 200;
  RunResult r = dir.run({}, options);
  EXPECT_EQ(r.out, "started\n");
  EXPECT_EQ(r.exit_code, 128 + SIGTERM);
}

TEST(CommandRun, OtherNameAndWorkingDirectory) {
  SKIP_ON_WINDOWS("file modes and owners");
  CommandDir dir;
  dir.make_dir("sub/dir");
  RunOptions options;
  options.binary_name = "bin/fe";
  options.cwd = "sub/dir";
  dir.make_dir("bin");
  dir.write_text("bin/fe", "#!/bin/sh\necho \"$0\"; pwd\n");
  // A newly written file has no execute permission; without this, prepare would copy the real
  // binary over the script.
  ASSERT_EQ(::chmod(dir.file_path("bin/fe").c_str(), 0755), 0);
  RunResult r = dir.run({}, options);
  EXPECT_EQ(r.out, dir.path() + "/bin/fe\n" + dir.path() + "/sub/dir\n");
  // The constructor's copy is still listed, although the run used bin/fe.
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"bin", "sub", "tarvik"}));
}

TEST(CommandRun, ParallelRunsStartTogether) {
  SKIP_ON_WINDOWS("the stand-in program is a shell script");
  CommandDir dir;
  // Each run leaves its mark, then waits for the other's: they only both
  // finish when both were running at the same time.
  install_script(dir,
                 "touch \"mark.$1\"; i=0; while [ ! -e \"mark.$2\" ] && [ $i -lt 200 ]; do sleep 0.01; i=$((i+1)); "
                 "done; [ -e \"mark.$2\" ] && echo \"$1 saw $2\"\n");
  // Each script waits at most 200 times 0.01 s, about 2 seconds. Run one after the other, the
  // first would give up and print nothing.
  std::vector<RunResult> r = run_parallel(dir, {{"a", "b"}, {"b", "a"}});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].out, "a saw b\n");
  EXPECT_EQ(r[1].out, "b saw a\n");
}

TEST(CommandRun, FaultsPreloadTheShim) {
  SKIP_ON_WINDOWS("the preloaded fault shim");
  if (std::string(FAULT_SHIM).empty()) GTEST_SKIP() << "the fault shim is not built";
  CommandDir dir;
  install_script(dir, "echo \"$LD_PRELOAD\"; echo \"$TARVIK_FAULT\"\n");
  RunOptions options;
  options.fault = "write:fastecho.cfg:ENOSPC";
  RunResult r = dir.run({}, options);
  EXPECT_EQ(r.out, std::string(FAULT_SHIM) + "\nwrite:fastecho.cfg:ENOSPC\n");
  // Without a fault both variables are empty, which also shows that a preload set for the test
  // process itself is not passed on.
  EXPECT_EQ(dir.run({}).out, "\n\n");
}

TEST(CommandRun, RealBinaryIsCopied) {
  CommandDir dir;
  std::ifstream original(tarvik_binary(), std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(original)), std::istreambuf_iterator<char>());
  EXPECT_BYTES_EQ(bytes, dir.read_file(on_windows() ? "tarvik.exe" : "tarvik"));
  // The usage text: fewer than two words after the program name.
  EXPECT_EQ(dir.run({}).exit_code, 0);
}

TEST(Expect, BytesEqualNamesFirstDifference) {
  std::vector<uint8_t> a(40, 1), b(40, 1);
  // With bytes 20 and 30 changed, the count must be 2 and the first offset 20. The expected dump
  // begins at 12, eight equal bytes before the difference.
  b[20] = 2;
  b[30] = 3;
  ::testing::AssertionResult r = expect::bytes_equal(a, b);
  EXPECT_FALSE(r);
  std::string m = r.message();
  EXPECT_NE(m.find("2 of the first 40 differ"), std::string::npos) << m;
  EXPECT_NE(m.find("first difference at offset 20"), std::string::npos) << m;
  EXPECT_NE(m.find("actual   @12: 01 01 01 01 01 01 01 01 02 01"), std::string::npos) << m;
  EXPECT_TRUE(expect::bytes_equal(a, a));
  // The 39 shared bytes match, so the difference lies at offset 39, the first one the shorter
  // vector lacks.
  std::vector<uint8_t> shorter(a.begin(), a.end() - 1);
  EXPECT_NE(std::string(expect::bytes_equal(a, shorter).message()).find("offset 39"), std::string::npos);
}

// A newline ends a line and does not open another: "a\n" is one line, while the empty line inside
// "a\n\nb" is kept and the unterminated "b" still counts.
TEST(Expect, Lines) {
  EXPECT_EQ(expect::lines(""), std::vector<std::string>{});
  EXPECT_EQ(expect::lines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(expect::lines("a\n"), std::vector<std::string>{"a"});
}

}  // namespace
