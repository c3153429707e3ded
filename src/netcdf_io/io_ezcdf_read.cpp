// io_ezcdf: the field readers (1-D vectors, 2-D fields at a level and record, 3-D fields) and
// the record reader that keeps a file open across a loop of reads.
#include "netcdf_io/io_ezcdf_nc.hpp"

#include "support/console.hpp"

#include <sstream>
#include <string>

namespace zirmo::io_ezcdf {

namespace {

// Reads variables of a netCDF file into arrays and undoes their packing. A 1-D read opens the
// file, reads and closes it in one call. The 2-D and 3-D reads go through record_reader, which
// opens the file on its first read and keeps the handle until close(), so a loop over records
// opens it once. Each of its reads checks the numbers asked for and the array's shape before it
// touches that handle. The one-call functions at the end wrap a reader around a single read.
constexpr std::string_view label_1d_r8 = "GETVAR_1D_R8";
constexpr std::string_view label_1d_r4 = "GETVAR_1D_R4";
constexpr std::string_view label_2d_r4 = "GETVAR_2D_R4";
constexpr std::string_view label_2d_r8 = "GETVAR_2D_R8";
constexpr std::string_view label_3d = "GETVAR_3D";

std::string cat_message(std::string_view head, std::string_view cv, std::string_view cf) {
    std::string m(head);
    m += cv;
    m += " in ";
    m += cf;
    return m;
}

// Does not return: print_err stops the run, so code after a shape check can rely on matching
// sizes.
[[noreturn]] void problem_shape(std::string_view label, std::string_view cf, std::string_view cv) {
    print_err(label, cat_message(" PROBLEM #1 => ", cv, cf));
}

/// Level and record numbers count from 1, 0 meaning "none"; a negative one is refused
/// before any file is touched. `jlev` is absent for the 3-D reader, which takes no level.
void check_not_negative(std::string_view label, std::optional<int> jlev, int jt) {
    // An absent level counts as 0 and passes, so only `jt` decides for the 3-D reader.
    if (jlev.value_or(0) >= 0 && jt >= 0) return;
    std::ostringstream m;
    if (jlev)
        m << " you want extract a negative level or time record (jlev = " << *jlev << ", jt = " << jt << ")";
    else
        m << " you want extract a negative time record (jt = " << jt << ")";
    print_err(label, m.str());
}

// The length of X alone sets how many values are read, starting at the first; it is not compared
// with the variable's size here.
template <class T> void read_1d(std::string_view label, std::string_view cf, std::string_view cv, View<T, 1> X) {
    const nc::call_site at{label, cf, cv};
    nc_handles h = nc::open_var(at);
    const nc::packing p = nc::probe_packing(h.ncid(), h.varid());
    nc::get_vara(h.ncid(), h.varid(), {1}, {X.extent(0)}, X, at);
    nc::unpack(X, p);
    nc::close(h, at);
}

/// What tells the three record readers apart: their label and the name in their lines.
template <class T, int R> struct reader_traits;
// `label` goes into error reports and tells the precisions apart; `lines` goes into the console
// messages, which are the same for both 2-D readers.
template <> struct reader_traits<float, 2> {
    static constexpr std::string_view label = label_2d_r4;
    static constexpr std::string_view lines = "GETVAR_2D";
};
template <> struct reader_traits<double, 2> {
    static constexpr std::string_view label = label_2d_r8;
    static constexpr std::string_view lines = "GETVAR_2D";
};
template <> struct reader_traits<float, 3> {
    static constexpr std::string_view label = label_3d;
    static constexpr std::string_view lines = "GETVAR_3D";
};

/// The shape check of every read: the array's first two sizes are the variable's.
void check_shape(std::string_view label, std::string_view cf, std::string_view cv, int ni, int nj, const var_dims& d) {
    if (ni != d.ni || nj != d.nj) problem_shape(label, cf, cv);
}

} // namespace

template <class T, int R>
record_reader<T, R>::record_reader(std::string_view cf, std::string_view cv) : cf_(trim(cf)), cv_(trim(cv)) {}

// Does nothing once the file is open, so every read can call it and the opening message appears
// once per opening.
template <class T, int R> void record_reader<T, R>::open_once() {
    if (h_.is_open()) return;
    console::line();
    console::line(" --- ", reader_traits<T, R>::lines, ": opening file ", cf_, " !");
    h_ = nc::open_var({reader_traits<T, R>::label, cf_, cv_});
}

// Harmless on a reader that has read nothing: without an open file it returns before printing.
template <class T, int R> void record_reader<T, R>::close() {
    if (!h_.is_open()) return;
    console::line(" --- ", reader_traits<T, R>::lines, ": closing file ", cf_, " !");
    nc::close(h_, {reader_traits<T, R>::label, cf_, cv_});
    if constexpr (R == 2) console::line();
}

template <class T, int R> void record_reader<T, R>::close_without_lines() {
    if (h_.is_open()) nc::close(h_, {reader_traits<T, R>::label, cf_, cv_});
}

template <class T, int R> void record_reader<T, R>::read(int jlev, int jt, View<T, 2> X) requires(R == 2) {
    constexpr std::string_view label = reader_traits<T, R>::label;
    const nc::call_site at{label, cf_, cv_};
    check_not_negative(label, jlev, jt);

    // The sizes are looked up by file and variable name, not through the held handle, so a wrong
    // shape stops the run before open_once().
    const var_dims d = dims(cf_, cv_);
    const int ni = X.extent(0);
    const int nj = X.extent(1);
    check_shape(label, cf_, cv_, ni, nj, d);

    open_once();
    const nc::packing p = nc::probe_packing(h_.ncid(), h_.varid());

    // An `nk` of -1 means the variable has no levels. A level asked for is then dropped with a
    // warning: `jlev` 3 with `jt` 5 becomes level 0 and reads from {1, 1, 5}. With `nk` 31, level
    // 31 is read and 32 stops the run.
    int lev = jlev;
    if (lev > 0 && d.nk == -1) {
        console::line(" *** warning: ", label, " => there is actually no levels for ", cv_, " in ", cf_);
        console::line("              => fixing it...");
        lev = 0;
    } else if (d.nk != -1 && lev > d.nk) {
        print_err(label, " you want extract a level greater than max value");
    }

    // The start and count lists need one entry per dimension of the variable, so a level or record
    // of 0 leaves its entry out instead of passing 0. When both are given, the level comes before
    // the record.
    if (lev == 0 && jt == 0) {
        nc::get_vara(h_.ncid(), h_.varid(), {1, 1}, {ni, nj}, X, at);
    } else if (lev == 0) {
        nc::get_vara(h_.ncid(), h_.varid(), {1, 1, jt}, {ni, nj, 1}, X, at);
    } else if (jt == 0) {
        nc::get_vara(h_.ncid(), h_.varid(), {1, 1, lev}, {ni, nj, 1}, X, at);
    } else {
        nc::get_vara(h_.ncid(), h_.varid(), {1, 1, lev, jt}, {ni, nj, 1, 1}, X, at);
    }
    nc::unpack(X, p);
}

template <class T, int R>
void record_reader<T, R>::read(int jt, View<T, 3> X, std::optional<int> jz1, std::optional<int> jz2) requires(R == 3) {
    const nc::call_site at{label_3d, cf_, cv_};
    check_not_negative(label_3d, {}, jt);

    const int ni = X.extent(0);
    const int nj = X.extent(1);
    // Without a range, as many levels as X holds are read from level 1. The range applies only
    // when both of its ends are given.
    int kz1 = 1;
    int nz = X.extent(2);
    if (jz1 && jz2) {
        kz1 = *jz1;
        // `jz2` is a number of levels, not the last level: `jz1` 5 with `jz2` 3 reads levels 5, 6
        // and 7 into levels 1 to 3 of X.
        nz = *jz2;
        // The range is read into the first jz2 levels of X: it must fit them.
        if (kz1 < 1 || nz < 0 || nz > X.extent(2)) {
            std::ostringstream m;
            m << " you want extract " << nz << " levels from level " << kz1 << " into an array of " << X.extent(2)
              << " levels";
            print_err(label_3d, m.str());
        }
    }

    check_shape(label_3d, cf_, cv_, ni, nj, dims(cf_, cv_));

    open_once();
    const nc::packing p = nc::probe_packing(h_.ncid(), h_.varid());
    if (jt == 0) {
        nc::get_vara(h_.ncid(), h_.varid(), {1, 1, kz1}, {ni, nj, nz}, X, at);
    } else {
        nc::get_vara(h_.ncid(), h_.varid(), {1, 1, kz1, jt}, {ni, nj, nz, 1}, X, at);
    }
    nc::unpack(X, p);
}

// The member templates are defined in this source, so other sources can link only against the
// kinds instantiated here. The `requires` clauses leave each kind with the one read() that fits
// its rank.
template class record_reader<float, 2>;
template class record_reader<double, 2>;
template class record_reader<float, 3>;

void getvar_1d_r8(std::string_view cf, std::string_view cv, View<double, 1> X) { read_1d(label_1d_r8, cf, cv, X); }

void getvar_1d_r4(std::string_view cf, std::string_view cv, View<float, 1> X) { read_1d(label_1d_r4, cf, cv, X); }

namespace {

/// Closes the file of a one-call read of record `jt`: with the closing lines, unless the read stands
/// for one of a loop over `lt` records that is not its last (nor one of no record).
template <class Reader> void close_one_call(Reader& r, int jt, std::optional<int> lt) {
    if (!lt || jt == 0 || jt == *lt) {
        r.close();
    } else {
        r.close_without_lines();
    }
}

} // namespace

void getvar_2d_r4(std::string_view cf, std::string_view cv, int jlev, int jt, View<float, 2> X,
                  std::optional<int> lt) {
    reader_2d_r4 r(cf, cv);
    r.read(jlev, jt, X);
    close_one_call(r, jt, lt);
}

void getvar_2d_r8(std::string_view cf, std::string_view cv, int jlev, int jt, View<double, 2> X,
                  std::optional<int> lt) {
    reader_2d_r8 r(cf, cv);
    r.read(jlev, jt, X);
    close_one_call(r, jt, lt);
}

void getvar_3d(std::string_view cf, std::string_view cv, int jt, View<float, 3> X, std::optional<int> jz1,
               std::optional<int> jz2, std::optional<int> lt) {
    reader_3d r(cf, cv);
    r.read(jt, X, jz1, jz2);
    close_one_call(r, jt, lt);
}

} // namespace zirmo::io_ezcdf
