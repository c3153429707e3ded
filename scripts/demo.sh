#!/usr/bin/env bash
# make demo: one real run of ZIRMO on generated grids.
#
# Installs what is missing, builds the program and the test-grid generator, writes a 1-degree
# regular source with land and 12 records and an ORCA-like 1-degree target with its land-sea mask,
# runs zirmo on examples/sst_regular_to_orca.namelist in <build>/demo (never in the source tree)
# and says where the output is and how to look at it. The inputs and the bilinear mapping file
# are kept, so a second run reuses them.
#
# Usage: scripts/demo.sh [build directory, default build] [parallel build jobs, default 4]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-build}"
jobs="${2:-4}"
case "$build" in
/*) ;;
*) build="$root/$build" ;;
esac

namelist="$root/examples/sst_regular_to_orca.namelist"
demo="$build/demo"
output="sst_REG1-ORCA1_demo.nc"
mapping="zirmo_mapping_REG1-ORCA1.nc"

# A path as the user typed it from the repository's root, when it lies below it.
shown() { case "$1" in "$root"/*) echo "${1#"$root"/}" ;; *) echo "$1" ;; esac; }

"$root/scripts/install-deps.sh"

echo "== Building zirmo and zirmo_gengrid (optimised) in $(shown "$build/release")"
cmake -S "$root" -B "$build/release" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build/release" -j "$jobs" --target zirmo zirmo_gengrid > "$build/demo-build.log" 2>&1 || {
    tail -40 "$build/demo-build.log"
    echo "The build failed; its log: $(shown "$build/demo-build.log")"
    exit 1
}
zirmo="$build/release/zirmo"
gengrid="$build/release/tools/zirmo_gengrid/zirmo_gengrid"

mkdir -p "$demo"
cd "$demo"

echo "== Inputs in $(shown "$demo")"
if [ -f sst_1deg.nc ] && [ -f orca1_grid.nc ]; then
    echo "   sst_1deg.nc and orca1_grid.nc are there from an earlier run: kept"
else
    "$gengrid" regular --size 360x180 --records 12 sst_1deg.nc
    "$gengrid" orca --size 362x292 --levels 31 orca1_grid.nc
fi

echo "== Running zirmo -f $(shown "$namelist")"
if [ -f "$mapping" ]; then
    echo "   Reusing the mapping file $mapping of an earlier run: no search for source cells this time"
    echo "   (delete it to have it built again)"
else
    echo "   No mapping file yet: this run searches the source cells and keeps them in $mapping"
fi
started=$(date +%s%N)
if ! "$zirmo" -f "$namelist" > zirmo.log 2>&1; then
    tail -30 zirmo.log
    echo "zirmo failed: the whole log is $(shown "$demo/zirmo.log")"
    exit 1
fi
elapsed=$((($(date +%s%N) - started) / 1000000))

# What zirmo printed of its configuration, its mapping file and its output.
grep -B1 -A6 'Current config:' zirmo.log
grep -E '^ (No mapping file found|Mapping file .* was found!)' zirmo.log
grep ' is created$' zirmo.log

echo
echo "== Done in ${elapsed} ms. The output is $(shown "$demo/$output"):"
echo "   12 records of sst on the 362 x 292 ORCA-like grid, land points -9999 (its _FillValue)."
echo "   The whole log of the run is $(shown "$demo/zirmo.log"). Look at the output with"
echo
echo "      ncdump -h $(shown "$demo/$output")        # dimensions, variables, attributes"
echo "      ncdump -v time_counter $(shown "$demo/$output")"
echo "      ncview $(shown "$demo/$output")           # or any NetCDF viewer (Panoply, ...)"
echo
echo "   Run it again (make demo): the mapping file $mapping is reused."
