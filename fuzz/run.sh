#!/usr/bin/env bash
# Runs every fuzz target of the build in <build> for <seconds>, at the same time, and reports.
# Usage: fuzz/run.sh <build> <seconds>
# Each target grows its corpus in <build>/corpus/<target> from the seeds of fuzz/seeds/<target>
# (the NetCDF seeds are made here from CDL with ncgen, in every format the library reads).
#
# A target runs in libFuzzer's fork mode with crashes ignored: an input that breaks something is
# kept and the fuzzing goes on. When the time is over, each input kept is replayed alone and its
# report classified (fuzz/classify.sh):
# - a fault inside the netCDF or HDF5 library on memory the library made itself is kept apart in
#   <build>/findings/library/ (the input and its report), listed with its top frames, and fails
#   nothing: a damaged file can break those libraries, which the project cannot mend;
# - every other finding (ours: the project's code, memory the project handed to a library, a
#   leak, a timeout, an input the target itself found wrong, an input that did not break again
#   alone) is kept as <build>/findings/<target>-crash-... (or -leak-, -oom-, -timeout-) with its
#   report, and the run fails.
set -euo pipefail

build=${1:?usage: fuzz/run.sh <build> <seconds>}
seconds=${2:?usage: fuzz/run.sh <build> <seconds>}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "$build" && pwd)
# shellcheck source=fuzz/env.sh
source "$here/env.sh"

targets=(namelist arguments netcdf)
findings="$build/findings"
# The inputs of this run, until they are classified; those left by a run stopped before are
# kept with the findings.
staging="$findings/unclassified"
mkdir -p "$findings/library" "$staging" "$build/seeds/netcdf" "$build/tmp"
find "$staging" -maxdepth 1 -type f -exec mv -f {} "$findings/" \;
# The targets' scratch files; a target that aborts on a finding leaves them here.
export TMPDIR="$build/tmp"
for t in "${targets[@]}"; do mkdir -p "$build/corpus/$t"; done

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

declare -A seeds=([namelist]="$here/seeds/namelist" [arguments]="$here/seeds/arguments"
                  [netcdf]="$build/seeds/netcdf")
declare -A dicts=([namelist]="-dict=$here/namelist.dict" [arguments]="" [netcdf]="")

pids=()
for t in "${targets[@]}"; do
    # shellcheck disable=SC2086
    "$build/fuzz/fuzz_$t" -fork=1 -ignore_crashes=1 -max_total_time="$seconds" "${fuzz_limits[@]}" \
        -print_final_stats=1 ${dicts[$t]} -artifact_prefix="$staging/$t-" "$build/corpus/$t" "${seeds[$t]}" \
        >"$findings/$t.log" 2>&1 &
    pids+=($!)
done

# list <directory> <lines...>: each kind of verdict once, with the number of its inputs and the
# first of them, and that input's top frames; a line is "<input><TAB><verdict>".
list() {
    local dir=$1
    shift
    local kinds=() examples=() counts=() line input verdict j found
    for line in "$@"; do
        input=${line%%$'\t'*}
        verdict=${line#*$'\t'}
        found=-1
        for j in "${!kinds[@]}"; do
            [ "${kinds[$j]}" = "$verdict" ] && found=$j
        done
        if [ "$found" -lt 0 ]; then
            kinds+=("$verdict")
            examples+=("$input")
            counts+=(1)
        else
            counts[found]=$((counts[found] + 1))
        fi
    done
    for j in "${!kinds[@]}"; do
        echo "    ${counts[$j]} input(s), e.g. $dir/${examples[$j]}:"
        "$here/classify.sh" "$dir/${examples[$j]}.report" | head -7 | sed 's/^/      /' || true
    done
}

failed=0
k=0
for t in "${targets[@]}"; do
    status=0
    wait "${pids[$k]}" || status=$?
    k=$((k + 1))
    runs=$(grep -a -o '^#[0-9]*' "$findings/$t.log" | tail -1 | tr -d '#' || true)
    ours=()
    library=()
    for input in "$staging/$t"-*; do
        [ -f "$input" ] || continue
        case "$input" in *.report) continue ;; esac
        report="$input.report"
        replay "$build/fuzz/fuzz_$t" "$input" "$report" || true
        if verdict=$("$here/classify.sh" "$report"); then
            mv -f "$input" "$report" "$findings/library/"
            library+=("$(basename "$input")"$'\t'"${verdict%%$'\n'*}")
        else
            mv -f "$input" "$report" "$findings/"
            ours+=("$(basename "$input")"$'\t'"${verdict%%$'\n'*}")
        fi
    done
    if [ ${#ours[@]} -gt 0 ]; then
        failed=1
        echo "fuzz_$t: FINDING, see $findings/$t.log"
        list "$findings" "${ours[@]}"
    elif [ "$status" -ne 0 ] && ! grep -a -q '^INFO: exiting: ' "$findings/$t.log"; then
        # Once its time is over, the fork mode exits with the status of its last job, which a
        # kept input stands for; a status without that line is the target's own failure.
        failed=1
        echo "fuzz_$t: FAILED with status $status without keeping an input, see $findings/$t.log"
        grep -a -E 'zirmo fuzz finding|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' \
            "$findings/$t.log" | head -8 | sed 's/^/    /'
    else
        echo "fuzz_$t: no finding of ours in ${seconds} s (${runs:-?} inputs)"
    fi
    if [ ${#library[@]} -gt 0 ]; then
        echo "fuzz_$t: ${#library[@]} library fault(s) kept apart, not ours (a damaged file broke the netCDF or HDF5 library):"
        list "$findings/library" "${library[@]}"
    fi
done
exit $failed
