// mod_grids: the s-levels of a regular source stored north to south or from 180 W. The bathymetry
// and the depths of every column take the order the coordinates and the mask were given, unless
// the run is "no_xy", whose levels keep the file's order.
#include "grids/test_mod_grids_src_helpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zirmo::test;
using namespace zirmo::test::src;

namespace {

// A global axis 0, 90, 180, 270 E; latitudes 10 S, 20 N, 50 N; three s-levels.
constexpr int nx = 4, ny = 3, nz = 3;

double lon_at(int i) { return 90.0 * (i - 1); }
double lat_at(int j) { return j == 1 ? -10.0 : j == 2 ? 20.0 : 50.0; }
// Every column has a sea floor of its own.
double bathy_at(int i, int j) { return 100.0 * i + 7.0 * j; }
bool land_at(int i, int j) { return i == 2 && j == 3; }

/// One of the four orders of a file: which grid point its element (i, j) holds.
struct Order {
    const char* name;
    bool north_first; // rows from north to south
    bool from_180w;   // columns from 180 W (stored as -180, -90), then 0, 90 E
    [[nodiscard]] int i_of(int i) const { return from_180w ? (i - 1 + nx / 2) % nx + 1 : i; }
    [[nodiscard]] int j_of(int j) const { return north_first ? ny + 1 - j : j; }
};

const Order orders[] = {{"sn0", false, false}, {"ns0", true, false}, {"sn180", false, true}, {"ns180", true, true}};

/// The source in the order `o`: "lon", "lat", "bathy" and "lsm" (lat, lon), "sst" (time, z, lat, lon).
std::string source(const Order& o) {
    auto plane = [&](auto f) {
        return cdl_list(field_values(nx, ny, [&](int i, int j) { return f(o.i_of(i), o.j_of(j)); }));
    };
    std::vector<double> lon, lat;
    for (int i = 1; i <= nx; ++i)
        lon.push_back(o.from_180w && lon_at(o.i_of(i)) >= 180.0 ? lon_at(o.i_of(i)) - 360.0 : lon_at(o.i_of(i)));
    for (int j = 1; j <= ny; ++j) lat.push_back(lat_at(o.j_of(j)));
    return cdl("lon = 4 ; lat = 3 ; z = 3 ; time = UNLIMITED ;",
               {{"double time(time)", "0.5"},
                {"double lon(lon)", cdl_list(lon)},
                {"double lat(lat)", cdl_list(lat)},
                {"float bathy(lat, lon)", plane(bathy_at)},
                {"short lsm(lat, lon)", plane([](int i, int j) { return land_at(i, j) ? 0.0 : 1.0; })},
                {"float sst(time, z, lat, lon)", cdl_list(std::vector<double>(nx * ny * nz, 1.0))}});
}

/// The set-up of a 3-D run by `cmethod` of the "sigma" source of the file `cf`.
SrcRun set_up(const std::string& cf, const char* cmethod) {
    SrcRun r(cf, true);
    r.three_d(cf, cmethod, "sigma", "lsm", nz);
    const Outcome o = r.run();
    EXPECT_FALSE(o.stopped) << shown(o.lines);
    return r;
}

TEST(RegularSigmaLevels, TakeTheOrderOfTheCoordinatesButInANoXyRun) {
    const ScratchDir scratch;
    for (const Order& o : orders) ncgen(source(o), std::string(o.name) + ".nc");
    for (const char* cmethod : {"bilin", "akima", "no_xy"}) {
        const SrcRun made = set_up("sn0.nc", cmethod);
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) ASSERT_EQ(made.src.bathy_in(i, j), static_cast<float>(bathy_at(i, j)));
        const bool reoriented = std::string(cmethod) != "no_xy";
        for (const Order& o : orders) {
            SCOPED_TRACE(std::string(cmethod) + " " + o.name);
            const SrcRun r = set_up(std::string(o.name) + ".nc", cmethod);
            EXPECT_EQ(r.src.nlat_inc_in, o.north_first ? -1 : 1);
            EXPECT_EQ(r.src.nlon_inc_in, o.from_180w ? -1 : 1);
            // Coordinates and mask are reoriented for every method ("no_xy" turns the mask back
            // where it drowns a level in the file's order).
            EXPECT_TRUE(r.src.lon_in == made.src.lon_in);
            EXPECT_TRUE(r.src.lat_in == made.src.lat_in);
            EXPECT_TRUE(r.src.mask_in == made.src.mask_in);
            // Point (i, j) of the bathymetry and depths: grid point (i, j) once reoriented, the
            // grid point the file holds at (i, j) in the file's order.
            for (int j = 1; j <= ny; ++j)
                for (int i = 1; i <= nx; ++i) {
                    const int ig = reoriented ? i : o.i_of(i), jg = reoriented ? j : o.j_of(j);
                    EXPECT_EQ(r.src.bathy_in(i, j), made.src.bathy_in(ig, jg)) << i << " " << j;
                    for (int k = 1; k <= nz; ++k)
                        EXPECT_EQ(r.src.depth_in(i, j, k), made.src.depth_in(ig, jg, k)) << i << " " << j << " " << k;
                }
        }
    }
}

} // namespace
