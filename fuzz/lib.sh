# Shared by fuzz/run and fuzz/repro (sourced, not run): the directory a fuzzed
# executable runs in, the environment it runs with, and how one case is run.

# The executable reads the fastecho.cfg beside it. Beside them lie the
# directories the seeds name: SEM, which the semaphore directory "sem" finds in
# another letter case, and drive_c, the drive C: of TARVIK_DRIVE_C, with C:\SEM.
# A fuzzed path stays relative to this directory or to drive_c unless the
# mutation makes it absolute.
fuzz_make_run_dir() {  # DIR BINARY
  "${FUZZ_AS[@]}" mkdir -p "$1"
  "${FUZZ_AS[@]}" cp "$2" "$1/"
  fuzz_reset_run_dir "$1" "$(basename "$2")"
}

# Removes everything an earlier run left (fastecho.bak, fastecho.new, message
# base directories, a stale semaphore) but the executable.
fuzz_reset_run_dir() {  # DIR EXE-NAME
  "${FUZZ_AS[@]}" find "$1" -mindepth 1 -maxdepth 1 ! -name "$2" -exec rm -rf {} +
  "${FUZZ_AS[@]}" mkdir -p "$1/SEM" "$1/drive_c/SEM"
}

# The environment of every fuzzed run, in FUZZ_ENV: nothing of the caller's;
# the program's "second" (its waits for a busy semaphore or a locked file) cut
# to nothing, so a wait is not taken for a hang; sanitizer reports that end the
# run with SIGABRT, which AFL counts as a crash. SYMBOLIZE=1 for readable
# reports, 0 for speed.
fuzz_env() {  # DIR SYMBOLIZE
  FUZZ_ENV=(env -i PATH=/usr/bin:/bin TARVIK_TEST_SECOND_MS=0 "TARVIK_DRIVE_C=$1/drive_c"
    "ASAN_OPTIONS=abort_on_error=1:symbolize=$2:detect_leaks=0:handle_abort=1"
    "UBSAN_OPTIONS=abort_on_error=1:halt_on_error=1:print_stacktrace=1:symbolize=$2")
}

# Runs the executable of DIR on CASE with the words after it, in DIR, and sets
# FUZZ_RC (124 or 137: it did not end within the limit). Standard output and
# error go to DIR/../<name>.out and .err, outside what the next case clears.
fuzz_run_case() {  # DIR EXE-NAME CASE WORDS...
  local dir=$1 exe=$2 case_file=$3
  shift 3
  fuzz_reset_run_dir "$dir" "$exe"
  "${FUZZ_AS[@]}" cp "$case_file" "$dir/fastecho.cfg"
  fuzz_env "$dir" 0
  FUZZ_RC=0
  # The outer redirection takes the shell's own note of a run that aborted.
  { (cd "$dir" && "${FUZZ_AS[@]}" timeout -s KILL "${FUZZ_CASE_LIMIT:-20}" "${FUZZ_ENV[@]}" "./$exe" "$@") \
    </dev/null >"$dir.out" 2>"$dir.err"; } 2>/dev/null || FUZZ_RC=$?
}

# When run as root, the fuzzed runs drop to nobody: a mutated semaphore
# directory may name any directory of the host, and there the program creates
# and removes its semaphore file. FUZZ_AS holds the prefix (empty when the caller
# is not root, or when the host does not let us change users).
fuzz_choose_user() {  # A DIRECTORY THAT THE RUNS MUST WRITE
  FUZZ_AS=()
  [ "$(id -u)" = 0 ] || return 0
  local drop=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  chown -R 65534:65534 "$1" 2>/dev/null || true
  if "${drop[@]}" test -w "$1" 2>/dev/null; then
    FUZZ_AS=("${drop[@]}")
  else
    echo "fuzz: cannot run as nobody here; the fuzzed runs keep root's rights" >&2
  fi
}
