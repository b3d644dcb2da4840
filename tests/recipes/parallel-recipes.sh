#!/usr/bin/env bash
# The README's GNU parallel recipes, run as they stand there, on two stand-in machines: an `ssh`
# first on PATH plays node1 and node2 as folders of this machine (each its login folder and
# home). 64 configurations; every summary line and every result must be batch's own.
#   parallel-recipes.sh TAONS_CLI README [ROUNDS]
set -euo pipefail
cli=$(realpath "$1")
readme=$2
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
# as a login there. As ssh, options may follow the host until "--" or the command.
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

# 64 different configurations: the examples, each a few steps on.
examples=$(dirname "$readme")/examples
k=0
for example in "$examples"/*.dao; do
  for n in 0 1 2 3 4 5 6 7; do
    name=$(printf 'f%02d-%s' "$k" "$(basename "$example")")
    taons-cli run "$example" --steps $((n * 37)) -q --out "$work/fixture/scan/$name"
    k=$((k + 1))
  done
done
while [ "$k" -lt 64 ]; do
  cp "$work/fixture/scan/f$(printf %02d $((k - 56)))-"*.dao "$work/fixture/scan/f$k-copy.dao"
  k=$((k + 1))
done
[ "$(ls "$work/fixture/scan" | wc -l)" -eq 64 ]
(cd "$work/fixture" && taons-cli batch scan/*.dao --steps $steps -q --out-dir expected \
   >expected.tsv) || true
[ "$(wc -l <"$work/fixture/expected.tsv")" -eq 64 ]

# The recipes: each indented command line of the README that starts parallel, with its
# continuation lines; only the steps are fewer.
mapfile -t recipes < <(awk '
  /^    parallel / { cmd = ""; on = 1 }
  on { line = substr($0, 5); if (sub(/\\$/, "", line)) { cmd = cmd line; next } 
       cmd = cmd line; print cmd; on = 0 }' "$readme" | sed "s/--steps 1000000/--steps $steps/")
[ "${#recipes[@]}" -eq 2 ] || { echo "expected 2 parallel recipes in $readme, found ${#recipes[@]}"; exit 1; }

failed=0
for round in $(seq 1 "$rounds"); do
  for r in "${!recipes[@]}"; do
    recipe=${recipes[$r]}
    here=$work/run-$round-$r
    mkdir -p "$here"
    cp -r "$work/fixture/scan" "$here/"
    rm -rf "$work/nodes/node1/"* "$work/nodes/node2/"* "$work/nodes/node1/".[!.]* 2>/dev/null || true
    status=0
    (cd "$here" && bash -c "$recipe") 2>"$here/stderr" || status=$?
    lost=0
    for file in "$work"/fixture/expected/*.dao; do
      cmp -s "$file" "$here/results/$(basename "$file")" || lost=$((lost + 1))
    done
    extra=$(comm -13 <(ls "$work/fixture/expected") <(ls "$here/results" 2>/dev/null) | wc -l)
    if ! cmp -s "$work/fixture/expected.tsv" "$here/summary.tsv" || [ "$lost" -ne 0 ] ||
       [ "$extra" -ne 0 ] || [ "$status" -ne 0 ]; then
      echo "round $round, recipe $((r + 1)): exit $status, $lost results lost or wrong, $extra extra"
      echo "  $recipe"
      diff "$work/fixture/expected.tsv" "$here/summary.tsv" | head -5 || true
      head -5 "$here/stderr"
      failed=$((failed + 1))
    fi
    rm -rf "$here"
  done
done
echo "parallel recipes: $((rounds * 2 - failed)) of $((rounds * 2)) runs gave every result"
[ "$failed" -eq 0 ]
