#!/usr/bin/env bash
# Runs every fuzz target of the build in <build> for <seconds>, at the same time, and reports.
# Usage: fuzz/run.sh <build> <seconds>
# Each target grows its corpus in <build>/corpus/<target> from the seeds of fuzz/seeds/<target>
# (the NetCDF seeds are made here from CDL with ncgen, in every format the library reads). An
# input that breaks something is kept as <build>/findings/<target>-crash-... (or -leak-, -oom-,
# -timeout-); then the run fails.
set -euo pipefail

build=${1:?usage: fuzz/run.sh <build> <seconds>}
seconds=${2:?usage: fuzz/run.sh <build> <seconds>}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "$build" && pwd)

mkdir -p "$build/findings" "$build/seeds/netcdf" "$build/tmp"
# The targets' scratch files; a target that aborts on a finding leaves them here.
export TMPDIR="$build/tmp"
for t in namelist arguments netcdf; do mkdir -p "$build/corpus/$t"; done

# NetCDF seeds: the fixtures of the tests and of fuzz/seeds/netcdf in the four formats.
for cdl in "$here"/seeds/netcdf/*.cdl "$root"/tests/data/*.cdl; do
    name=$(basename "$cdl" .cdl)
    for kind in classic "64-bit offset" "64-bit data" nc4; do
        out="$build/seeds/netcdf/$name.$(echo "$kind" | tr -d ' -').nc"
        [ -s "$out" ] && [ "$out" -nt "$cdl" ] && continue
        # Some fixtures hold what only one format can: the others are left out.
        ncgen -k "$kind" -o "$out" "$cdl" 2>/dev/null || rm -f "$out"
    done
done

# The netCDF library sizes its buffers by what a file's header declares, and fills them, before
# it finds the file too short: a broken header of a few bytes asks for gigabytes. The fuzzers run
# as on a small machine: a request above 64 MB fails (a null pointer, which the library reports
# as a failed call, and which the file layer's own arrays would report as an exception, a
# finding); the memory really used is bounded by -rss_limit_mb.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=64"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"

declare -A seeds=([namelist]="$here/seeds/namelist" [arguments]="$here/seeds/arguments"
                  [netcdf]="$build/seeds/netcdf")
declare -A dicts=([namelist]="-dict=$here/namelist.dict" [arguments]="" [netcdf]="")

pids=()
for t in namelist arguments netcdf; do
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1048576 -print_final_stats=1 \
        ${dicts[$t]} -artifact_prefix="$build/findings/$t-" "$build/corpus/$t" "${seeds[$t]}" \
        >"$build/findings/$t.log" 2>&1 &
    pids+=($!)
done

failed=0
k=0
for t in namelist arguments netcdf; do
    if wait "${pids[$k]}"; then
        runs=$(grep -a -o 'stat::number_of_executed_units: *[0-9]*' "$build/findings/$t.log" | grep -o '[0-9]*$' || true)
        echo "fuzz_$t: no finding in ${seconds} s (${runs:-?} inputs)"
    else
        failed=1
        echo "fuzz_$t: FINDING, see $build/findings/$t.log"
        grep -a -E 'zirmo fuzz finding|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error|Test unit written' \
            "$build/findings/$t.log" | head -8 | sed 's/^/    /'
    fi
    k=$((k + 1))
done
exit $failed
