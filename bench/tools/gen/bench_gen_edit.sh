#!/bin/sh
# The generator's cost of a one-unit edit: CPU seconds and peak memory of the
# unit step that reruns for an edited unit (its parse), of the same step when
# only a table changed (its cached parse), and of every step in one process
# (a cold build).
# Usage: bench/tools/gen/bench_gen_edit.sh [build dir] [unit, default kacore/kafile]
# Works on a copy of the sources; the tree is not touched.
set -eu
src=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-$src/build}
unit=${2:-kacore/kafile}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for d in kacore kamath ka3d kaps2 kasound gamelib edtools game port sdk; do
    [ -d "$src/$d" ] && cp -r "$src/$d" "$tmp/$d"
done
gen="/usr/bin/python3 $src/tools/gen/om_gen.py --root $tmp --include $build/generated \
  $(pkg-config --cflags-only-I sdl2 | sed 's/-I/--include /g') \
  --port-list $tmp/port/data/units/port_list.tsv --addresses $tmp/port/data/addresses/retail.tsv"
out=$tmp/out/port/data
measure() {
    what=$1
    shift
    /usr/bin/time -f "$what: %U s user, %S s system, %M KiB peak" "$@" 2>&1 >/dev/null | grep -v '^om_gen: [0-9]'
}
measure "every step in one process (a cold build)" $gen --catalogue "$tmp/port/data/layouts/catalogue.toml" \
    --units kacore kamath ka3d kaps2 kasound gamelib edtools game --out "$out"
echo "// an edit" >> "$tmp/$unit.cpp"
measure "the step of the edited unit $unit" $gen --mode unit --unit "$unit" --source "$tmp/$unit.cpp" --out "$out"
measure "the same step after a table edit" $gen --mode unit --unit "$unit" --source "$tmp/$unit.cpp" --out "$out"
