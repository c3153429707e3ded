// io_ezcdf: the field readers (1-D vectors, 2-D fields at a level and record, 3-D fields).
#include "netcdf_io/io_ezcdf_nc.hpp"

#include "support/console.hpp"

#include <sstream>
#include <string>

namespace zirmo::io_ezcdf {

namespace {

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

[[noreturn]] void problem_shape(std::string_view label, std::string_view cf, std::string_view cv) {
    print_err(label, cat_message(" PROBLEM #1 => ", cv, cf));
}

[[noreturn]] void problem_handles(std::string_view label, std::string_view cf, std::string_view cv) {
    print_err(label, cat_message(" PROBLEM #2 file and variable handle never created => ", cv, cf));
}

/// Level and record numbers count from 1, 0 meaning "none"; a negative one is refused
/// before any file is touched. `jlev` is absent for the 3-D reader, which takes no level.
void check_not_negative(std::string_view label, std::optional<int> jlev, int jt) {
    if (jlev.value_or(0) >= 0 && jt >= 0) return;
    std::ostringstream m;
    if (jlev)
        m << " you want extract a negative level or time record (jlev = " << *jlev << ", jt = " << jt << ")";
    else
        m << " you want extract a negative time record (jt = " << jt << ")";
    print_err(label, m.str());
}

template <class T> void read_1d(std::string_view label, std::string_view cf, std::string_view cv, View<T, 1> X) {
    cf = trim(cf);
    cv = trim(cv);
    const nc::call_site at{label, cf, cv};
    nc_handles h;
    nc::open_var(h, at);
    const nc::packing p = nc::probe_packing(h.ncid, h.varid);
    nc::get_vara(h.ncid, h.varid, {1}, {X.extent(0)}, X, at);
    nc::unpack(X, p);
    nc::close(h, at);
}

/// The two 2-D readers; `kz_stop_level` is the reader's own remembered closing level.
template <class T>
void read_2d(std::string_view label, int& kz_stop_level, nc_handles& h, std::string_view cf, std::string_view cv,
             int lt, int jlev, int jt, View<T, 2> X, std::optional<int> jt1, std::optional<int> jt2,
             std::optional<int> kz_stop) {
    cf = trim(cf);
    cv = trim(cv);
    const nc::call_site at{label, cf, cv};
    check_not_negative(label, jlev, jt);

    const var_dims d = dims(cf, cv);
    const int ni = X.extent(0);
    const int nj = X.extent(1);
    if (ni != d.ni || nj != d.nj) problem_shape(label, cf, cv);

    const int first = jt1.value_or(1);
    const int last = jt2.value_or(lt);
    if (kz_stop) kz_stop_level = *kz_stop;

    if (jt == first || jt == 0) {
        console::line();
        console::line(" --- GETVAR_2D: opening file ", cf, " !");
        nc::open_var(h, at);
    }
    if (h.ncid == 0 && h.varid == 0) problem_handles(label, cf, cv);
    const nc::packing p = nc::probe_packing(h.ncid, h.varid);

    int lev = jlev;
    if (lev > 0 && d.nk == -1) {
        console::line(" *** warning: ", label, " => there is actually no levels for ", cv, " in ", cf);
        console::line("              => fixing it...");
        lev = 0;
    } else if (d.nk != -1 && lev > d.nk) {
        print_err(label, " you want extract a level greater than max value");
    }

    if (lev == 0 && jt == 0) {
        nc::get_vara(h.ncid, h.varid, {1, 1}, {ni, nj}, X, at);
    } else if (lev == 0) {
        nc::get_vara(h.ncid, h.varid, {1, 1, jt}, {ni, nj, 1}, X, at);
    } else if (jt == 0) {
        nc::get_vara(h.ncid, h.varid, {1, 1, lev}, {ni, nj, 1}, X, at);
    } else {
        nc::get_vara(h.ncid, h.varid, {1, 1, lev, jt}, {ni, nj, 1, 1}, X, at);
    }
    nc::unpack(X, p);

    if ((jt == last || jt == 0) && (lev == kz_stop_level || kz_stop_level == 0)) {
        console::line(" --- GETVAR_2D: closing file ", cf, " !");
        nc::close(h, at);
        console::line();
    }
}

} // namespace

void getvar_1d_r8(std::string_view cf, std::string_view cv, View<double, 1> X) { read_1d(label_1d_r8, cf, cv, X); }

void getvar_1d_r4(std::string_view cf, std::string_view cv, View<float, 1> X) { read_1d(label_1d_r4, cf, cv, X); }

void getvar_2d_r4(nc_handles& h, std::string_view cf, std::string_view cv, int lt, int jlev, int jt, View<float, 2> X,
                  std::optional<int> jt1, std::optional<int> jt2, std::optional<int> kz_stop) {
    read_2d(label_2d_r4, unit_state.kz_stop_r4, h, cf, cv, lt, jlev, jt, X, jt1, jt2, kz_stop);
}

void getvar_2d_r8(nc_handles& h, std::string_view cf, std::string_view cv, int lt, int jlev, int jt, View<double, 2> X,
                  std::optional<int> jt1, std::optional<int> jt2, std::optional<int> kz_stop) {
    read_2d(label_2d_r8, unit_state.kz_stop_r8, h, cf, cv, lt, jlev, jt, X, jt1, jt2, kz_stop);
}

void getvar_3d(nc_handles& h, std::string_view cf, std::string_view cv, int lt, int jt, View<float, 3> X,
               std::optional<int> jt1, std::optional<int> jt2, std::optional<int> jz1, std::optional<int> jz2) {
    cf = trim(cf);
    cv = trim(cv);
    const nc::call_site at{label_3d, cf, cv};
    check_not_negative(label_3d, {}, jt);

    const int ni = X.extent(0);
    const int nj = X.extent(1);
    int kz1 = 1;
    int nz = X.extent(2);
    if (jz1 && jz2) {
        kz1 = *jz1;
        nz = *jz2;
        // The range is read into the first jz2 levels of X: it must fit them.
        if (kz1 < 1 || nz < 0 || nz > X.extent(2)) {
            std::ostringstream m;
            m << " you want extract " << nz << " levels from level " << kz1 << " into an array of " << X.extent(2)
              << " levels";
            print_err(label_3d, m.str());
        }
    }

    const var_dims d = dims(cf, cv);
    if (ni != d.ni || nj != d.nj) problem_shape(label_3d, cf, cv);

    const int first = jt1.value_or(1);
    const int last = jt2.value_or(lt);

    if (jt == first || jt == 0) {
        console::line();
        console::line(" --- GETVAR_3D: opening file ", cf, " !");
        nc::open_var(h, at);
    }
    if (h.ncid == 0 && h.varid == 0) problem_handles(label_3d, cf, cv);
    const nc::packing p = nc::probe_packing(h.ncid, h.varid);

    if (jt == 0) {
        nc::get_vara(h.ncid, h.varid, {1, 1, kz1}, {ni, nj, nz}, X, at);
    } else {
        nc::get_vara(h.ncid, h.varid, {1, 1, kz1, jt}, {ni, nj, nz, 1}, X, at);
    }
    nc::unpack(X, p);

    if (jt == last || jt == 0) {
        console::line(" --- GETVAR_3D: closing file ", cf, " !");
        nc::close(h, at);
    }
}

} // namespace zirmo::io_ezcdf
