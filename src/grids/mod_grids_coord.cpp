// mod_grids: the coordinate readers, with the checks of the stored shapes against the
// declaration of the grid (regular or curvilinear) and against the caller's arrays.
#include "grids/mod_grids.hpp"

#include "netcdf_io/io_ezcdf.hpp"
#include "support/console.hpp"
#include "support/fatal.hpp"

#include <cmath>
#include <string>

namespace zirmo::mod_grids {

namespace {

// Largest absolute sum of the deviations of a row of longitudes (a column of latitudes) from
// the first one for 2-D coordinates to count as regular. A single-precision literal, so it is
// compared as the double nearest to that float.
constexpr double regular_tolerance = double(1.0E-6f);

/// What the messages call the domain and the namelist key that declares it regular.
struct domain_words {
    Text<8> cdomain; // "source" or "target"
    Text<8> clreg;   // "lregin" or "lregout"
};

domain_words words_of(int iv) {
    if (iv == domain_source) return {"source", "lregin"};
    return {"target", "lregout"};
}

/// A variable is 1-D when it has neither a second dimension nor levels (records do not count).
bool is_1d(const io_ezcdf::var_dims& d) { return d.nj == -1 && d.nk == -1; }

/// The names and file that end most messages of the reader.
struct grid_names {
    std::string_view cf, cv_lon, cv_lat;
};

void warn_not_1d(const domain_words& w, const grid_names& g, std::string_view axis, std::string_view cv) {
    console::line();
    console::line("Warning! ", w.cdomain, " ", axis, " ", cv, " is not 1D!");
    console::line("In the file ", g.cf);
    console::line(" => maybe you should specify ", w.clreg, " = F in the namelist?");
    console::line(" => anyway we assume you know what you are doing!");
}

[[noreturn]] void stop_dimension(std::string_view head, const domain_words& w, const grid_names& g,
                                 std::string_view tail) {
    fail({console::list_text(head, w.cdomain, " longitude ", g.cv_lon, " and latitude ", g.cv_lat, tail),
          console::list_text("In the file ", g.cf)});
}

/// Reads 2-D coordinates declared regular and checks that they are: every row of longitudes
/// and every column of latitudes must sum to the first within the tolerance (signed
/// deviations, so opposite ones cancel). A grid that passes gets row 2 of the longitudes and
/// column 2 of the latitudes as its vectors; a grid of a single row or column has no such row
/// or column and is refused as not regular.
void read_2d_as_regular(const domain_words& w, const grid_names& g, View<double, 2> xlon, View<double, 2> xlat) {
    const int nx = xlon.extent(0);
    const int ny = xlat.extent(0);
    Array2d xlon2d(nx, ny);
    Array2d xlat2d(nx, ny);
    io_ezcdf::getvar_2d_r8(g.cf, g.cv_lon, 0, 0, xlon2d);
    io_ezcdf::getvar_2d_r8(g.cf, g.cv_lat, 0, 0, xlat2d);

    bool regular = nx >= 2 && ny >= 2;
    if (ny >= 2) {
        for (int jj = 2; jj <= ny; ++jj) {
            double sum = 0.0;
            for (int ji = 1; ji <= nx; ++ji) sum += xlon2d(ji, jj) - xlon2d(ji, 1);
            if (std::abs(sum) > regular_tolerance) {
                regular = false;
                break;
            }
        }
    }
    if (nx >= 2) {
        for (int ji = 2; ji <= nx; ++ji) {
            double sum = 0.0;
            for (int jj = 1; jj <= ny; ++jj) sum += xlat2d(ji, jj) - xlat2d(1, jj);
            if (std::abs(sum) > regular_tolerance) {
                regular = false;
                break;
            }
        }
    }

    if (!regular) {
        fail({console::list_text("Error! We checked, and 2D ", w.cdomain,
                                 " longitude/latitude do not qualify for a regular grid!!!!"),
              console::list_text("       => so set ", w.clreg, " to .FALSE. !")});
    }
    console::line(" *** OK! You were right, ", w.cdomain, " longitude and latitude are 2D but the grid is regular!");
    console::line();
    for (int ji = 1; ji <= nx; ++ji) xlon(ji, 1) = xlon2d(ji, 2);
    for (int jj = 1; jj <= ny; ++jj) xlat(jj, 1) = xlat2d(2, jj);
}

void read_regular(const domain_words& w, const grid_names& g, const io_ezcdf::var_dims& dlon,
                  const io_ezcdf::var_dims& dlat, View<double, 2> xlon, View<double, 2> xlat,
                  bool& l_2d_grid_yet_regular) {
    const int nx = xlon.extent(0);
    const int ny = xlat.extent(0);
    console::line("Opening regular grid ", g.cv_lon, " , ", g.cv_lat, " in file ", g.cf, " .");

    const bool lon_1d = is_1d(dlon);
    const bool lat_1d = is_1d(dlat);
    if (!lon_1d) warn_not_1d(w, g, "longitude", g.cv_lon);
    if (!lat_1d) warn_not_1d(w, g, "latitude", g.cv_lat);
    if (lon_1d != lat_1d) {
        fail({console::list_text("Error! ", w.cdomain, " longitude and latidude do not agree in shape (1D vs 2D)!")});
    }
    if (!lon_1d && !lat_1d) {
        const std::string rule(98, '=');
        console::line();
        console::line(rule);
        console::line(" *** Assuming that ", w.cdomain, " grid is regular even though longitude and latidude are 2D!");
        console::line("                     (because you set ", w.clreg, "=.TRUE. in the namelist)");
        console::line(rule);
        l_2d_grid_yet_regular = true;
        console::line();
    }

    if (l_2d_grid_yet_regular) {
        read_2d_as_regular(w, g, xlon, xlat);
        return;
    }
    if (nx != dlon.ni || ny != dlat.ni)
        stop_dimension("Error! ", w, g, " do not agree in dimension with configuration dimension!");
    // The vectors fill the single column (:, 1) of each array.
    io_ezcdf::getvar_1d_r8(g.cf, g.cv_lon, xlon.row(1));
    io_ezcdf::getvar_1d_r8(g.cf, g.cv_lat, xlat.row(1));
}

void read_curvilinear(const domain_words& w, const grid_names& g, const io_ezcdf::var_dims& dlon,
                      const io_ezcdf::var_dims& dlat, View<double, 2> xlon, View<double, 2> xlat) {
    const int nx = xlon.extent(0);
    const int ny = xlon.extent(1);
    console::line("Opening irregular grid ", g.cv_lon, " , ", g.cv_lat, " in file ", g.cf, " .");
    console::line();

    if (dlon.ni != dlat.ni || dlon.nj != dlat.nj || dlon.nk != dlat.nk) {
        if (is_1d(dlon) && is_1d(dlat)) {
            fail({console::list_text("Eror! ", w.cdomain, " longitude ", g.cv_lon, " and latitude ", g.cv_lat,
                                     " seem to be regular (1D), check namelist!"),
                  console::list_text("In the file ", g.cf),
                  console::list_text("       => so maybe try to set ", w.clreg, " to .TRUE. in the namelist!")});
        }
        stop_dimension("Eror! ", w, g, " do not agree in dimension!");
    }
    if (dlon.ni != nx || dlon.nj != ny)
        stop_dimension("Eror! ", w, g, " do not agree in dimension with configuration dimension!");

    // Coordinates stored with levels are read at the first one.
    const int jlev = dlon.nk == -1 ? 0 : 1;
    io_ezcdf::getvar_2d_r8(g.cf, g.cv_lon, jlev, 0, xlon);
    io_ezcdf::getvar_2d_r8(g.cf, g.cv_lat, jlev, 0, xlat);
}

} // namespace

void rd_grid(int iv, bool lreg, std::string_view cf_grid, std::string_view cv_lon, std::string_view cv_lat,
             View<double, 2> xlon, View<double, 2> xlat, bool& l_2d_grid_yet_regular) {
    const domain_words w = words_of(iv);
    const grid_names g{trim(cf_grid), trim(cv_lon), trim(cv_lat)};

    if (lreg) {
        if (xlon.extent(1) != xlat.extent(1) || xlon.extent(1) != 1)
            fail({console::list_text("ERROR 1: rd_grid (mod_grids)!")});
    } else if (xlon.extent(0) != xlat.extent(0)) {
        fail({console::list_text("ERROR 2: rd_grid (mod_grids)!")});
    }
    xlon.fill(0.0);
    xlat.fill(0.0);

    const io_ezcdf::var_dims dlon = io_ezcdf::dims(g.cf, g.cv_lon);
    const io_ezcdf::var_dims dlat = io_ezcdf::dims(g.cf, g.cv_lat);
    console::line();

    if (lreg) {
        read_regular(w, g, dlon, dlat, xlon, xlat, l_2d_grid_yet_regular);
    } else {
        read_curvilinear(w, g, dlon, dlat, xlon, xlat);
    }
}

void rd_vgrid(int nk, std::string_view cf_z, std::string_view cv_z, View<float, 1> vdepth) {
    ZIRMO_ASSERT(nk >= 0 && nk <= vdepth.extent(0), "rd_vgrid: the depth vector holds fewer than nk values");
    io_ezcdf::getvar_1d_r4(cf_z, cv_z, vdepth.section(1, nk));
}

int z_level_order(View<const float, 1> vdepth, std::string_view cf_z, std::string_view cv_z) {
    const int nk = vdepth.extent(0);
    if (nk < 2) return 1;
    const auto depth = [&](int k) { return std::abs(vdepth(k)); };
    // The order is that of the first two levels; every later pair must go the same way. A depth
    // that is not a number breaks either order.
    const bool down = depth(2) > depth(1);
    for (int k = 1; k < nk; ++k) {
        const float a = depth(k), b = depth(k + 1);
        if (down ? b > a : b < a) continue;
        fail({console::list_text("ERROR (mod_grids): the z levels of variable ", cv_z, " in file ", cf_z,
                                 " are not strictly monotonic!"),
              console::list_text("   => level", k, " lies at ", a, " m and level", k + 1, " at ", b,
                                 " m (absolute values)"),
              console::list_text(
                  "   => their depths must strictly increase, or strictly decrease, with the level index")});
    }
    return down ? 1 : -1;
}

void spread_first_column(View<float, 3> depth) {
    for (int jk = 1; jk <= depth.extent(2); ++jk) {
        const float d = depth(1, 1, jk);
        for (int jj = 1; jj <= depth.extent(1); ++jj)
            for (int ji = 1; ji <= depth.extent(0); ++ji) depth(ji, jj, jk) = d;
    }
}

} // namespace zirmo::mod_grids
