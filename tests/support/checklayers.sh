#!/usr/bin/env bash
# Fails when one window library (an analysis folder, plots, tools, scripting)
# uses a symbol that another window library defines: windows reach each other
# only through the menu, so a shared routine belongs in forms/ or below.
# Usage: checklayers.sh NM LIB...
set -euo pipefail
nm_tool=$1; shift
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
for lib in "$@"; do
  name=$(basename "$lib" .a)
  # Strong definitions only: inline functions and template instances are weak
  # and may legitimately stand in several libraries.
  "$nm_tool" -C --defined-only "$lib" 2>/dev/null | awk '$2 ~ /^[TDBR]$/ { $1=""; $2=""; sub(/^  /, ""); print }' | sort -u > "$tmp/$name.def"
  "$nm_tool" -C --undefined-only "$lib" 2>/dev/null | awk '{ $1=""; sub(/^ /, ""); print }' | sort -u > "$tmp/$name.undef"
done
status=0
for u in "$tmp"/*.undef; do
  me=$(basename "$u" .undef)
  for d in "$tmp"/*.def; do
    other=$(basename "$d" .def)
    [ "$other" = "$me" ] && continue
    hits=$(comm -12 "$u" "$d" | head -n 5)
    if [ -n "$hits" ]; then
      echo "$me uses what $other defines:"; echo "$hits" | sed 's/^/  /'
      status=1
    fi
  done
done
exit $status
