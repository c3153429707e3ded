# What the fuzz scripts share (sourced by fuzz/run.sh and fuzz/test_replay.sh): the sanitizers'
# options and the replay of one input.

# The netCDF library sizes its buffers by what a file's header declares, and fills them, before
# it finds the file too short: a broken header of a few bytes asks for gigabytes. The fuzzers run
# as on a small machine: a request above 64 MB fails (a null pointer, which the library reports
# as a failed call, and which the file layer's own arrays would report as an exception, a
# finding); the memory really used is bounded by -rss_limit_mb.
fuzz_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=64"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$fuzz_here/lsan.supp:print_suppressions=0"

# The limits of every run of a target, fuzzing or replaying.
fuzz_limits=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1048576)

# replay <target binary> <input> <report>: runs the target once on the input, its report (what
# it printed) into <report>, every frame with its module as fuzz/classify.sh reads it. Returns 0
# when the input broke nothing.
replay() {
    local format="stack_trace_format='    #%n %p in %f %S %M'"
    # The braces keep the shell's own line on a target that aborts out of the way.
    { ASAN_OPTIONS="$ASAN_OPTIONS:$format" UBSAN_OPTIONS="$UBSAN_OPTIONS:$format" \
        "$1" "${fuzz_limits[@]}" "$2" >"$3" 2>&1; } 2>/dev/null
}
