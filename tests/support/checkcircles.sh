#!/usr/bin/env bash
# Fails when the units of a folder call each other in a circle: a unit (a
# header and its source of one name) that includes the header of another
# which, directly or through others, includes its own. With a library of
# that folder it also fails when its object files use each other's
# definitions in a circle, which a header declaring what another unit's
# source defines would hide from the includes. Each unit then stands
# below those that use it, and can be read, changed and tested by itself.
# Usage: checkcircles.sh FOLDER [NM LIBRARY]
set -euo pipefail
folder=$1
name=$(basename "$folder")

# Prints the circles among the edges read from stdin ("from to", one a
# line): every group of nodes that reach each other, as one line.
circles() {
  awk '
    { if (!($1 in seen)) { seen[$1] = 1; nodes[++count] = $1 }
      if (!($2 in seen)) { seen[$2] = 1; nodes[++count] = $2 }
      edges[$1] = edges[$1] " " $2 }
    # Tarjan: the strongly connected groups of more than one node.
    function visit(v,    parts, k, w, group, size) {
      index_[v] = low[v] = ++counter
      stack[++top] = v; onstack[v] = 1
      split(edges[v], parts, " ")
      for (k in parts) {
        w = parts[k]
        if (!(w in index_)) { visit(w); if (low[w] < low[v]) low[v] = low[w] }
        else if (onstack[w] && index_[w] < low[v]) low[v] = index_[w]
      }
      if (low[v] == index_[v]) {
        group = ""; size = 0
        do { w = stack[top--]; onstack[w] = 0; group = w " " group; size++ } while (w != v)
        if (size > 1) print group
      }
    }
    END { for (i = 1; i <= count; i++) if (!(nodes[i] in index_)) visit(nodes[i]) }'
}

status=0
# The units and the headers of the folder each includes.
includes=$(for f in "$folder"/*.h "$folder"/*.cpp; do
  unit=$(basename "$f"); unit=${unit%.*}
  sed -n "s|^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$name/\([^\"/]*\)\.h\".*|\1|p" "$f" |
    while read -r other; do if [ "$other" != "$unit" ]; then echo "$unit $other"; fi; done
done | sort -u)
found=$(echo "$includes" | circles)
if [ -n "$found" ]; then
  echo "units of $name/ that include each other in a circle:"
  echo "$found" | sed 's/^/  /'
  status=1
fi

if [ $# -ge 3 ]; then
  nm_tool=$2 library=$3
  tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
  # Strong definitions and undefined uses of each object file of the
  # library; inline functions and template instances are weak and stand
  # in every object that uses them.
  # The code Qt's meta-object compiler writes for every class of the
  # library stands in one object file of its own, which each such class
  # uses and which uses each such class: it belongs to them all, and
  # is left out.
  "$nm_tool" -C --defined-only "$library" 2>/dev/null |
    awk '/\.o:$/ { sub(/:$/, ""); member = $0; next }
         member ~ /^mocs_compilation/ { next }
         $2 ~ /^[TDBR]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print member "\t" $0 }' | sort -u > "$tmp/defined"
  "$nm_tool" -C --undefined-only "$library" 2>/dev/null |
    awk '/\.o:$/ { sub(/:$/, ""); member = $0; next }
         member ~ /^mocs_compilation/ { next }
         NF >= 2 { $1 = ""; sub(/^ /, ""); print member "\t" $0 }' | sort -u > "$tmp/used"
  calls=$(awk -F'\t' 'NR == FNR { owner[$2] = $1; next }
                      ($2 in owner) && owner[$2] != $1 { print $1 " " owner[$2] }' "$tmp/defined" "$tmp/used" | sort -u)
  found=$(echo "$calls" | circles)
  if [ -n "$found" ]; then
    echo "object files of $(basename "$library") that use each other in a circle:"
    echo "$found" | sed 's/^/  /'
    status=1
  fi
fi
exit $status
