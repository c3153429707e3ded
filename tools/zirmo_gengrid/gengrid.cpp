// zirmo_gengrid: the grids, the land, the bathymetry and the analytic field, in memory.
#include "zirmo_gengrid/gengrid.hpp"

#include "support/console.hpp"
#include "support/fatal.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zirmo::gengrid {

namespace {

constexpr double deg = std::numbers::pi / 180.0;

// Shape of the ORCA-like grids.
constexpr double lon_axis = 73.0;   // longitude of the first pivot column (column 2), degrees
constexpr double lat_south = -78.0; // latitude of row 1
constexpr double lat_cap = 50.0;    // latitude where the rows leave the parallels for the cap
constexpr double lat_pole = 65.0;   // latitude of the ends of the fold segment before its shift
constexpr double cap_turn = 10.0;   // angle the top of the cap is turned by, degrees
constexpr double cap_shift = 0.05;  // shift of the top of the cap along the axis of the poles (plane units)
constexpr double cap_share = 0.3;   // share of the rows that lie in the cap

// Land: two continents (centre longitude, latitude and radius, degrees) and the polar seas.
struct disc {
    double lon, lat, radius;
};
constexpr disc continents[] = {{20.0, 5.0, 25.0}, {-100.0, 42.0, 20.0}};
constexpr double pole_land_radius = 10.0;
constexpr double lat_antarctic = -70.0;

constexpr double max_sea_depth = 5000.0; // m

/// Longitude brought into (-180, 180].
double wrap180(double lon) {
    const double w = std::remainder(lon, 360.0); // exact, in [-180, 180]
    return w == -180.0 ? 180.0 : w;
}

/// Cosine of the great-circle angle between two points.
double cos_angle(double lon1, double lat1, double lon2, double lat2) {
    return std::sin(lat1 * deg) * std::sin(lat2 * deg) +
           std::cos(lat1 * deg) * std::cos(lat2 * deg) * std::cos((lon1 - lon2) * deg);
}

/// A point of the polar stereographic plane (radius tan(colatitude / 2)) as longitude, latitude.
void from_plane(double u, double v, double& lon, double& lat) {
    lat = 90.0 - 2.0 * std::atan(std::hypot(u, v)) / deg;
    lon = lon_axis + std::atan2(v, u) / deg;
}

/// Half the length of the fold segment on the stereographic plane.
double fold_half_length() { return std::tan((90.0 - lat_pole) * deg / 2.0); }

/// The two northern poles: the ends of the fold segment (shifted and turned with the top of the
/// cap), one on the axis of column 2 and one across the geographic pole.
disc northern_pole(int which) {
    const double u = cap_shift + (which == 0 ? fold_half_length() : -fold_half_length());
    const double turn = cap_turn * deg;
    double lon = 0.0, lat = 0.0;
    from_plane(u * std::cos(turn), u * std::sin(turn), lon, lat);
    return {wrap180(lon), lat, pole_land_radius};
}

bool in_disc(const disc& d, double lon, double lat) {
    return cos_angle(lon, lat, d.lon, d.lat) > std::cos(d.radius * deg);
}

void check_size(bool ok, const char* what, int value) {
    if (ok) return;
    fail({console::list_text("ERROR (zirmo_gengrid): ", what, " =", value, " is out of range")});
}

/// Rows j = 1 ... jcap follow parallels spaced evenly in Mercator ordinate from `lat_south` to
/// `lat_cap`; the cap rows are ellipses of the stereographic plane with semi-axes A(s) along the
/// axis of the poles and B(s) across it, centred at C(s) on that axis, s = 0 on the parallel
/// `lat_cap` and s = 1 on the fold segment. A(s) = b + (a - b)(1 - s)² and B(s) = a(1 - s) make
/// the rows beyond the fold (s > 1) the mirrors of those below it, and the shift C(s) and the
/// turn of the cap, both proportional to s(2 - s), are the same on both sides: the fold copies
/// continue the geometry. The shift makes the two halves of a row differ (as the two poles of an
/// ORCA grid do), the turn makes the longitudes vary along the columns near the top; without
/// them some of the other fold tests would also hold.
/// Small grids keep at least two cap rows below a T-point fold (one below an F-point fold), the
/// south part shrinking to the single row on `lat_cap`.
void fill_coordinates(OrcaGrid& g, int nx, int ny) {
    const bool t_pivot = g.pivot == Pivot::t_point;
    const double dlon = 360.0 / (nx - 2);
    const double col0 = t_pivot ? 2.0 : 1.5;            // fractional column on the axis of the poles
    const double jfold = t_pivot ? ny - 1.0 : ny - 0.5; // fractional row of the fold segment
    const int jcap_max = t_pivot ? ny - 3 : ny - 2;
    const int jcap = std::clamp(static_cast<int>(std::lround((1.0 - cap_share) * ny)), 1, jcap_max);
    const double a = std::tan((90.0 - lat_cap) * deg / 2.0);
    const double b = fold_half_length();
    auto mercator = [](double lat) { return std::log(std::tan(std::numbers::pi / 4.0 + lat * deg / 2.0)); };
    const double y_south = mercator(lat_south), y_cap = mercator(lat_cap);

    // Rows up to ny - 1 are computed; row ny and the east half of a T-pivot fold row are copies.
    for (int jj = 1; jj <= ny - 1; ++jj) {
        for (int ji = 1; ji <= nx; ++ji) {
            const double lam = (ji - col0) * dlon; // degrees from the axis of the poles
            double lon = 0.0, lat = 0.0;
            if (jj <= jcap) {
                const double y = jcap == 1 ? y_cap : y_south + (y_cap - y_south) * (jj - 1) / (jcap - 1);
                lat = (2.0 * std::atan(std::exp(y)) - std::numbers::pi / 2.0) / deg;
                lon = lon_axis + lam;
            } else {
                const double s = (jj - jcap) / (jfold - jcap);
                const double big = b + (a - b) * (1.0 - s) * (1.0 - s);
                const double small = a * (1.0 - s);
                const double top = s * (2.0 - s); // 0 on the parallel, 1 on the fold, even about it
                const double u = cap_shift * top + big * std::cos(lam * deg), v = small * std::sin(lam * deg);
                const double turn = cap_turn * top * deg;
                from_plane(u * std::cos(turn) - v * std::sin(turn), u * std::sin(turn) + v * std::cos(turn), lon, lat);
            }
            g.lon(ji, jj) = wrap180(lon);
            g.lat(ji, jj) = lat;
        }
    }

    auto copy = [&g](int ji, int jj, int si, int sj) {
        g.lon(ji, jj) = g.lon(si, sj);
        g.lat(ji, jj) = g.lat(si, sj);
    };
    auto overlap = [&](int jj) {
        copy(1, jj, nx - 1, jj);
        copy(nx, jj, 2, jj);
    };
    for (int jj = 1; jj <= ny - 1; ++jj) overlap(jj);
    if (t_pivot) {
        for (int ji = nx / 2 + 2; ji <= nx; ++ji) copy(ji, ny - 1, nx - ji + 2, ny - 1);
        for (int ji = 2; ji <= nx; ++ji) copy(ji, ny, nx - ji + 2, ny - 2);
        overlap(ny - 1);
    } else {
        for (int ji = 1; ji <= nx; ++ji) copy(ji, ny, nx - ji + 1, ny - 1);
    }
    overlap(ny);
}

} // namespace

bool is_land(double lon, double lat) {
    if (lat < lat_antarctic) return true;
    if (in_disc(northern_pole(0), lon, lat) || in_disc(northern_pole(1), lon, lat)) return true;
    return std::any_of(std::begin(continents), std::end(continents),
                       [&](const disc& d) { return in_disc(d, lon, lat); });
}

float bathymetry_at(double lon, double lat) {
    if (is_land(lon, lat)) return 0.0F;
    const double w = 0.5 + 0.3 * std::sin(3.0 * lon * deg) * std::cos(lat * deg) + 0.2 * std::cos(2.0 * lat * deg);
    return static_cast<float>(double(min_sea_depth) + (max_sea_depth - double(min_sea_depth)) * w);
}

double analytic_field(double lon, double lat, int record) {
    const double x = std::cos(lat * deg) * std::cos(lon * deg);
    const double y = std::cos(lat * deg) * std::sin(lon * deg);
    const double z = std::sin(lat * deg);
    const double turn = 30.0 * (record - 1) * deg;
    return 15.0 + 8.0 * (x * std::cos(turn) + y * std::sin(turn)) + 4.0 * y * z - 6.0 * z * z;
}

double analytic_field_3d(double lon, double lat, double depth, int record) {
    return analytic_field(lon, lat, record) * std::exp(-depth / 1500.0);
}

Array1f level_depths(int nz) {
    check_size(nz >= 1, "nz (at least 1)", nz);
    Array1f d(nz);
    for (int k = 1; k <= nz; ++k) {
        const double t = nz == 1 ? 0.0 : double(k - 1) / (nz - 1);
        d(k) = static_cast<float>(5.0 + (max_sea_depth - 5.0) * t * t);
    }
    return d;
}

OrcaGrid make_orca(int nx, int ny, Pivot pivot, int nz) {
    if (pivot == Pivot::t_point) {
        check_size(nx >= min_orca_columns_t && nx % 2 == 0, "nx (even, at least 4)", nx);
    } else {
        check_size(nx >= min_orca_columns_f && nx % 2 == 0, "nx (even, at least 6 with an F-point pivot)", nx);
    }
    check_size(ny >= min_orca_rows, "ny (at least 4)", ny);
    check_size(nz >= 1, "nz (at least 1)", nz);

    OrcaGrid g;
    g.pivot = pivot;
    g.lon.create(nx, ny);
    g.lat.create(nx, ny);
    fill_coordinates(g, nx, ny);

    g.depth = level_depths(nz);

    // Mask and bathymetry depend on the point alone, so the copied rows and columns get copies.
    g.bathy.create(nx, ny);
    g.mask.create(nx, ny);
    g.mask3.create(nx, ny, nz);
    for (int jj = 1; jj <= ny; ++jj) {
        for (int ji = 1; ji <= nx; ++ji) {
            const float h = bathymetry_at(g.lon(ji, jj), g.lat(ji, jj));
            g.bathy(ji, jj) = h;
            g.mask(ji, jj) = h > 0.0F ? 1 : 0;
            for (int k = 1; k <= nz; ++k) g.mask3(ji, jj, k) = h > g.depth(k) ? 1 : 0;
        }
    }
    return g;
}

RegularGrid make_regular(int ni, int nj) {
    check_size(ni >= 1, "ni (at least 1)", ni);
    check_size(nj >= 1, "nj (at least 1)", nj);
    RegularGrid g{Array1d(ni), Array1d(nj)};
    const double dlon = 360.0 / ni, dlat = 180.0 / nj;
    for (int i = 1; i <= ni; ++i) g.lon(i) = dlon * (i - 0.5);
    for (int j = 1; j <= nj; ++j) g.lat(j) = -90.0 + dlat * (j - 0.5);
    return g;
}

Array3f regular_field(const RegularGrid& g, int nt) {
    const int ni = g.lon.extent(0), nj = g.lat.extent(0);
    Array3f f(ni, nj, nt);
    for (int n = 1; n <= nt; ++n)
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i)
                f(i, j, n) = is_land(g.lon(i), g.lat(j)) ? fill_value
                                                         : static_cast<float>(analytic_field(g.lon(i), g.lat(j), n));
    return f;
}

Array3f regular_field_3d(const RegularGrid& g, View<const float, 1> depth, int record) {
    const int ni = g.lon.extent(0), nj = g.lat.extent(0), nk = depth.extent(0);
    Array3f f(ni, nj, nk);
    for (int k = 1; k <= nk; ++k)
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i)
                f(i, j, k) = bathymetry_at(g.lon(i), g.lat(j)) > depth(k)
                                 ? static_cast<float>(analytic_field_3d(g.lon(i), g.lat(j), depth(k), record))
                                 : fill_value;
    return f;
}

Array3f sampled_field(View<const double, 2> lon, View<const double, 2> lat, int nt) {
    ZIRMO_ASSERT(lon.extents() == lat.extents(), "longitudes and latitudes differ in shape");
    const int nx = lon.extent(0), ny = lon.extent(1);
    Array3f f(nx, ny, nt);
    for (int n = 1; n <= nt; ++n)
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) f(i, j, n) = static_cast<float>(analytic_field(lon(i, j), lat(i, j), n));
    return f;
}

Array1d record_times(int nt) {
    Array1d t(nt);
    for (int n = 1; n <= nt; ++n) t(n) = n - 0.5;
    return t;
}

} // namespace zirmo::gengrid
