#!/usr/bin/env bash
# The bash completion of taons-cli, as bash-completion loads it, against the taons-cli of this
# build: commands, options (also of a command added later: they come from --help), values.
#   completion-test.sh TAONS_CLI COMPLETION_FILE
set -uo pipefail
cli=$(realpath "$1")
completion=$(realpath "$2")
loader=/usr/share/bash-completion/bash_completion
[ -r "$loader" ] || { echo "bash-completion is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/files/results" "$work/files/runs"
ln -s "$cli" "$work/bin/taons-cli"
touch "$work/files/"{orbit.dao,pair.dao,notes.txt,path.svg,track.csv,run.h5,old.gif,old.mp4}

# complete LINE: what completing the line's last word offers, sorted, on one line.
cat >"$work/run.bash" <<'RUN'
source "$1"
source "$2"
complete_line() {
  local line=$1
  COMP_LINE=$line
  COMP_POINT=${#line}
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _taons_cli taons-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}
while IFS= read -r line; do complete_line "$line"; echo; done
RUN

failed=0
check() {  # check LINE EXPECTED
  local got
  got=$(cd "$work/files" && PATH=$work/bin:$PATH bash "$work/run.bash" "$loader" "$completion" \
    <<<"$1")
  if [ "$got" != "$2" ]; then
    echo "'$1': expected '$2', got '$got'"
    failed=$((failed + 1))
  fi
}
check "taons-cli " "--help --version batch dump examples export help info list movie plot run seek"
check "taons-cli b" "batch"
check "taons-cli help p" "plot"
check "taons-cli run " "orbit.dao pair.dao results runs"
check "taons-cli run orbit.dao --st" "--steps"
check "taons-cli run orbit.dao --ar" "--archive"
check "taons-cli seek run.h5 5 --o" "--out"
check "taons-cli seek " "results run.h5 runs"
check "taons-cli info r" "results run.h5 runs"
check "taons-cli run orbit.dao --archive " "results run.h5 runs"
check "taons-cli run orbit.dao --re" "--resume"
check "taons-cli movie orbit.dao --out " "old.gif old.mp4 results runs"
check "taons-cli export run.h5 --xyz " "results runs"
check "taons-cli run orbit.dao --steps " ""
check "taons-cli run orbit.dao --steps 5 --csv " "results runs track.csv"
check "taons-cli plot orbit.dao --out " "path.svg results runs"
check "taons-cli batch o" "orbit.dao"
check "taons-cli batch orbit.dao --out-dir r" "results runs"
check "taons-cli batch --j" "--jobs --json"
check "taons-cli batch orbit.dao -j " ""
check "taons-cli list --" "--help --separator --velocities"
[ "$failed" -eq 0 ] && echo "completion: every case offered what it should"
[ "$failed" -eq 0 ]
