#!/usr/bin/env bash
# Measures zento against a plain block copy of the same fortran file and
# against the tools that number lines, on generated inputs written to files on
# the same disk. Every figure is a ratio to the dd copy measured in the same
# round, because absolute times on a shared machine vary from run to run.
#
# Four cases of zento: the base case (a message every 50 lines), the
# message-dense one (a message for every line), the echo-heavy one (the
# fortran file of 100 lines, and as error file the big fortran file itself:
# 4,000,000 plain lines, all of them shown on the console) and the wide one
# (as many lines, each of 300 bytes, a message every 50 lines). The base case
# is timed on the line kernels the processor runs besides the one chosen at
# start too, each in a build that starts with it (ZENTO_LINE_KERNEL). A plain copier,
# built here, reads the fortran file in 128 KiB blocks and writes as many
# bytes as the listing has with no work per line: the machine's floor.
#
# The same four cases are timed on a build of the revision REF in the same
# rounds, and each is given as a ratio to it. Before measuring, each case's
# listing and console output are compared with REF's, so a change that is
# faster because it lists something else is caught. REF is by default the
# merge-base with the branch's upstream, or HEAD when it has none: the work
# tree is measured against the revision it grew from.
#
# Every case and every ratio is given in wall time and in CPU time (user and
# system, which the kernel counts to the microsecond): the wall time of a
# shared machine follows its load, the CPU time much less. A ratio whose
# reference took no measurable time is n/a. The four cases are also counted
# in instructions at INSTR_LINES lines (200,000; 0 leaves them out), by
# callgrind, on both builds: this machine's perf has no hardware counters.
# The targets printed are those of the default size, 4,000,000 lines; at
# other sizes the figures are printed beside them, but do not test them.
# They are doc/performance.md's ("The targets bench/run.sh prints"): zento
# against the peers as the release stands, and against REF no slower than
# the revision it grew from, judged by CPU time; the instructions are
# given beside it and not judged.
#
# The small-file case: most runs list one ordinary source, one process per
# file, and cost little more than their start. examples/ and a source of
# SHORT_LINES lines (2,000, a message every 50) are counted in instructions
# by callgrind from exec to exit, the loader included, on both builds and on
# cat -n of the same fortran file; their minor page faults are counted, and
# SHORT_RUNS runs in a row (500) of each are timed against as many of cat -n,
# in ROUNDS rounds.
#
# BLOCK_SIZE and CONSOLE_BLOCK build the measured zento with another disk
# block (kBlockSize) or console block (kCollectedOutputSize) than the chosen
# ones, so that the tables in their comments can be measured again; REF is
# built as it is.
#
#   bench/run.sh            4,000,000 lines, 7 rounds, against the merge-base
#   LINES=400000 ROUNDS=3 REF=HEAD~1 INSTR_LINES=0 bench/run.sh
#   REF=HEAD BLOCK_SIZE=65536 bench/run.sh
#   JOBS=4 bench/run.sh     build with 4 jobs (default: every core)
set -euo pipefail
cd "$(dirname "$0")/.."
# The small files' tools run in the caller's locale, as a user runs them: in
# a UTF-8 locale cat -n sets up more at its start than in C (zento reads no
# locale).
as_caller=(env)
if [ -n "${LC_ALL+set}" ]; then as_caller+=("LC_ALL=$LC_ALL"); else as_caller+=(-u LC_ALL); fi
caller_locale=$(locale 2>/dev/null | sed -n 's/^LC_CTYPE="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p')
# Every tool treats the files as bytes, as zento does; in a UTF-8 locale gawk
# would decode characters and take ten times as long.
export LC_ALL=C

DEFAULT_LINES=4000000
LINES=${LINES:-$DEFAULT_LINES}
INSTR_LINES=${INSTR_LINES:-200000}
EVERY=${EVERY:-50}
ROUNDS=${ROUNDS:-7}
SMALL_LINES=100
SHORT_LINES=${SHORT_LINES:-2000}
SHORT_RUNS=${SHORT_RUNS:-500}
BUILD=${BUILD:-build-bench}
JOBS=${JOBS:-$(nproc)}
BLOCK_SIZE=${BLOCK_SIZE:-}
CONSOLE_BLOCK=${CONSOLE_BLOCK:-}
if [ -z "${REF:-}" ]; then
  REF=$(git merge-base HEAD '@{upstream}' 2>/dev/null || git rev-parse HEAD)
fi
REF=$(git rev-parse --short "$REF^{commit}")

if [ "$INSTR_LINES" -gt 0 ] && ! command -v valgrind >/dev/null; then
  echo "bench/run.sh: needs valgrind for the instruction counts (Debian package: valgrind)," \
    "or INSTR_LINES=0" >&2
  exit 1
fi

echo "== building the release binary in $BUILD${BLOCK_SIZE:+, block $BLOCK_SIZE}${CONSOLE_BLOCK:+, console block $CONSOLE_BLOCK}, and $REF's"
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DZENTO_TESTS=OFF \
  -DZENTO_BLOCK_SIZE="$BLOCK_SIZE" -DZENTO_COLLECTED_OUTPUT_SIZE="$CONSOLE_BLOCK" >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target zento >/dev/null
zento=$PWD/$BUILD/zento
# The base case on the other kernels of an x86 processor, each in a build
# that starts with it; those the processor cannot run are left out.
kernels=()
for kernel in avx512 avx2 sse2 portable; do
  flag=$kernel
  [ "$kernel" = avx512 ] && flag=avx512bw
  if [ "$kernel" != portable ] && ! grep -qw "$flag" /proc/cpuinfo; then continue; fi
  cmake -S . -B "$BUILD-$kernel" -DCMAKE_BUILD_TYPE=Release -DZENTO_TESTS=OFF \
    -DZENTO_BLOCK_SIZE="$BLOCK_SIZE" -DZENTO_COLLECTED_OUTPUT_SIZE="$CONSOLE_BLOCK" \
    -DZENTO_LINE_KERNEL="$kernel" >/dev/null
  cmake --build "$BUILD-$kernel" -j "$JOBS" --target zento >/dev/null
  kernels+=("$kernel")
  declare "zento_$kernel=$PWD/$BUILD-$kernel/zento"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zento-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/ref"
git archive "$REF" | tar -x -C "$work/ref"
cmake -S "$work/ref" -B "$work/ref/build" -DCMAKE_BUILD_TYPE=Release -DZENTO_TESTS=OFF >/dev/null
cmake --build "$work/ref/build" -j "$JOBS" --target zento >/dev/null
reference=$work/ref/build/zento

# The copier: 128 KiB blocks in, and out as many bytes as the listing has,
# each block written straight from where it was read.
cat >"$work/copier.c" <<'C'
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
enum { kBlock = 128 * 1024 };
static char buffer[2 * kBlock];
int main(int argc, char** argv) {
  int in = open(argv[1], O_RDONLY), out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  long long total = atoll(argv[3]), size = lseek(in, 0, SEEK_END), written = 0, got, read_so_far = 0;
  lseek(in, 0, SEEK_SET);
  while ((got = read(in, buffer, kBlock)) > 0) {
    read_so_far += got;
    long long due = (long long)((double)read_so_far / size * total);
    if (write(out, buffer, due - written) < 0) return 1;
    written = due;
  }
  return close(out) != 0;
}
C
cc -O2 -o "$work/copier" "$work/copier.c"
copier=$work/copier

# The timer: runs a command and writes to the file named first its wall
# time and its CPU time (user + system) in microseconds and its peak RSS in
# KiB, as the kernel counted them for the child; the command inherits the
# redirections. Starting the command costs about a millisecond, alike for
# every tool.
cat >"$work/timer.c" <<'C'
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
static long long Micros(struct timeval t) { return t.tv_sec * 1000000LL + t.tv_usec; }
int main(int argc, char** argv) {
  struct timespec start, end;
  struct rusage usage;
  int status;
  if (argc < 3) return 2;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t child = fork();
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  if (child < 0 || wait4(child, &status, 0, &usage) < 0) return 2;
  clock_gettime(CLOCK_MONOTONIC, &end);
  FILE* out = fopen(argv[1], "w");
  if (out == NULL) return 2;
  fprintf(out, "%lld %lld %ld\n",
          (end.tv_sec - start.tv_sec) * 1000000LL + (end.tv_nsec - start.tv_nsec) / 1000,
          Micros(usage.ru_utime) + Micros(usage.ru_stime), usage.ru_maxrss);
  return fclose(out) != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
}
C
cc -O2 -o "$work/timer" "$work/timer.c"
timer=$work/timer

# The repeater: runs a command COUNT times in a row, each run's standard
# output a fresh file and the file REMOVED removed before it, and writes to
# the file named first the wall time and the CPU time of all the runs in
# microseconds and their minor page faults. posix_spawn starts each run
# without copying the repeater's pages, so what is counted is the program's.
cat >"$work/repeat.c" <<'C'
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
extern char** environ;
static long long Micros(struct timeval t) { return t.tv_sec * 1000000LL + t.tv_usec; }
int main(int argc, char** argv) {  /* repeat RESULT COUNT REMOVED STDOUT COMMAND... */
  struct timespec start, end;
  struct rusage usage;
  posix_spawn_file_actions_t actions;
  if (argc < 6) return 2;
  int count = atoi(argv[2]);
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, argv[4], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (int i = 0; i < count; i++) {
    pid_t child;
    int status;
    unlink(argv[3]);
    if (posix_spawnp(&child, argv[5], &actions, NULL, argv + 5, environ) != 0) return 2;
    if (waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 2;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  getrusage(RUSAGE_CHILDREN, &usage);
  FILE* out = fopen(argv[1], "w");
  if (out == NULL) return 2;
  fprintf(out, "%lld %lld %ld\n",
          (end.tv_sec - start.tv_sec) * 1000000LL + (end.tv_nsec - start.tv_nsec) / 1000,
          Micros(usage.ru_utime) + Micros(usage.ru_stime), usage.ru_minflt);
  return fclose(out) != 0;
}
C
cc -O2 -o "$work/repeat" "$work/repeat.c"
repeat=$work/repeat
cd "$work"

echo "== generating $LINES lines, a message every $EVERY lines and for every line, in $work"
python3 "$OLDPWD/bench/generate.py" "$LINES" "$EVERY" big.for big.err
python3 "$OLDPWD/bench/generate.py" "$LINES" 1 dense.for dense.err
rm dense.for  # the same bytes as big.for
python3 "$OLDPWD/bench/generate.py" "$SMALL_LINES" "$EVERY" small.for small.err
python3 "$OLDPWD/bench/generate.py" --width 300 "$LINES" "$EVERY" wide.for wide.err
cp "$OLDPWD/examples/main.for" "$OLDPWD/examples/main.err" .
python3 "$OLDPWD/bench/generate.py" "$SHORT_LINES" "$EVERY" short.for short.err

# What each case lists must not change: the same bytes as the reference build.
# Every kernel lists every case as the chosen one does.
for case in "big.for big.err" "big.for dense.err" "small.for big.for" "wide.for wide.err" \
  "main.for main.err" "short.for short.err"; do
  read -r fortran errors <<<"$case"
  "$reference" "$fortran" "$errors" ref.lst >ref.out
  for build in zento ${kernels[@]/#/zento_}; do
    "${!build}" "$fortran" "$errors" new.lst >new.out
    if ! cmp -s ref.lst new.lst || ! cmp -s ref.out new.out; then
      echo "bench/run.sh: $build $fortran $errors lists other bytes than $REF" >&2
      exit 1
    fi
  done
done
"$reference" big.for big.err ref.lst >/dev/null
listing_size=$(stat -c %s ref.lst)
rm -f ref.lst new.lst ref.out new.out
# What the generator wrote must not be written back while we measure.
sync

# Each peer reads big.for and writes its output to a file beside it; zento's
# console echo goes to a file too. The output is removed before each run, so
# that no run pays for truncating the file of another, and soon enough that
# the page cache never writes it back.
tools=(dd copier zento dense echo wide ${kernels[@]} ref ref_dense ref_echo ref_wide cat nl awk)
# Debian's own awk is mawk; it is used when present, whatever awk points to.
awk=$(command -v mawk || command -v awk)
awk_name=$(basename "$(readlink -f "$awk")")
labels=("dd bs=128K (copy)" "copier (listing's size)" "zento" "zento, message every line"
  "zento, echo-heavy" "zento, lines of 300 bytes")
for kernel in "${kernels[@]}"; do labels+=("zento, $kernel kernel"); done
labels+=("$REF" "$REF, message every line" "$REF, echo-heavy" "$REF, lines of 300 bytes"
  "cat -n" "nl -ba -w6 -s' '" "awk ($awk_name) printf")

# Runs one tool under the timer, appending "round tool wall cpu rss_kb" to
# times.txt, the times in seconds.
measure() {
  local round=$1 tool=$2
  local t=("$timer" rusage)
  rm -f out echo.out
  case $tool in
    dd) "${t[@]}" dd if=big.for of=out bs=128K status=none ;;
    copier) "${t[@]}" "$copier" big.for out "$listing_size" ;;
    zento) "${t[@]}" "$zento" big.for big.err out >echo.out ;;
    dense) "${t[@]}" "$zento" big.for dense.err out >echo.out ;;
    echo) "${t[@]}" "$zento" small.for big.for out >echo.out ;;
    wide) "${t[@]}" "$zento" wide.for wide.err out >echo.out ;;
    avx512 | avx2 | sse2 | portable)
      local build=zento_$tool
      "${t[@]}" "${!build}" big.for big.err out >echo.out
      ;;
    ref) "${t[@]}" "$reference" big.for big.err out >echo.out ;;
    ref_dense) "${t[@]}" "$reference" big.for dense.err out >echo.out ;;
    ref_echo) "${t[@]}" "$reference" small.for big.for out >echo.out ;;
    ref_wide) "${t[@]}" "$reference" wide.for wide.err out >echo.out ;;
    cat) "${t[@]}" cat -n big.for >out ;;
    nl) "${t[@]}" nl -ba -w6 -s' ' big.for >out ;;
    awk) "${t[@]}" "$awk" '{printf "%6d %.72s\n", NR, $0}' big.for >out ;;
  esac
  read -r wall cpu rss <rusage
  echo "$round $tool $wall $cpu $rss" |
    awk '{printf "%s %s %.6f %.6f %s\n", $1, $2, $3 / 1e6, $4 / 1e6, $5}' >>times.txt
}

# One warm-up run of every tool, so that the first round finds what the
# others find.
: >times.txt
for tool in "${tools[@]}"; do measure 0 "$tool"; done

echo "== $ROUNDS rounds, the tools in turn (each round starts one tool later)"
: >times.txt
for ((round = 1; round <= ROUNDS; round++)); do
  for ((i = 0; i < ${#tools[@]}; i++)); do
    measure "$round" "${tools[$(((i + round) % ${#tools[@]}))]}"
  done
done
rm -f out echo.out

small_rss=()
for _ in 1 2 3; do
  "$timer" rusage "$zento" small.for small.err small.lst >/dev/null
  read -r _ _ rss <rusage
  small_rss+=("$rss")
done
big_rss=$(awk '$2 == "zento" {print $5}' times.txt | sort -n | tail -1)
small_rss=$(printf '%s\n' "${small_rss[@]}" | sort -n | tail -1)

input_mb=$(awk -v b="$(stat -c %s big.for)" 'BEGIN {printf "%.0f", b / 1e6}')
echo
echo "Input: $LINES lines ($input_mb MB, CR LF), a message every $EVERY lines (base case);"
echo "medians of $ROUNDS rounds of the per-round ratio to the dd copy; load: $(uptime | sed 's/.*load/load/')."
echo
# The median of n values, for the awk programs of the tables.
awk_median='
  function median(list, n,   sorted, i, j, t) {
    for (i = 1; i <= n; i++) sorted[i] = list[i]
    for (i = 2; i <= n; i++)
      for (j = i; j > 1 && sorted[j - 1] > sorted[j]; j--) {
        t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t
      }
    return n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
  }
'
awk -v labels="$(printf '%s\n' "${labels[@]}")" -v order="${tools[*]}" -v ref="$REF" \
  -v lines="$LINES" -v default_lines="$DEFAULT_LINES" "$awk_median"'
  # The median of the per-round ratio of tool a to tool b, in wall time
  # (kind "wall") or CPU time ("cpu"); a round whose b took less than what
  # rounds to 0.000 s is left out, and n/a when every round is.
  function ratio(a, b, kind, format,   r, k, list) {
    k = 0
    for (r in rounds) {
      if (time[kind, r, b] < 0.0005) continue
      list[++k] = time[kind, r, a] / time[kind, r, b]
    }
    return k == 0 ? "n/a" : sprintf(format, median(list, k))
  }
  # Tool a to tool b in wall time and in CPU time.
  function both(a, b) {
    return ratio(a, b, "wall", "%.3f") " | " ratio(a, b, "cpu", "%.3f")
  }
  function seconds(tool, kind,   r, k, list) {
    k = 0
    for (r in rounds) list[++k] = time[kind, r, tool]
    return median(list, k)
  }
  {
    time["wall", $1, $2] = $3; time["cpu", $1, $2] = $4; if ($5 > rss[$2]) rss[$2] = $5
    rounds[$1] = 1; measured[$2] = 1
  }
  END {
    split(labels, label, "\n"); n = split(order, tool, " ")
    printf "| %-30s | %10s | %10s | %13s |\n", "tool", "wall / dd", "CPU / dd", "peak RSS"
    printf "|%s|%s|%s|%s|\n", "--------------------------------", "-----------:", "-----------:", "---------------:"
    for (t = 1; t <= n; t++) {
      printf "| %-30s | %10s | %10s | %10.1f MB |\n", label[t], ratio(tool[t], "dd", "wall", "%.2fx"),
             ratio(tool[t], "dd", "cpu", "%.2fx"), rss[tool[t]] / 1024
    }
    printf "\n(dd copy itself: median %.3f s wall, %.3f s CPU)\n", seconds("dd", "wall"),
           seconds("dd", "cpu")
    printf "\nRatios as wall | CPU (user + system), medians of the per-round ratio;\n"
    if (lines == default_lines) printf "the targets are those of this size, %d lines.\n", lines
    else printf "the targets are those of %d lines: at %d lines they are not tested.\n", default_lines, lines
    printf "zento / dd: base %s (target wall <= 2.1), message on every line %s (<= 8),",
           both("zento", "dd"), both("dense", "dd")
    printf " echo-heavy %s (<= 5)\n", both("echo", "dd")
    printf "zento / copier %s; zento / cat -n %s (target wall <= 0.5); nl / zento %s (>= 3)\n",
           both("zento", "copier"), both("zento", "cat"), both("nl", "zento")
    printf "zento / %s: base %s, message on every line %s,\n",
           ref, both("zento", "ref"), both("dense", "ref_dense")
    printf "  echo-heavy %s, lines of 300 bytes %s (target CPU <= 1.00 each, within the noise:\n",
           both("echo", "ref_echo"), both("wide", "ref_wide")
    printf "  one build against itself gives medians up to 1.02)\n"
    if (("avx2" in measured) && ("sse2" in measured))
      printf "SSE2 kernel / AVX2 kernel, base case: %s (target CPU >= 1.00: AVX2 is chosen first)\n",
             both("sse2", "avx2")
  }' times.txt
echo "zento peak RSS: $SMALL_LINES lines $(awk -v k="$small_rss" 'BEGIN {printf "%.1f", k / 1024}') MB," \
  "$LINES lines $(awk -v k="$big_rss" 'BEGIN {printf "%.1f", k / 1024}') MB" \
  "(targets: both <= 4 MB, difference <= 1 MB)"

# The instructions of the four cases on both builds, at a size callgrind
# runs in seconds: the same generator, the same seed, fewer lines. Valgrind
# runs no AVX-512, so both builds run the kernel chosen without it (on x86
# that is AVX2, the one chosen first anyway).
if [ "$INSTR_LINES" -gt 0 ]; then
  python3 "$OLDPWD/bench/generate.py" "$INSTR_LINES" "$EVERY" i_big.for i_big.err
  python3 "$OLDPWD/bench/generate.py" "$INSTR_LINES" 1 i_dense.for i_dense.err
  python3 "$OLDPWD/bench/generate.py" --width 300 "$INSTR_LINES" "$EVERY" i_wide.for i_wide.err
  # Counts the instructions of one run of zento.
  instructions() {
    valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$@" out >echo.out 2>/dev/null
    awk '/^(summary|totals):/ {print $2; exit}' callgrind.out
  }
  echo
  echo "Instructions at $INSTR_LINES lines (callgrind), millions, and a line's share" \
    "(beside the CPU time, not judged: a change may run more and take less time):"
  echo
  # The columns: the case, the two counts, each a line, the ratio, the
  # target, each as wide as its heading and at least as a target.
  headings=(case zento "$REF" "zento, a line" "$REF, a line" "zento / $REF" target)
  widths=(24)
  for heading in "${headings[@]:1}"; do widths+=("$((${#heading} > 7 ? ${#heading} : 7))"); done
  row() {
    local cells=("$@") i
    printf '| %-*s ' "${widths[0]}" "${cells[0]}"
    for ((i = 1; i < ${#widths[@]}; i++)); do printf '| %*s ' "${widths[i]}" "${cells[i]}"; done
    echo '|'
  }
  row "${headings[@]}"
  printf '|%s' "$(printf '%*s' $((widths[0] + 2)) '' | tr ' ' -)"
  for width in "${widths[@]:1}"; do printf '|%s:' "$(printf '%*s' $((width + 1)) '' | tr ' ' -)"; done
  echo '|'
  for case in "base:i_big.for i_big.err:-" "message on every line:i_big.for i_dense.err:-" \
    "echo-heavy:small.for i_big.for:-" "lines of 300 bytes:i_wide.for i_wide.err:-"; do
    IFS=: read -r name files target <<<"$case"
    read -r fortran errors <<<"$files"
    new=$(instructions "$zento" "$fortran" "$errors")
    old=$(instructions "$reference" "$fortran" "$errors")
    row "$name" "$(awk -v n="$new" 'BEGIN {printf "%.1f", n / 1e6}')" \
      "$(awk -v n="$old" 'BEGIN {printf "%.1f", n / 1e6}')" \
      "$(awk -v n="$new" -v l="$INSTR_LINES" 'BEGIN {printf "%.0f", n / l}')" \
      "$(awk -v n="$old" -v l="$INSTR_LINES" 'BEGIN {printf "%.0f", n / l}')" \
      "$(awk -v n="$new" -v o="$old" 'BEGIN {printf "%.3f", n / o}')" "$target"
  done
  rm -f out echo.out callgrind.out
fi

# The small files, one process each as a build runs them: examples/ and
# SHORT_LINES lines. Each round runs SHORT_RUNS of each tool in a row, the
# tools in turn (each round starts one tool later).
echo
echo "== small files: $ROUNDS rounds of $SHORT_RUNS runs of each tool"
short_tools=(zento ref cat zento_short ref_short cat_short)
short_run() {
  local round=$1 tool=$2
  local r=("${as_caller[@]}" "$repeat" rusage "$SHORT_RUNS" out)
  case $tool in
    zento) "${r[@]}" echo.out "$zento" main.for main.err out ;;
    ref) "${r[@]}" echo.out "$reference" main.for main.err out ;;
    cat) "${r[@]}" out cat -n main.for ;;
    zento_short) "${r[@]}" echo.out "$zento" short.for short.err out ;;
    ref_short) "${r[@]}" echo.out "$reference" short.for short.err out ;;
    cat_short) "${r[@]}" out cat -n short.for ;;
  esac
  read -r wall cpu faults <rusage
  echo "$round $tool $wall $cpu $faults" >>short_times.txt
}
: >short_times.txt
for tool in "${short_tools[@]}"; do short_run 0 "$tool"; done
: >short_times.txt
for ((round = 1; round <= ROUNDS; round++)); do
  for ((i = 0; i < ${#short_tools[@]}; i++)); do
    short_run "$round" "${short_tools[$(((i + round) % ${#short_tools[@]}))]}"
  done
done
# Whole-process instructions, the loader included.
whole_process() {
  "${as_caller[@]}" valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >echo.out |
    awk '/Collected :/ {print $4}'
}
counts=""
if command -v valgrind >/dev/null; then
  counts="zento $(whole_process "$zento" main.for main.err out)"
  counts+=" ref $(whole_process "$reference" main.for main.err out)"
  counts+=" cat $(whole_process cat -n main.for)"
  counts+=" zento_short $(whole_process "$zento" short.for short.err out)"
  counts+=" ref_short $(whole_process "$reference" short.for short.err out)"
  counts+=" cat_short $(whole_process cat -n short.for)"
fi
rm -f out echo.out
echo
echo "Small files: examples/ ($(wc -l <main.for) lines) and $SHORT_LINES lines, a message every" \
  "$EVERY lines; one process a file;"
echo "in the caller's locale (${caller_locale:-unknown});" \
  "medians of $ROUNDS rounds of the per-round ratio, $SHORT_RUNS runs in a row of each tool;"
echo "instructions from exec to exit, the loader included; load: $(uptime | sed 's/.*load/load/')."
echo
awk -v counts="$counts" -v ref="$REF" -v runs="$SHORT_RUNS" -v short="$SHORT_LINES" "$awk_median"'
  # The median of the per-round ratio of tool a to tool b in one column of
  # short_times.txt (3 wall, 4 CPU, 5 page faults).
  function ratio(a, b, column,   r, k, list) {
    k = 0
    for (r in rounds) {
      if (value[column, r, b] <= 0) continue
      list[++k] = value[column, r, a] / value[column, r, b]
    }
    return k == 0 ? "n/a" : sprintf("%.3f", median(list, k))
  }
  function faults(tool,   r, k, list) {
    k = 0
    for (r in rounds) list[++k] = value[5, r, tool] / runs
    return sprintf("%.0f", median(list, k))
  }
  function instructions(a, b) {
    if (!(a in count) || !(b in count) || count[b] == 0) return "n/a"
    return sprintf("%.3f (%.0f k / %.0f k)", count[a] / count[b], count[a] / 1e3, count[b] / 1e3)
  }
  function row(name, against_cat, target, ref_against_cat, against_ref) {
    printf "| %-30s | %-24s | %7s | %-24s | %-24s |\n", name, against_cat, target, ref_against_cat,
           against_ref
  }
  # The three ratios of one measure: zento and REF to cat -n, zento to REF.
  function counted(name, a, b, c, target) {
    row(name, instructions(a, c), target, instructions(b, c), instructions(a, b))
  }
  function timed(name, a, b, c, column, target) {
    row(name, ratio(a, c, column), target, ratio(b, c, column), ratio(a, b, column))
  }
  function faulted(name, a, b, c, target) {
    row(name, ratio(a, c, 5) " (" faults(a) " / " faults(c) ")", target,
        ratio(b, c, 5) " (" faults(b) " / " faults(c) ")",
        ratio(a, b, 5) " (" faults(a) " / " faults(b) ")")
  }
  BEGIN {
    n = split(counts, c, " ")
    for (i = 1; i + 1 <= n; i += 2) count[c[i]] = c[i + 1]
  }
  {
    rounds[$1] = 1
    for (column = 3; column <= 5; column++) value[column, $1, $2] = $column
  }
  END {
    row("case", "zento / cat -n", "target", ref " / cat -n", "zento / " ref)
    printf "|%s|%s|%s|%s|%s|\n", "--------------------------------", "--------------------------",
           "--------:", "--------------------------", "--------------------------"
    counted("examples/, instructions", "zento", "ref", "cat", "<= 0.70")
    counted(short " lines, instructions", "zento_short", "ref_short", "cat_short", "<= 0.30")
    faulted("examples/, minor page faults", "zento", "ref", "cat", "<= 1.00")
    timed("examples/, " runs " runs, wall", "zento", "ref", "cat", 3, "-")
    timed("examples/, " runs " runs, CPU", "zento", "ref", "cat", 4, "-")
    timed(short " lines, " runs " runs, wall", "zento_short", "ref_short", "cat_short", 3, "-")
    timed(short " lines, " runs " runs, CPU", "zento_short", "ref_short", "cat_short", 4, "-")
  }' short_times.txt
