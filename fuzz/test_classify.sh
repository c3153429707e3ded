#!/usr/bin/env bash
# Tests fuzz/classify.sh on the sanitizer reports kept under tests/data/fuzz/reports: every report
# of library/ is a library fault, every report of ours/ is ours; the HDF5 fault lists its frames
# from the library's call of free, and the fault of the project's own reader names that reader.
# Usage: fuzz/test_classify.sh (run by `make test`)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
reports="$(dirname "$here")/tests/data/fuzz/reports"
failed=0
n=0

fail() {
    echo "FAILED: $*"
    failed=1
}

for expected in library ours; do
    for r in "$reports/$expected"/*.txt; do
        [ -f "$r" ] || continue
        n=$((n + 1))
        status=0
        out=$("$here/classify.sh" "$r") || status=$?
        first=${out%%$'\n'*}
        case "$expected:$status:$first" in
            "library:0:library fault: "* | "ours:1:ours: "*) ;;
            *) fail "$(basename "$r") is $expected, classified with status $status as: $first" ;;
        esac
    done
done
[ "$n" -ge 4 ] || fail "only $n reports found in $reports"

# What the verdicts say.
out=$("$here/classify.sh" "$reports/library/hdf5_free_in_dense_iterate.txt") || true
[ "$(sed -n 1p <<<"$out")" = "library fault: SEGV in H5MM_xfree (libhdf5_serial.so.103)" ] ||
    fail "the HDF5 fault reads: $(sed -n 1p <<<"$out")"
[ "$(sed -n 3p <<<"$out")" = "    #2 H5MM_xfree (libhdf5_serial.so.103+0x1843cd)" ] ||
    fail "the HDF5 fault's first frame reads: $(sed -n 3p <<<"$out")"
grep -q '^    #7 H5G__dense_iterate (libhdf5_serial.so.103+0x1333de)$' <<<"$out" ||
    fail "the HDF5 fault's frames do not reach H5G__dense_iterate"
# A fault whose top frame is the C library's, called by the netCDF library, lies in the library.
out=$("$here/classify.sh" "$reports/library/segv_in_libc_memmove_called_by_netcdf.txt") || true
[ "$(sed -n 1p <<<"$out")" = "library fault: SEGV in ncx_getn_text (libnetcdf.so.19)" ] ||
    fail "the fault in the C library called by netCDF reads: $(sed -n 1p <<<"$out")"
out=$("$here/classify.sh" "$reports/ours/planted_overflow_in_read_1d.txt") || true
grep -q '^ours: heap-buffer-overflow in void zirmo::io_ezcdf::(anonymous namespace)::read_1d<double>(.*) (the project)$' \
    <<<"$out" || fail "the planted fault reads: $(sed -n 1p <<<"$out")"
out=$("$here/classify.sh" "$reports/ours/long_dimension_name_into_a_name_buffer.txt") || true
grep -q '^ours: stack-buffer-overflow in NC3_inq_dim (libnetcdf.so.19), on a stack variable of zirmo::io_ezcdf::nc::classic_size_needed(.*) (the project)$' \
    <<<"$out" || fail "the name copied into the project's buffer reads: $(sed -n 1p <<<"$out")"

# Reports without a fault of the libraries.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'Running: x\n' >"$tmp/nothing.txt"
printf '\n=== zirmo fuzz finding: dims: a stop without a message, or with status 0\n==1== ERROR: libFuzzer: deadly signal\n' \
    >"$tmp/target.txt"
printf '==1==ERROR: LeakSanitizer: detected memory leaks\n\nDirect leak of 8 byte(s) in 1 object(s) allocated from:\n' \
    >"$tmp/leak.txt"
printf 'src/a.cpp:3:5: runtime error: signed integer overflow\n' >"$tmp/ub.txt"
printf '==1== ERROR: libFuzzer: timeout after 10 seconds\n' >"$tmp/timeout.txt"
for r in nothing target leak ub timeout; do
    status=0
    out=$("$here/classify.sh" "$tmp/$r.txt") || status=$?
    [ "$status" -eq 1 ] && [ "${out#ours: }" != "$out" ] || fail "$r: status $status, $out"
done
status=0
"$here/classify.sh" "$tmp/absent.txt" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a report that cannot be read gives status $status"

[ "$failed" -eq 0 ] && echo "fuzz/classify.sh: $n kept reports and 5 others classified as expected"
exit $failed
