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
# BLOCK_SIZE and CONSOLE_BLOCK build the measured zento with another disk
# block (kBlockSize) or console block (kCollectedOutputSize) than the chosen
# ones, so that the tables in their comments can be measured again; REF is
# built as it is.
#
#   bench/run.sh            4,000,000 lines, 7 rounds, against the merge-base
#   LINES=400000 ROUNDS=3 REF=HEAD~1 bench/run.sh
#   REF=HEAD BLOCK_SIZE=65536 bench/run.sh
#   JOBS=4 bench/run.sh     build with 4 jobs (default: every core)
set -euo pipefail
cd "$(dirname "$0")/.."
# Every tool treats the files as bytes, as zento does; in a UTF-8 locale gawk
# would decode characters and take ten times as long.
export LC_ALL=C

LINES=${LINES:-4000000}
EVERY=${EVERY:-50}
ROUNDS=${ROUNDS:-7}
SMALL_LINES=100
BUILD=${BUILD:-build-bench}
JOBS=${JOBS:-$(nproc)}
BLOCK_SIZE=${BLOCK_SIZE:-}
CONSOLE_BLOCK=${CONSOLE_BLOCK:-}
if [ -z "${REF:-}" ]; then
  REF=$(git merge-base HEAD '@{upstream}' 2>/dev/null || git rev-parse HEAD)
fi
REF=$(git rev-parse --short "$REF^{commit}")

if [ ! -x /usr/bin/time ]; then
  if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
    echo "bench/run.sh: needs GNU time at /usr/bin/time (Debian package: time)" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time >/dev/null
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
cd "$work"

echo "== generating $LINES lines, a message every $EVERY lines and for every line, in $work"
python3 "$OLDPWD/bench/generate.py" "$LINES" "$EVERY" big.for big.err
python3 "$OLDPWD/bench/generate.py" "$LINES" 1 dense.for dense.err
rm dense.for  # the same bytes as big.for
python3 "$OLDPWD/bench/generate.py" "$SMALL_LINES" "$EVERY" small.for small.err
python3 "$OLDPWD/bench/generate.py" --width 300 "$LINES" "$EVERY" wide.for wide.err

# What each case lists must not change: the same bytes as the reference build.
# Every kernel lists every case as the chosen one does.
for case in "big.for big.err" "big.for dense.err" "small.for big.for" "wide.for wide.err"; do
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

# Runs one tool under GNU time, appending "round tool wall cpu rss_kb" to
# times.txt. GNU time reports the tool itself, its child, which inherits the
# redirections; the wall time taken around it includes starting GNU time,
# about a millisecond, alike for every tool.
measure() {
  local round=$1 tool=$2 start end
  local t=(/usr/bin/time -f '%U %S %M' -o rusage)
  rm -f out echo.out
  start=$EPOCHREALTIME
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
  end=$EPOCHREALTIME
  read -r user sys rss <rusage
  echo "$round $tool $start $end $user $sys $rss" |
    awk '{printf "%s %s %.6f %.2f %s\n", $1, $2, $4 - $3, $5 + $6, $7}' >>times.txt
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
  /usr/bin/time -f '%M' -o rusage "$zento" small.for small.err small.lst >/dev/null
  small_rss+=("$(cat rusage)")
done
big_rss=$(awk '$2 == "zento" {print $5}' times.txt | sort -n | tail -1)
small_rss=$(printf '%s\n' "${small_rss[@]}" | sort -n | tail -1)

input_mb=$(awk -v b="$(stat -c %s big.for)" 'BEGIN {printf "%.0f", b / 1e6}')
echo
echo "Input: $LINES lines ($input_mb MB, CR LF), a message every $EVERY lines (base case);"
echo "medians of $ROUNDS rounds of the per-round ratio to the dd copy; load: $(uptime | sed 's/.*load/load/')."
echo
awk -v labels="$(printf '%s\n' "${labels[@]}")" -v order="${tools[*]}" -v ref="$REF" '
  function median(list, n,   sorted, i, j, t) {
    for (i = 1; i <= n; i++) sorted[i] = list[i]
    for (i = 2; i <= n; i++)
      for (j = i; j > 1 && sorted[j - 1] > sorted[j]; j--) {
        t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t
      }
    return n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
  }
  { wall[$1, $2] = $3; cpu[$1, $2] = $4; if ($5 > rss[$2]) rss[$2] = $5; rounds[$1] = 1 }
  END {
    split(labels, label, "\n"); n = split(order, tool, " ")
    printf "| %-30s | %10s | %10s | %13s |\n", "tool", "wall / dd", "CPU / dd", "peak RSS"
    printf "|%s|%s|%s|%s|\n", "--------------------------------", "-----------:", "-----------:", "---------------:"
    for (t = 1; t <= n; t++) {
      k = 0
      for (r in rounds) {
        k++
        w[k] = wall[r, tool[t]] / wall[r, "dd"]
        c[k] = cpu[r, "dd"] > 0 ? cpu[r, tool[t]] / cpu[r, "dd"] : 0
        d[k] = wall[r, "dd"]
        vs_cat[k] = wall[r, "zento"] / wall[r, "cat"]
        vs_nl[k] = wall[r, "nl"] / wall[r, "zento"]
        vs_copier[k] = wall[r, "zento"] / wall[r, "copier"]
        vs_ref[k] = wall[r, "zento"] / wall[r, "ref"]
        vs_ref_dense[k] = wall[r, "dense"] / wall[r, "ref_dense"]
        vs_ref_echo[k] = wall[r, "echo"] / wall[r, "ref_echo"]
        vs_ref_wide[k] = wall[r, "wide"] / wall[r, "ref_wide"]
        if ((r, "avx2") in wall && (r, "sse2") in wall) {
          sse2_vs_avx2[k] = wall[r, "sse2"] / wall[r, "avx2"]; kernel_pairs = k
        }
      }
      wr[tool[t]] = median(w, k)
      printf "| %-30s | %9.2fx | %9.2fx | %10.1f MB |\n", label[t], wr[tool[t]], median(c, k),
             rss[tool[t]] / 1024
    }
    printf "\n(dd copy itself: median %.3f s wall)\n", median(d, k)
    printf "\nzento / dd: base %.2f (target <= 2.1), message on every line %.2f (target <= 8),",
           wr["zento"], wr["dense"]
    printf " echo-heavy %.2f (target <= 5)\n", wr["echo"]
    printf "zento / copier %.2f; zento / cat -n %.2f (target <= 0.5); nl / zento %.2f (target >= 3)\n",
           median(vs_copier, k), median(vs_cat, k), median(vs_nl, k)
    printf "zento / %s: base %.3f (target <= 0.80), message on every line %.3f (<= 0.85),",
           ref, median(vs_ref, k), median(vs_ref_dense, k)
    printf " echo-heavy %.3f (<= 0.80), lines of 300 bytes %.3f (<= 0.70)\n",
           median(vs_ref_echo, k), median(vs_ref_wide, k)
    if (kernel_pairs > 0)
      printf "SSE2 kernel / AVX2 kernel, base case: %.3f (target <= 1.15)\n", median(sse2_vs_avx2, k)
  }' times.txt
echo "zento peak RSS: $SMALL_LINES lines $(awk -v k="$small_rss" 'BEGIN {printf "%.1f", k / 1024}') MB," \
  "$LINES lines $(awk -v k="$big_rss" 'BEGIN {printf "%.1f", k / 1024}') MB" \
  "(targets: both <= 4 MB, difference <= 1 MB)"
