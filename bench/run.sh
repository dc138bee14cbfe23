#!/usr/bin/env bash
# Measures zento against a plain block copy of the same fortran file and
# against the tools that number lines, on generated inputs written to files on
# the same disk. Every figure is a ratio to the dd copy measured in the same
# round, because absolute times on a shared machine vary from run to run.
#
#   bench/run.sh            4,000,000 lines, a message every 50, 7 rounds
#   LINES=400000 ROUNDS=3 bench/run.sh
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

if [ ! -x /usr/bin/time ]; then
  if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
    echo "bench/run.sh: needs GNU time at /usr/bin/time (Debian package: time)" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time >/dev/null
fi

echo "== building the release binary in $BUILD"
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DZENTO_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j --target zento >/dev/null
zento=$PWD/$BUILD/zento

work=$(mktemp -d "${TMPDIR:-/tmp}/zento-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "== generating $LINES lines, a message every $EVERY lines, in $work"
python3 "$OLDPWD/bench/generate.py" "$LINES" "$EVERY" big.for big.err
python3 "$OLDPWD/bench/generate.py" "$SMALL_LINES" "$EVERY" small.for small.err
# What the generator wrote must not be written back while we measure.
sync

# Each peer reads big.for and writes its output to a file beside it; zento's
# console echo goes to a file too. The output is removed before each run, so
# that no run pays for truncating the file of another, and soon enough that
# the page cache never writes it back.
tools=(dd zento cat nl awk)
# Debian's own awk is mawk; it is used when present, whatever awk points to.
awk=$(command -v mawk || command -v awk)
awk_name=$(basename "$(readlink -f "$awk")")
labels=("dd bs=128K (copy)" "zento" "cat -n" "nl -ba -w6 -s' '" "awk ($awk_name) printf")

# Runs one tool under GNU time, appending "round tool wall cpu rss_kb" to
# times.txt. GNU time reports the tool itself, its child, which inherits the
# redirections; the wall time taken around it includes starting GNU time,
# about a millisecond, alike for every tool.
measure() {
  local round=$1 tool=$2 start end
  rm -f out echo.out
  start=$EPOCHREALTIME
  case $tool in
    dd) /usr/bin/time -f '%U %S %M' -o rusage dd if=big.for of=out bs=128K status=none ;;
    zento) /usr/bin/time -f '%U %S %M' -o rusage "$zento" big.for big.err out >echo.out ;;
    cat) /usr/bin/time -f '%U %S %M' -o rusage cat -n big.for >out ;;
    nl) /usr/bin/time -f '%U %S %M' -o rusage nl -ba -w6 -s' ' big.for >out ;;
    awk) /usr/bin/time -f '%U %S %M' -o rusage "$awk" '{printf "%6d %.72s\n", NR, $0}' big.for >out ;;
  esac
  end=$EPOCHREALTIME
  read -r user sys rss <rusage
  echo "$round $tool $start $end $user $sys $rss" |
    awk '{printf "%s %s %.6f %.2f %s\n", $1, $2, $4 - $3, $5 + $6, $7}' >>times.txt
}

# One warm-up run of every tool, so that the first round finds what the
# others find; zento's listing is checked on the way: it holds every source
# line and one line per message.
: >times.txt
for tool in "${tools[@]}"; do
  measure 0 "$tool"
  if [ "$tool" = zento ]; then
    messages=$(grep -c '\.FOR(' big.err)
    listed=$(wc -l <out)
    if [ "$listed" -ne $((LINES + messages)) ]; then
      echo "bench/run.sh: zento listed $listed lines, expected $((LINES + messages))" >&2
      exit 1
    fi
  fi
done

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
echo "Input: $LINES lines ($input_mb MB, CR LF), a message every $EVERY lines;"
echo "medians of $ROUNDS rounds of the per-round ratio to the dd copy."
echo
awk -v labels="$(printf '%s\n' "${labels[@]}")" -v order="${tools[*]}" '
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
    printf "| %-22s | %10s | %10s | %13s |\n", "tool", "wall / dd", "CPU / dd", "peak RSS"
    printf "|%s|%s|%s|%s|\n", "------------------------", "-----------:", "-----------:", "---------------:"
    for (t = 1; t <= n; t++) {
      k = 0
      for (r in rounds) {
        k++
        w[k] = wall[r, tool[t]] / wall[r, "dd"]
        c[k] = cpu[r, "dd"] > 0 ? cpu[r, tool[t]] / cpu[r, "dd"] : 0
        d[k] = wall[r, "dd"]
        vs_cat[k] = wall[r, "zento"] / wall[r, "cat"]
        vs_nl[k] = wall[r, "nl"] / wall[r, "zento"]
      }
      wr[tool[t]] = median(w, k)
      printf "| %-22s | %9.2fx | %9.2fx | %10.1f MB |\n", label[t], wr[tool[t]], median(c, k),
             rss[tool[t]] / 1024
    }
    printf "\n(dd copy itself: median %.3f s wall)\n", median(d, k)
    printf "\nzento wall: %.2f x dd (target <= 2), %.2f x cat -n (target <= 0.6);", wr["zento"],
           median(vs_cat, k)
    printf " nl takes %.2f x as long (target >= 3)\n", median(vs_nl, k)
  }' times.txt
echo "zento peak RSS: $SMALL_LINES lines $(awk -v k="$small_rss" 'BEGIN {printf "%.1f", k / 1024}') MB," \
  "$LINES lines $(awk -v k="$big_rss" 'BEGIN {printf "%.1f", k / 1024}') MB" \
  "(targets: both <= 4 MB, difference <= 1 MB)"
