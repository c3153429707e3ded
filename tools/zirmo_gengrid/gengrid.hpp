// zirmo_gengrid: the project's test grids and fields, made in memory or written to NetCDF files.
//
// - An ORCA-like tripolar grid (nx, ny): rows along parallels from 78 S to 50 N, then a cap of
//   nested ellipses on the polar stereographic plane that shrink onto the segment joining two
//   northern poles (65 N, over land) and turn by a few degrees towards the top, so that the
//   longitudes vary with j there. The fold is about a T point (row ny - 1 mirrors itself, row ny
//   mirrors row ny - 2) or an F point (row ny mirrors row ny - 1). Columns 1 and nx repeat
//   columns nx - 1 and 2 (two-column east-west overlap). The fold rows and the overlap columns
//   are copies of the points they repeat, never recomputed, so that the symmetry is exact.
// - A regular longitude-latitude grid of cell centres covering the globe.
// - A smooth analytic field of several records, known everywhere, with a land that is the same on
//   every grid: land points of the regular source hold the fill value.
//
// (ji, jj, jk) are 1-based; ji runs east-west and varies fastest. Coordinates in degrees.
#pragma once

#include "support/array.hpp"

#include <string>
#include <vector>

namespace zirmo::gengrid {

/// Pivot of the north fold of an ORCA-like grid.
enum class Pivot {
    t_point, // row ny is row ny - 2 mirrored about column nx/2 + 1 (fold kind 4)
    f_point, // row ny is row ny - 1 mirrored about the point between columns nx/2 and nx/2 + 1 (kind 6)
};

/// Fewest columns and rows of an ORCA-like grid: the fold test needs 4 of each, and with an
/// F-point pivot 6 columns (on 4, the two inner columns mirror each other, so the latitudes of
/// the top rows cannot tell an F-point fold of T points from one of U points).
inline constexpr int min_orca_columns_t = 4;
inline constexpr int min_orca_columns_f = 6;
inline constexpr int min_orca_rows = 4;

/// Fill value of the land points of the regular source field (its "_FillValue").
inline constexpr float fill_value = 1.0E20F;

/// Depth of the shallowest sea floor (m): every sea point has at least this depth, so the first
/// level of the 3-D mask is the 2-D mask.
inline constexpr float min_sea_depth = 200.0F;

/// An ORCA-like grid with its mask and bathymetry.
struct OrcaGrid {
    Pivot pivot = Pivot::t_point;
    Array2d lon;     // (nx, ny) longitudes, (-180, 180]
    Array2d lat;     // (nx, ny) latitudes
    Array2f bathy;   // (nx, ny) depth of the sea floor, m, positive downwards; 0 on land
    Array1f depth;   // (nz) depth of the levels, m, positive downwards, increasing
    Array2i16 mask;  // (nx, ny) 1 sea, 0 land
    Array3i16 mask3; // (nx, ny, nz) 1 where level k lies above the sea floor, else 0
};

/// Makes an ORCA-like grid of nx by ny points (nx even, at least 4 with a T-point pivot and 6 with
/// an F-point pivot; ny at least 4) with nz levels (at least 1). Sizes outside these ranges print
/// a message and stop.
OrcaGrid make_orca(int nx, int ny, Pivot pivot, int nz);

/// A regular grid of cell centres: lon (ni) from 360/(2 ni) to 360 - 360/(2 ni), lat (nj) from
/// -90 + 180/(2 nj) to 90 - 180/(2 nj). Sizes below 1 print a message and stop.
struct RegularGrid {
    Array1d lon; // (ni) degrees east, increasing
    Array1d lat; // (nj) degrees north, increasing
};
RegularGrid make_regular(int ni, int nj);

/// True on the land shared by every generated grid: south of 70 S, within 10 degrees of the two
/// northern poles of the ORCA-like grids, and two continents.
bool is_land(double lon, double lat);

/// Depth of the sea floor at a point (m, at least `min_sea_depth` at sea; 0 on land).
float bathymetry_at(double lon, double lat);

/// The analytic field at a point for record n (1-based): a polynomial of the point's unit vector
/// whose first-degree part turns by 30 degrees of longitude from one record to the next.
double analytic_field(double lon, double lat, int record);

/// The field of records 1 ... nt on a regular grid: (ni, nj, nt), `fill_value` on land.
Array3f regular_field(const RegularGrid& g, int nt);

/// Depths of nz levels (m, positive downwards), from 5 m to 5000 m, closer near the surface: the
/// levels of the ORCA-like grids and of the 3-D regular source. A single level lies at 5 m.
Array1f level_depths(int nz);

/// The analytic field of a 3-D source at a point and depth (m) for record n: the 2-D field,
/// decaying with depth as exp(-depth / 1500 m).
double analytic_field_3d(double lon, double lat, double depth, int record);

/// Record n (1-based) of the 3-D field on a regular grid at the depths `depth` (nk): (ni, nj, nk),
/// `fill_value` where the level lies at or below the sea floor (`bathymetry_at`).
Array3f regular_field_3d(const RegularGrid& g, View<const float, 1> depth, int record);

/// The field of records 1 ... nt at the points (lon, lat) (nx, ny): (nx, ny, nt), land included.
Array3f sampled_field(View<const double, 2> lon, View<const double, 2> lat, int nt);

/// Times of records 1 ... nt, in days since 2000-01-01: 0.5, 1.5 ...
Array1d record_times(int nt);

// Files: netCDF-4, replacing a file of the same name. Failures print the file and the library's
// message and stop.

/// Writes the grid: dimensions x, y, z and the unlimited time_counter; "nav_lon", "nav_lat" and
/// their copies "glamt", "gphit" (y, x); "deptht" (z); "bathymetry" (y, x); the masks "tmask2d"
/// (time_counter, y, x) and "tmask" (time_counter, z, y, x), bytes, at one record.
void write_orca(const std::string& path, const OrcaGrid& g);

/// Writes the regular source: dimensions lon, lat and the unlimited time; "lon" (lon), "lat"
/// (lat), "time" (time) and "sst" (time, lat, lon) with its "_FillValue" on land.
void write_regular(const std::string& path, const RegularGrid& g, int nt);

/// Writes the 3-D regular source of nk levels (`level_depths`): dimensions lon, lat, depth and the
/// unlimited time; "lon" (lon), "lat" (lat), "depth" (depth), "time" (time) and "temp" (time,
/// depth, lat, lon) with its "_FillValue" below the sea floor and on land.
void write_regular_3d(const std::string& path, const RegularGrid& g, int nk, int nt);

/// Writes the analytic field sampled on the points of the grid: dimensions x, y and the unlimited
/// time; "nav_lon", "nav_lat" (y, x), "time" (time) and "sst" (time, y, x).
void write_sample(const std::string& path, const OrcaGrid& g, int nt);

/// The command line of the program (arguments without the program's name); returns the exit
/// status: 0 when done or after the help, 1 after a bad command line or a failure.
int run(const std::vector<std::string>& args);

} // namespace zirmo::gengrid
