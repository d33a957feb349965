#!/usr/bin/env bash
# Torture run of tarvik's locking, semaphore and save: runs killed with
# SIGKILL at random moments, runs broken off by SIGINT/SIGTERM/SIGHUP/SIGQUIT,
# and rounds of parallel editors with readers beside them, each with and
# without FastEcho's semaphore directory. Prints the figures and exits 1 when
# any of them shows a fault:
#   unloadable or mixed files  fastecho.cfg neither the old nor the new state
#   blocked runs               an edit after a dead run waits or fails
#   dishonest exits            exit 4 with the change made, or 0 without it
#   left behind                fastecho.new, fastecho.prv or FEBUSY after a break
#   lost updates               a change of an editor that exited 0 is missing
#   torn reads                 a report during the edits that fails
#   editor failures            an editor that does not exit 0
#
# Usage: tests/torture/torture.sh [--short|--full] BUILD_DIR
#   --full (by hand): 1000 kills, 1000 breaks, 16 editors x 50 rounds per setting
#   --short (the test suite): a few of each, a few seconds in all
#   TORTURE_KILLS, TORTURE_BREAKS, TORTURE_EDITORS, TORTURE_ROUNDS override the counts
# BUILD_DIR holds the tarvik and fecfg_gen binaries (e.g. build/release).
#   TORTURE_PROGRAM=tarvik-small tortures the small-memory build instead.
set -uo pipefail

mode=--full
if [ "${1:-}" = --short ] || [ "${1:-}" = --full ]; then
  mode=$1
  shift
fi
build=${1:?usage: torture.sh [--short|--full] BUILD_DIR}
build=$(cd "$build" && pwd)
tarvik_bin=$build/${TORTURE_PROGRAM:-tarvik}
fecfg_gen=$build/fecfg_gen
[ -x "$tarvik_bin" ] && [ -x "$fecfg_gen" ] || { echo "torture: no tarvik or fecfg_gen in $build" >&2; exit 2; }
# The fault shim of the tests, when built: it stretches the steps of a run by
# random delays, so that the kills and breaks spread over all of them (open,
# lock, semaphore, write, flush, rotation, cleanup) instead of mostly landing
# after a run of a millisecond or two has ended.
shim=$build/tests/libfault_shim.so
[ -f "$shim" ] || shim=""

if [ "$mode" = --short ]; then
  kills=15 breaks=15 editors=8 rounds=3 readers=2 time_limit=20
else
  kills=1000 breaks=1000 editors=16 rounds=50 readers=4 time_limit=1800
fi
# Counts may be set from the environment for a run in between.
kills=${TORTURE_KILLS:-$kills} breaks=${TORTURE_BREAKS:-$breaks}
editors=${TORTURE_EDITORS:-$editors} rounds=${TORTURE_ROUNDS:-$rounds}
export ASAN_OPTIONS=${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0:verify_asan_link_order=0
unset TASK

root=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-torture-XXXXXX")
# Only the script itself cleans up: a subshell that a signal ends before it has
# reset its traps runs the EXIT trap too, and would take the directory away
# from under the runs that follow.
trap '[ "$BASHPID" = "$$" ] && rm -rf "$root"' EXIT
node=2:5020/10

# Writes a configuration of one node and `editors` areas A0.. into $1, the
# node subscribed to the areas listed in $3 (comma-separated, may be empty),
# with the semaphore directory $2 ("" for none).
make_config() {
  local out=$1 sem=$2 areas=$3 i
  {
    echo "revision 6"
    echo "semaphore_dir \"$sem\""
    echo "max_areas 64"
    echo "max_node_count 8"
    echo "node_record_size 103"
    echo "aka 2:5020/1"
    if [ -n "$areas" ]; then
      echo "node $node sysop=\"Torture Test\" password=X areas=$areas"
    else
      echo "node $node sysop=\"Torture Test\" password=X"
    fi
    for ((i = 0; i < editors; i++)); do
      echo "area A$i number=$i type=echomail storage=msg path=C:\\FE\\A$i group=A"
    done
  } >"$out.fecfg"
  "$fecfg_gen" "$out.fecfg" "$out" || { echo "torture: fecfg_gen failed" >&2; exit 2; }
}

all_areas() {
  local i list=""
  for ((i = 0; i < editors; i++)); do list+=${list:+,}$i; done
  echo "$list"
}

# Sets up directory $1 with the tool and the states of its configuration:
# none.cfg (nothing subscribed), one.cfg (A0 only), all.cfg (every area).
setup() {
  local dir=$1 with_sem=$2 sem=""
  mkdir -p "$dir"
  cp "$tarvik_bin" "$dir/tarvik"
  if [ "$with_sem" = yes ]; then
    sem=$dir/sem
    mkdir -p "$sem"
  fi
  make_config "$dir/none.state" "$sem" ""
  make_config "$dir/one.state" "$sem" "0"
  make_config "$dir/all.state" "$sem" "$(all_areas)"
  cp "$dir/none.state" "$dir/fastecho.cfg"
}

# Which known state fastecho.cfg in $1 is: none, one, all, or bad.
state_of() {
  local dir=$1 s
  for s in none one all; do
    if cmp -s "$dir/fastecho.cfg" "$dir/$s.state"; then
      echo "$s"
      return
    fi
  done
  echo bad
}

# True when the directory holds what only an unfinished run leaves.
left_behind() {
  local dir=$1
  { [ -e "$dir/fastecho.new" ] || [ -e "$dir/fastecho.prv" ]; } && return 0
  [ -d "$dir/sem" ] && [ -n "$(ls -A "$dir/sem")" ] && return 0
  return 1
}

# An edit that takes the lock and the semaphore and changes nothing: it must
# neither wait nor fail because of what an earlier run left. Counts a stale
# semaphore that it had to remove.
probe() {
  local dir=$1 err rc
  err=$(cd "$dir" && TARVIK_TEST_SECOND_MS=1 timeout 30 ./tarvik subscribe "$node" NOSUCHAREA 2>&1 >/dev/null)
  rc=$?
  case $err in *"Removed semaphore"*) stale_removed=$((stale_removed + 1)) ;; esac
  if [ $rc -ne 0 ] || [[ $err == *busy* ]] || [[ $err == *"Can't"* ]]; then
    blocked=$((blocked + 1))
    echo "torture: blocked run in $dir (exit $rc): $err" >&2
  fi
}

# The steps a break or kill may cut into, each held back a random 0-3 ms.
STEPS=(open:fastecho.cfg link:FEBUSY write:fastecho.new fsync:fastecho.new link:fastecho.prv
       rename:fastecho.new rename:fastecho.prv unlink:FEBUSY)
# Faults for the shim: every step delayed by $1 ms, or at random when $1 is "random".
slow_steps() {
  local step faults="" ms
  for step in "${STEPS[@]}"; do
    if [ "$1" = random ]; then ms=$((RANDOM % 4)); else ms=$1; fi
    faults+=${faults:+,}$step:PASS:delay=$ms
  done
  echo "$faults"
}

# Runs the tool in $1 with the rest as its words, slowed by the shim's faults
# in $FAULTS when there is a shim.
run_tool() {
  local dir=$1
  shift
  cd "$dir" || exit 2
  if [ -n "$shim" ] && [ -n "${FAULTS:-}" ]; then
    LD_PRELOAD=$shim TARVIK_FAULT=$FAULTS exec ./tarvik "$@"
  fi
  exec ./tarvik "$@"
}

# Microseconds since the epoch.
now_us() { echo $(($(date +%s%N) / 1000)); }

# The time one toggle of A0 takes, in microseconds: the window that the
# random moments of the kills and breaks are drawn from.
measure_run() {
  local dir=$1 start end i total=0
  for i in 1 2 3 4 5 6; do
    start=$(now_us)
    (FAULTS=$(slow_steps 2) run_tool "$dir" subscribe "$node" A0 >/dev/null 2>&1)
    (FAULTS=$(slow_steps 2) run_tool "$dir" unsubscribe "$node" A0 >/dev/null 2>&1)
    end=$(now_us)
    total=$((total + (end - start) / 2))
  done
  echo $((total / 6 + 500))
}

# Sleeps a random number of microseconds below $1.
random_sleep() {
  local us=$(( (RANDOM * 32768 + RANDOM) % $1 ))
  sleep "$(printf '0.%06d' "$us")"
}

deadline=$(($(date +%s) + time_limit))
over_time() { [ "$(date +%s)" -ge "$deadline" ]; }

# --- kills and breaks ---------------------------------------------------------

# Runs `count` toggles of A0 in directory $1, each ended by signal $2 (or by
# one of the break signals in turn when $2 is "break") at a random moment.
interrupt_loop() {
  local dir=$1 how=$2 count=$3 window i before after target cmd pid rc sig
  local signals=(INT TERM HUP QUIT)
  window=$(measure_run "$dir")
  for ((i = 0; i < count; i++)); do
    over_time && { echo "torture: time limit reached after $i runs" >&2; break; }
    before=$(state_of "$dir")
    if [ "$before" = one ]; then cmd=unsubscribe target=none; else cmd=subscribe target=one; fi
    (FAULTS=$(slow_steps random) run_tool "$dir" "$cmd" "$node" A0 >"$dir/run.out" 2>"$dir/run.err") &
    pid=$!
    random_sleep "$window"
    if [ "$how" = kill ]; then sig=KILL; else sig=${signals[$((i % ${#signals[@]}))]}; fi
    kill -s "$sig" "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    rc=$?
    runs=$((runs + 1))
    after=$(state_of "$dir")
    if [ "$after" = bad ]; then
      mixed=$((mixed + 1))
      echo "torture: unloadable or mixed fastecho.cfg after $sig (exit $rc) in $dir" >&2
      cp "$dir/$before.state" "$dir/fastecho.cfg"
      continue
    fi
    if [ "$how" = break ]; then
      case $rc in
        0) [ "$after" = "$target" ] || { dishonest=$((dishonest + 1)); echo "torture: exit 0 without the change" >&2; } ;;
        4) [ "$after" = "$before" ] || { dishonest=$((dishonest + 1)); echo "torture: exit 4 with the change made" >&2; }
           broken=$((broken + 1)) ;;
        *) # Ended before the handler was installed: nothing may have changed.
           [ $rc -gt 128 ] && [ "$after" = "$before" ] ||
             { dishonest=$((dishonest + 1)); echo "torture: exit $rc after SIG$sig: $(cat "$dir/run.out" "$dir/run.err")" >&2; }
           early=$((early + 1)) ;;
      esac
      if left_behind "$dir"; then
        leftovers=$((leftovers + 1))
        echo "torture: files left after a break in $dir: $(ls -A "$dir" "$dir/sem" 2>/dev/null | tr '\n' ' ')" >&2
      fi
    else
      [ "$after" = "$target" ] && completed=$((completed + 1))
    fi
    probe "$dir"
  done
}

# --- parallel editors -----------------------------------------------------------

# Areas that the node is subscribed to, one name a line.
subscribed() {
  (cd "$1" && ./tarvik check node "$node" 2>/dev/null) | sed -n '/^Areas:/,$p' | sed -n 's/^  \(A[0-9]*\)$/\1/p'
}

parallel_rounds() {
  local dir=$1 round i cmd expect rc out reader_pid stop
  for ((round = 0; round < rounds; round++)); do
    over_time && { echo "torture: time limit reached after $round rounds" >&2; break; }
    if ((round % 2 == 0)); then cmd=subscribe expect=all; else cmd=unsubscribe expect=none; fi
    stop=$dir/stop-readers
    rm -f "$stop"
    local readers_pids=()
    for ((i = 0; i < readers; i++)); do
      (
        n=0 torn_here=0
        while [ ! -e "$stop" ]; do
          if ! err=$(cd "$dir" && ./tarvik check node "$node" 2>&1 >/dev/null) || [ -n "$err" ]; then
            torn_here=$((torn_here + 1))
            echo "torture: torn read: $err" >&2
          fi
          n=$((n + 1))
        done
        echo "$n $torn_here" >"$dir/reader.$i"
      ) &
      readers_pids+=($!)
    done
    local pids=()
    for ((i = 0; i < editors; i++)); do
      (cd "$dir" && TARVIK_TEST_SECOND_MS=10 exec ./tarvik "$cmd" "$node" "A$i" >"$dir/editor.$i.out" 2>"$dir/editor.$i.err") &
      pids+=($!)
    done
    local ok=()
    for ((i = 0; i < editors; i++)); do
      wait "${pids[$i]}"
      rc=$?
      edits=$((edits + 1))
      if [ $rc -eq 0 ]; then ok+=("$i"); else
        failed_editors=$((failed_editors + 1))
        echo "torture: editor A$i exited $rc: $(cat "$dir/editor.$i.err")" >&2
      fi
    done
    touch "$stop"
    for reader_pid in "${readers_pids[@]}"; do wait "$reader_pid"; done
    for ((i = 0; i < readers; i++)); do
      read -r n t <"$dir/reader.$i"
      reads=$((reads + n))
      torn=$((torn + t))
    done
    # Every editor that exited 0 must have its change in the file.
    local now
    now=$(subscribed "$dir")
    for i in "${ok[@]}"; do
      if [ "$cmd" = subscribe ]; then
        grep -qx "A$i" <<<"$now" || { lost=$((lost + 1)); echo "torture: lost update A$i" >&2; }
      else
        grep -qx "A$i" <<<"$now" && { lost=$((lost + 1)); echo "torture: lost update A$i" >&2; }
      fi
    done
    [ "$(state_of "$dir")" = "$expect" ] || [ ${#ok[@]} -ne "$editors" ] ||
      { mixed=$((mixed + 1)); echo "torture: round $round left an unexpected file" >&2; }
    left_behind "$dir" && { leftovers=$((leftovers + 1)); echo "torture: files left after a round" >&2; }
  done
}

# --- the runs -------------------------------------------------------------------

status=0
printf '%-14s %-10s %6s %6s %6s %6s %6s %6s\n' "scenario" "semaphore" "runs" "mixed" "blocked" "honest" "left" "stale"
for with_sem in no yes; do
  for how in kill break; do
    runs=0 mixed=0 blocked=0 dishonest=0 leftovers=0 stale_removed=0 completed=0 broken=0 early=0
    dir=$root/$how-$with_sem
    setup "$dir" "$with_sem"
    if [ "$how" = kill ]; then interrupt_loop "$dir" kill "$kills"; else interrupt_loop "$dir" break "$breaks"; fi
    printf '%-14s %-10s %6d %6d %6d %6s %6d %6d' "$how" "$with_sem" "$runs" "$mixed" "$blocked" \
      "$([ "$how" = break ] && echo $((runs - dishonest)) || echo -)" "$leftovers" "$stale_removed"
    if [ "$how" = kill ]; then
      printf '   (%d runs completed before the kill)\n' "$completed"
    else
      printf '   (%d ended with 4, %d before the handler was in place)\n' "$broken" "$early"
    fi
    [ $((mixed + blocked + dishonest + leftovers)) -eq 0 ] || status=1
  done
done
echo
printf '%-14s %-10s %6s %6s %6s %6s %6s %6s\n' "scenario" "semaphore" "edits" "failed" "lost" "reads" "torn" "mixed"
for with_sem in no yes; do
  edits=0 failed_editors=0 lost=0 reads=0 torn=0 mixed=0 leftovers=0
  dir=$root/parallel-$with_sem
  setup "$dir" "$with_sem"
  parallel_rounds "$dir"
  printf '%-14s %-10s %6d %6d %6d %6d %6d %6d\n' "$editors x $rounds" "$with_sem" "$edits" "$failed_editors" "$lost" \
    "$reads" "$torn" "$mixed"
  [ $((failed_editors + lost + torn + mixed + leftovers)) -eq 0 ] || status=1
done
[ $status -eq 0 ] && echo "torture: no faults" || echo "torture: FAULTS FOUND"
exit $status
