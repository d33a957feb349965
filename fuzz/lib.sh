# Shared by fuzz/run and fuzz/repro (sourced, not run): the directory a fuzzed
# executable runs in, the environment it runs with, and how one case is run.
#
# A case has an input, the place the test case goes (column 2 of fuzz/commands):
#   a path        the file of that name, relative to the run's directory
#                 (fastecho.cfg, fastecho.bak, masks, conf/fastecho.cfg)
#   stdin         the program's standard input
#   words         the words of the command line: the case's bytes split at
#                 every NUL, after the program name
# The rest of the run's directory is laid out by its fixed directory (made by
# fuzz/run, kept beside a finding), which fuzz/shim.c copies in before every run
# AFL makes and fuzz_place_case before every run again.

# The fixed directory every run needs: the directories the seeds name. SEM,
# which the semaphore directory "sem" finds in another letter case, and
# drive_c, the drive C: of TARVIK_DRIVE_C, with C:\SEM. A fuzzed path stays
# relative to the run's directory or to drive_c unless the mutation makes it
# absolute.
fuzz_make_bare() {  # DIR
  mkdir -p "$1/SEM" "$1/drive_c/SEM"
}

# A run's directory: a copy of the executable, and the files of FIXED.
fuzz_make_run_dir() {  # DIR BINARY FIXED
  "${FUZZ_AS[@]}" mkdir -p "$1"
  "${FUZZ_AS[@]}" cp "$2" "$1/"
  fuzz_reset_run_dir "$1" "$(basename "$2")" "$3"
}

# Removes everything an earlier run left (fastecho.bak, fastecho.new, message
# base directories, a stale semaphore) but the executable, and copies FIXED in.
fuzz_reset_run_dir() {  # DIR EXE-NAME FIXED
  local entry gone=()
  for entry in "$1"/* "$1"/.[!.]* "$1"/..?*; do
    [ -e "$entry" ] || [ -L "$entry" ] || continue
    [ "$entry" = "$1/$2" ] || gone+=("$entry")
  done
  [ ${#gone[@]} -eq 0 ] || "${FUZZ_AS[@]}" rm -rf -- "${gone[@]}"
  "${FUZZ_AS[@]}" cp -R "$3/." "$1/"
}

# The fixed directory made ready, and the case put in its place. Standard input
# and words are taken from the case when it runs.
fuzz_place_case() {  # DIR EXE-NAME FIXED INPUT CASE
  fuzz_reset_run_dir "$1" "$2" "$3"
  case $4 in
    stdin | words) ;;
    *)
      local target=$1/$4
      [ -d "${target%/*}" ] || "${FUZZ_AS[@]}" mkdir -p "${target%/*}"
      "${FUZZ_AS[@]}" cp "$5" "$target"
      ;;
  esac
}

# The environment of every fuzzed run, in FUZZ_ENV: nothing of the caller's;
# the program's "second" (its waits for a busy semaphore or a locked file) cut
# to nothing, so a wait is not taken for a hang; a UTF-8 locale, so that a
# named code page really converts; sanitizer reports that end the run with
# SIGABRT, which AFL counts as a crash. SYMBOLIZE=1 for readable reports, 0 for
# speed.
fuzz_env() {  # DIR SYMBOLIZE
  FUZZ_ENV=(env -i PATH=/usr/bin:/bin TARVIK_TEST_SECOND_MS=0 "TARVIK_DRIVE_C=$1/drive_c" LC_CTYPE=C.UTF-8
    "ASAN_OPTIONS=abort_on_error=1:symbolize=$2:detect_leaks=0:handle_abort=1:verify_asan_link_order=0"
    "UBSAN_OPTIONS=abort_on_error=1:halt_on_error=1:print_stacktrace=1:symbolize=$2")
}

# The command line of a case, in FUZZ_WORDS: the words given, or for the input
# "words" the case's own.
fuzz_case_words() {  # INPUT CASE WORDS...
  local input=$1 case_file=$2
  shift 2
  if [ "$input" = words ]; then
    mapfile -d '' -t FUZZ_WORDS <"$case_file"
  else
    FUZZ_WORDS=("$@")
  fi
}

# Runs the executable of DIR, as it was placed, in DIR, and sets FUZZ_RC (124
# or 137: it did not end within the limit). Standard output and error go to
# DIR.out and DIR.err, outside what the next case clears.
fuzz_run_placed() {  # DIR EXE-NAME INPUT CASE WORDS...
  local dir=$1 exe=$2 input=$3 case_file=$4 stdin=/dev/null
  shift 4
  fuzz_case_words "$input" "$case_file" "$@"
  [ "$input" != stdin ] || stdin=$case_file
  fuzz_env "$dir" 0
  FUZZ_RC=0
  # The outer redirection takes the shell's own note of a run that aborted.
  { (cd "$dir" && "${FUZZ_AS[@]}" timeout -s KILL "${FUZZ_CASE_LIMIT:-20}" "${FUZZ_ENV[@]}" "./$exe" \
    "${FUZZ_WORDS[@]}") <"$stdin" >"$dir.out" 2>"$dir.err"; } 2>/dev/null || FUZZ_RC=$?
}

# Both: the case placed, then run.
fuzz_run_case() {  # DIR EXE-NAME FIXED INPUT CASE WORDS...
  fuzz_place_case "$1" "$2" "$3" "$4" "$5"
  fuzz_run_placed "$1" "$2" "$4" "$5" "${@:6}"
}

# What a run's directory holds but the executable, into the associative array
# NAME: for each path ("./conf/fastecho.cfg") the SHA-1 of a file, or the type
# letter of anything else (d: a directory).
fuzz_snapshot() {  # DIR EXE-NAME NAME
  local -n into=$3
  into=()
  local line
  while IFS= read -r line; do
    into["./${line#*  "$1"/}"]=${line%%  *}
  done < <(find "$1" -mindepth 1 ! -path "$1/$2" \( -type f -exec sha1sum {} + -o ! -type f -printf '%y  %p\n' \))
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
