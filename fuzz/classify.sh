#!/usr/bin/env bash
# Tells whose fault a finding of a fuzz target is, from the report its replay printed.
# Usage: fuzz/classify.sh <report>
#
# Prints one line, "library fault: ..." or "ours: ...", and the top frames of the fault; exits
# with 0 for a library fault, 1 for ours, 2 when it is not called right.
#
# A library fault is an AddressSanitizer report (or a deadly signal) whose fault lies inside the
# netCDF or HDF5 library (libnetcdf, libhdf5*: the first frame of the fault that is neither the
# sanitizers', libFuzzer's nor the C or C++ runtime's), on memory that the library made itself:
# every stack that allocated or freed the memory involved reaches the library first, and the
# memory is no stack variable or global of the project. Everything else is ours: a fault in the
# project's code, a fault of a library on memory the project handed to it (a buffer too small for
# the sizes passed), a leak (the libraries' own are suppressed already), undefined behaviour, an
# internal error the target found itself, a timeout, running out of memory, and a report without
# a sanitizer's fault (an input that did not break alone).
#
# The frames are read as the replay prints them (`stack_trace_format` of fuzz/run.sh:
# "#n pc in function file:line:column (module+offset)", "<null>" for what is unknown) or in the
# sanitizers' default form.
set -euo pipefail

report=${1:?usage: fuzz/classify.sh <report>}
[ -r "$report" ] || { echo "fuzz/classify.sh: cannot read $report" >&2; exit 2; }

exec awk '
function basename(p) { sub(/.*\//, "", p); return p }

# The module of a frame line: the last "(module+0x...)" of it, without its directory.
function module_of(line,    m, rest) {
    m = ""
    rest = line
    while (match(rest, /\([^()]+\+0x[0-9a-fA-F]+\)/)) {
        m = substr(rest, RSTART + 1, RLENGTH - 2)
        rest = substr(rest, RSTART + RLENGTH)
    }
    sub(/\+0x[0-9a-fA-F]+$/, "", m)
    return basename(m)
}

# The function of a frame line: what follows "in ", up to its source or module.
function function_of(line,    f) {
    f = line
    if (!sub(/^ *#[0-9]+ 0x[0-9a-fA-F]+ in /, "", f)) return "<null>"
    sub(/ \(BuildId: [0-9a-fA-F]+\)$/, "", f)
    sub(/ \([^()]+\+0x[0-9a-fA-F]+\)$/, "", f)
    sub(/ (<null>|[^ ]+:[0-9]+(:[0-9]+)?)$/, "", f)
    return f
}

function has_source(line,    l) {
    l = line
    sub(/ \(BuildId: [0-9a-fA-F]+\)$/, "", l)
    sub(/ \([^()]+\+0x[0-9a-fA-F]+\)$/, "", l)
    return l ~ / [^ ]+:[0-9]+(:[0-9]+)?$/
}

# "library" (netCDF, HDF5), "system" (C and C++ runtime), "runtime" (sanitizers, libFuzzer),
# "project" (code built here, with its source), or "other".
function class_of(line,    mod, fn) {
    mod = module_of(line)
    fn = function_of(line)
    if (mod ~ /^lib(netcdf|hdf5)/) return "library"
    if (mod ~ /^(libc|libm|libstdc\+\+|libgcc_s|libpthread|libdl|librt)[.-]/ || mod ~ /^ld-/) return "system"
    if (fn ~ /^__+(asan|sanitizer|interceptor|lsan|ubsan|msan)/ || fn ~ /^fuzzer::/) return "runtime"
    if (has_source(line)) return "project"
    # The sanitizers and libFuzzer are linked into the target without line information.
    if (mod != "" && mod !~ /\.so(\.|$)/) return "runtime"
    return "other"
}

# A frame as it is listed: number, function, where.
function shown(line,    s) {
    s = line
    sub(/ \(BuildId: [0-9a-fA-F]+\)$/, "", s)
    sub(/0x[0-9a-fA-F]+ +(in )?/, "", s)
    sub(/ <null> \(/, " (", s)
    sub(/^ +/, "", s)
    return s
}

BEGIN { section = ""; nfault = 0; nmem = 0; kind = ""; ours = "" }

/=== zirmo fuzz finding/ && ours == "" { ours = "the target found " substr($0, index($0, "finding:") + 9) }
/runtime error:/ && ours == "" { ours = "undefined behaviour: " substr($0, index($0, "runtime error:") + 15) }
/ERROR: LeakSanitizer/ && ours == "" { ours = "a leak" }
/ERROR: libFuzzer: / && !/deadly signal/ && ours == "" { ours = "libFuzzer: " substr($0, index($0, "libFuzzer: ") + 11) }

/ERROR: AddressSanitizer: / && kind == "" {
    kind = substr($0, index($0, "AddressSanitizer: ") + 18)
    sub(/ on (unknown )?address.*/, "", kind)
    sub(/ \(pc .*/, "", kind)
    section = "fault"
    next
}
/ERROR: libFuzzer: deadly signal/ && kind == "" { kind = "deadly signal"; section = "fault"; next }

# The memory: the stacks that allocated or freed it, the frame owning a stack variable, a global.
/(allocated|freed) by thread .* here:/ {
    section = "memory"
    nmem++
    first[nmem] = ""
    what[nmem] = ($0 ~ /freed by/ ? "memory freed by " : "memory allocated by ")
    next
}
/is located in stack of thread/ { section = "owner"; nmem++; first[nmem] = ""; what[nmem] = "a stack variable of "; next }
/global variable/ { nmem++; first[nmem] = "the project"; what[nmem] = "a global variable of "; firstclass[nmem] = "project"; next }

/^ *#[0-9]+ 0x[0-9a-fA-F]+ / {
    if (section == "fault") {
        frames[++nfault] = $0
    } else if ((section == "memory" || section == "owner") && first[nmem] == "") {
        c = class_of($0)
        if (section == "owner" || (c != "runtime" && c != "system")) {
            first[nmem] = function_of($0) " (" (c == "project" ? "the project" : module_of($0)) ")"
            firstclass[nmem] = c
        }
    }
    next
}
# A line that is no frame ends the stack it follows.
{ if (section == "fault" && nfault > 0) section = "done"; else if (section == "memory" || section == "owner") section = "" }

END {
    # Where the fault lies: the first frame of its stack that is neither a runtime nor the system.
    at = 0
    for (k = 1; k <= nfault && at == 0; k++) {
        c = class_of(frames[k])
        if (c != "runtime" && c != "system") at = k
    }
    verdict = "ours"
    why = ""
    if (ours != "") {
        why = ours
    } else if (kind == "") {
        why = "no sanitizer report: the input did not break the target when replayed alone"
    } else if (at == 0) {
        why = kind " with no frame outside the runtimes"
    } else {
        fault_class = class_of(frames[at])
        where = function_of(frames[at]) " (" (fault_class == "project" ? "the project" : module_of(frames[at])) ")"
        mine = ""
        for (m = 1; m <= nmem; m++)
            if (firstclass[m] != "library") mine = (first[m] == "" ? "memory of unknown origin" : what[m] first[m])
        if (fault_class != "library") {
            why = kind " in " where
        } else if (mine != "") {
            why = kind " in " where ", on " mine
        } else {
            verdict = "library fault"
            why = kind " in " where (nmem > 0 ? ", on memory the library made" : "")
        }
    }
    print verdict ": " why
    if (nfault > 0) {
        print "  top frames:"
        from = at > 0 ? at : 1
        for (k = from; k <= nfault && k < from + 8; k++) print "    " shown(frames[k])
    }
    exit verdict == "library fault" ? 0 : 1
}
' "$report"
