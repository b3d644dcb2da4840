#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what the desktop reads there: the menu
# entry, the MIME type (through update-mime-database and, when present, gio or xdg-mime), the
# AppStream metadata, and the links of the README and its pages; and the package's maintainer
# scripts.
# Usage: check-installed-data.sh BUILD_DIR. A missing tool skips its check (exit 77 when all do).
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/usr
cmake --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share
failed=0
ran=0
fail() { echo "FAIL: $*"; failed=1; }
have() { command -v "$1" >/dev/null 2>&1 || { echo "skip: no $1"; return 1; }; }

entry=$share/applications/taons.desktop
if have desktop-file-validate; then
  ran=1
  desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
fi
grep -qx 'Exec=taons %f' "$entry" || fail "Exec of $entry"
grep -qx 'MimeType=application/x-taons-configuration;' "$entry" || fail "MimeType of $entry"

if have update-mime-database; then
  ran=1
  update-mime-database "$share/mime" || fail "update-mime-database"
  type=$share/mime/application/x-taons-configuration.xml
  [ -f "$type" ] || fail "no $type"
  grep -q '^application/x-taons-configuration:\*\.dao$' "$share/mime/globs" || fail "no *.dao glob"
  for lang in ru pl; do
    grep -q "xml:lang=\"$lang\"" "$type" || fail "no $lang comment in $type"
  done
  # A configuration file as the desktop's own tools see it, with only this prefix's database.
  printf '\0%.0s' $(seq 1648) >"$work/sample.dao"
  if command -v gio >/dev/null 2>&1; then
    found=$(XDG_DATA_DIRS=$share XDG_DATA_HOME=$work/none gio info -a standard::content-type \
              "$work/sample.dao" | sed -n 's/.*standard::content-type: //p')
    [ "$found" = application/x-taons-configuration ] || fail "gio sees '$found'"
  fi
fi
for f in "$share"/icons/hicolor/*/mimetypes/application-x-taons-configuration.*; do
  [ -s "$f" ] || fail "empty type icon $f"
done
[ "$(ls "$share"/icons/hicolor/*/mimetypes/application-x-taons-configuration.* | wc -l)" -eq 9 ] ||
  fail "the type's icon is not at every size"

metainfo=$share/metainfo/org.example.taons.metainfo.xml
if have appstreamcli; then
  ran=1
  appstreamcli validate --pedantic --no-net "$metainfo" || fail "appstreamcli validate $metainfo"
fi

# Every page and picture the installed README and pages link is installed where the link
# points (a page as NAME.md.gz, as Debian keeps documents).
doc=$share/doc/taons
[ -f "$doc/README.md.gz" ] || fail "no README.md.gz in $doc"
[ -f "$doc/docs/user-guide.md.gz" ] || fail "no docs/user-guide.md.gz in $doc"
while IFS= read -r -d '' page; do
  while read -r link; do
    target=$(dirname "$page")/${link%%#*}
    [ -e "$target" ] || [ -e "$target.gz" ] || fail "${page#"$doc"/} links $link, not installed"
  done < <(zcat "$page" | grep -o '](\([^)]*\))' | sed 's/^](\(.*\))$/\1/' |
           grep -v -e '://' -e '^#' -e '^mailto:')
done < <(find "$doc" -name '*.md.gz' -print0)
# The licence: GPL-3.0-or-later in the copyright file and the AppStream data; the README's
# Slurm script and the completion are installed.
grep -qx 'License: GPL-3+' "$doc/copyright" || fail "copyright names no GPL-3+"
grep -q '/usr/share/common-licenses/GPL-3' "$doc/copyright" || fail "copyright: no common licence"
if [ -f "$metainfo" ]; then
  grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" ||
    fail "AppStream project_license"
fi
[ -f "$doc/examples/taons-array.sbatch" ] || fail "no Slurm script in $doc/examples"
[ -f "$share/bash-completion/completions/taons-cli" ] || fail "no bash completion"

# With the Python module, the package has dh_python3's maintainer scripts: the postinst
# byte-compiles the module, the prerm removes its caches (scripts/package-check installs and
# removes the package to see them work); and it suggests h5py.
if [ -d "$prefix/lib/python3/dist-packages/taons" ]; then
  scripts=$(realpath "$build")/maintainer-scripts
  for script in postinst prerm; do
    [ -x "$scripts/$script" ] || { fail "no maintainer script $scripts/$script"; continue; }
    sh -n "$scripts/$script" || fail "$scripts/$script is not valid sh"
    grep -qx 'set -e' "$scripts/$script" || fail "$scripts/$script does not stop at an error"
  done
  grep -qx $'\tpy3compile -p taons' "$scripts/postinst" || fail "the postinst does not byte-compile"
  grep -qx $'\tpy3clean -p taons' "$scripts/prerm" || fail "the prerm does not remove the caches"
  grep -Fqx "set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA \"$scripts/postinst;$scripts/prerm\")" \
    "$build/CPackConfig.cmake" || fail "the package does not carry the maintainer scripts"
  grep -q '^set(CPACK_DEBIAN_PACKAGE_SUGGESTS ".*python3-h5py' "$build/CPackConfig.cmake" ||
    fail "the package does not suggest python3-h5py"
fi

[ "$failed" -eq 0 ] || exit 1
[ "$ran" -eq 1 ] || exit 77
echo "installed data: ok"
