#!/usr/bin/env bash
# Replays the inputs kept under tests/data/fuzz through the fuzz targets of the build in <build>:
# each input that broke the project's code once (tests/data/fuzz/<target>/) breaks nothing now,
# and each input that breaks the netCDF or HDF5 library (tests/data/fuzz/library/<target>/) still
# does so and is classified as a library fault by fuzz/classify.sh.
# Usage: fuzz/test_replay.sh <build> (run by `make fuzz`, before the fuzzing)
set -euo pipefail

build=${1:?usage: fuzz/test_replay.sh <build>}
here=$(cd "$(dirname "$0")" && pwd)
kept="$(dirname "$here")/tests/data/fuzz"
build=$(cd "$build" && pwd)
# shellcheck source=fuzz/env.sh
source "$here/env.sh"

out="$build/replay"
rm -rf "$out"
mkdir -p "$out/tmp"
export TMPDIR="$out/tmp"
failed=0
n=0
for t in namelist arguments netcdf; do
    for input in "$kept/$t"/* "$kept/library/$t"/*; do
        [ -f "$input" ] || continue
        n=$((n + 1))
        name=$(basename "$(dirname "$input")")-$(basename "$input")
        report="$out/$t-$name.report"
        status=0
        replay "$build/fuzz/fuzz_$t" "$input" "$report" || status=$?
        case "$input" in
        "$kept/library/"*)
            if verdict=$("$here/classify.sh" "$report"); then
                echo "fuzz_$t: ${input#"$kept"/}: $(sed -n 1p <<<"$verdict")"
            else
                failed=1
                echo "FAILED: fuzz_$t: ${input#"$kept"/} is kept as a library fault, its replay reads:"
                sed 's/^/    /' <<<"$verdict"
            fi
            ;;
        *)
            if [ "$status" -ne 0 ]; then
                failed=1
                echo "FAILED: fuzz_$t: ${input#"$kept"/} breaks the target again (status $status), see $report"
                "$here/classify.sh" "$report" | sed 's/^/    /' || true
            fi
            ;;
        esac
    done
done
[ "$n" -gt 0 ] || { echo "FAILED: no kept input under $kept"; exit 1; }
[ "$failed" -eq 0 ] && echo "fuzz: the $n kept inputs replay as expected"
exit $failed
