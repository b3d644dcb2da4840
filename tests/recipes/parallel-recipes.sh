#!/usr/bin/env bash
# The GNU parallel recipes of docs/cluster.md, run as they stand there, on two stand-in machines: an `ssh`
# first on PATH plays node1 and node2 as folders of this machine (each its login folder and
# home). 64 configurations, some with names a shell must quote; every summary line and every
# result must be batch's own, and the recipe must end with 0. Then each recipe once with a file
# batch cannot read and once with a result that cannot be put in its place: the others are all
# there, and the recipe ends with another code than 0.
#   parallel-recipes.sh TAONS_CLI CLUSTER_MD [ROUNDS]
set -euo pipefail
cli=$(realpath "$1")
page=$2
rounds=${3:-1}
steps=2000

command -v parallel >/dev/null || { echo "GNU parallel is not installed"; exit 77; }
command -v rsync >/dev/null || { echo "rsync is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/home" "$work/nodes/node1" "$work/nodes/node2" "$work/fixture/scan"
ln -s "$cli" "$work/bin/taons-cli"
cat >"$work/bin/ssh" <<'SSH'
#!/usr/bin/env bash
# ssh [OPTION]... HOST [OPTION]... [--] [COMMAND]...: COMMAND run by a shell in HOST's folder,
# as a login there. As ssh, options may follow the host until "--" or the command, and the
# command's words are joined with spaces for the far shell.
host=
while [ $# -gt 0 ]; do
  case $1 in
    --) shift; break ;;
    -[BbcDEeFIiJLlmOoPpQRSWw]) shift 2 ;;
    -*) shift ;;
    *) if [ -z "$host" ]; then host=$1; shift; else break; fi ;;
  esac
done
[ -n "$host" ] || { echo "ssh: no host" >&2; exit 255; }
home=@NODES@/${host#*@}
[ -d "$home" ] || { echo "ssh: Could not resolve hostname $host" >&2; exit 255; }
cd "$home"
# A login's environment, not the caller's: parallel's own variables stay behind.
exec env -i HOME="$home" PATH="$PATH" USER="${USER:-root}" LOGNAME="${LOGNAME:-root}" \
  SHELL=/bin/bash bash -c "$*"
SSH
# The machines' folders are written into the stand-in: parallel runs some of its ssh calls with
# a cleaned environment.
sed -i "s|@NODES@|$work/nodes|" "$work/bin/ssh"
chmod +x "$work/bin/ssh"
export PATH=$work/bin:$PATH HOME=$work/home LC_ALL=C
mkdir -p "$HOME/.parallel" && touch "$HOME/.parallel/will-cite"

# 64 different configurations: the examples, each a few steps on, ten of them under names with
# spaces, quotes, a newline, a tab, shell and glob characters, a leading dash or UTF-8.
odd=("a b.dao" "it's.dao" "new"$'\n'"line.dao" "tab"$'\t'"x.dao" 'x"y.dao' 'd$x.dao' 'q\z.dao'
     'st*r[1].dao' '-dash.dao' 'ünï `q`.dao')
examples=$(dirname "$page")/../examples
k=0
for example in "$examples"/*.dao; do
  for n in 0 1 2 3 4 5 6 7; do
    if [ "$k" -lt ${#odd[@]} ]; then name=${odd[$k]}
    else name=$(printf 'f%02d-%s' "$k" "$(basename "$example")"); fi
    taons-cli run "$example" --steps $((n * 37)) -q --out "$work/fixture/scan/$name"
    k=$((k + 1))
  done
done
while [ "$k" -lt 64 ]; do
  cp "$work/fixture/scan/f$(printf %02d $((k - 40)))-"*.dao "$work/fixture/scan/f$k-copy.dao"
  k=$((k + 1))
done
[ "$(find "$work/fixture/scan" -name '*.dao' | grep -c 'dao$')" -eq 64 ]
(cd "$work/fixture" && taons-cli batch scan/*.dao --steps $steps -q --out-dir expected \
   >expected.tsv)
[ "$(wc -l <"$work/fixture/expected.tsv")" -eq 64 ]
# The same with a damaged file among them: its line says why, and it has no result.
mkdir "$work/damaged"
cp -r "$work/fixture/scan" "$work/damaged/"
head -c 100 "$work/fixture/scan/a b.dao" >"$work/damaged/scan/m damaged.dao"
(cd "$work/damaged" && taons-cli batch scan/*.dao --steps $steps -q --out-dir expected \
   >expected.tsv 2>/dev/null) || true

# The recipes: each indented block of the page that runs parallel --sshlogin, with its
# continuation lines, as one script; only the steps are fewer.
mapfile -d '' recipes < <(awk '
  function flush() { if (block ~ /parallel [^\n]*--sshlogin/) printf "%s%c", block, 0; block = "" }
  /^    / { block = block substr($0, 5) "\n"; next }
  { flush() }
  END { flush() }' "$page" | sed -z "s/--steps 1000000/--steps $steps/")
[ "${#recipes[@]}" -eq 2 ] || { echo "expected 2 parallel recipes in $page, found ${#recipes[@]}"; exit 1; }

# Runs recipe R in a new folder holding SCAN; sets here and status.
run_recipe() {  # run_recipe R SCAN LABEL
  here=$work/run-$3-$1
  mkdir -p "$here"
  cp -r "$2" "$here/"
  rm -rf "$work/nodes/node1/"* "$work/nodes/node2/"* "$work/nodes/node1/".[!.]* \
    "$work/nodes/node2/".[!.]* 2>/dev/null || true
  status=0
  (cd "$here" && bash -c "${recipes[$1]}") >"$here/stdout" 2>"$here/stderr" || status=$?
}
# Every result of EXPECTED is in RESULTS, equal, and nothing else is; lost counts the others.
compare_results() {  # compare_results EXPECTED RESULTS [SKIP]
  local file name
  lost=0
  while IFS= read -r -d '' file; do
    name=${file##*/}
    [ "$name" != "${3:-}" ] || continue
    cmp -s "$file" "$2/$name" || lost=$((lost + 1))
  done < <(find "$1" -mindepth 1 -maxdepth 1 -print0)
  extra=$(comm -13 <(cd "$1" && find . -mindepth 1 -maxdepth 1 -print0 | sort -z | tr '\0\n' '\n?') \
                  <(cd "$2" 2>/dev/null && find . -mindepth 1 -maxdepth 1 -print0 | sort -z |
                    tr '\0\n' '\n?') | wc -l)
}
report() {  # report LABEL R
  echo "round $round, recipe $(($2 + 1)), $1: exit $status, $lost results lost or wrong, $extra extra"
  sed 's/^/  /' <<<"${recipes[$2]}"
  head -5 "$here/stderr"
  failed=$((failed + 1))
}

failed=0
runs=0
for round in $(seq 1 "$rounds"); do
  for r in "${!recipes[@]}"; do
    # Every name comes back, the summary is batch's, and the recipe ends with 0.
    run_recipe "$r" "$work/fixture/scan" "$round-all"
    compare_results "$work/fixture/expected" "$here/results"
    if ! cmp -s "$work/fixture/expected.tsv" "$here/summary.tsv" || [ "$lost" -ne 0 ] ||
       [ "$extra" -ne 0 ] || [ "$status" -ne 0 ]; then
      report "every name" "$r"
      diff "$work/fixture/expected.tsv" "$here/summary.tsv" | head -5 || true
    fi
    # A file that fails: the others come back, its line says so, the recipe does not end with 0.
    run_recipe "$r" "$work/damaged/scan" "$round-damaged"
    compare_results "$work/damaged/expected" "$here/results"
    if ! cmp -s "$work/damaged/expected.tsv" "$here/summary.tsv" || [ "$lost" -ne 0 ] ||
       [ "$extra" -ne 0 ] || [ "$status" -eq 0 ]; then
      report "a damaged file" "$r"
    fi
    # A result with a folder in its place here: the recipe does not end with 0.
    mkdir -p "$work/run-$round-blocked-$r/results/it's.dao/in the way"
    run_recipe "$r" "$work/fixture/scan" "$round-blocked"
    compare_results "$work/fixture/expected" "$here/results" "it's.dao"
    if [ "$lost" -ne 0 ] || [ "$extra" -ne 0 ] || [ "$status" -eq 0 ]; then
      report "a result that cannot be put in its place" "$r"
    fi
    runs=$((runs + 3))
    rm -rf "$work"/run-*
  done
done
echo "parallel recipes: $((runs - failed)) of $runs runs gave every result and the right exit"
[ "$failed" -eq 0 ]
