// mod_bilin_2d: bilinear interpolation of a 2-D field from a regular or curvilinear source grid
// onto any target grid, with the mapping it builds once per pair of grids and keeps in a file.
//
// Set-up apart from apply. The mapping builder (`compute_mapping`, written by `mapping_bl`) finds,
// for every target point T, its nearest source point P, the quadrant around P whose source cell
// holds T and T's local coordinates (alpha, beta) in that cell. On the first call of a run
// `bilin_2d` builds the mapping and writes the mapping file, or checks the file it finds and reads
// it, and turns the mapping once into a plan (`make_plan`) that the caller's `BilinState` holds in
// its place: per target point the special value, the source point it copies, or the four corners
// of its cell and their weights, decided as the one per-point routine `interp_bl` decides them.
// Every call then gathers the corners' values of its field by the plan.
//
// (ji, jj) are 1-based; ji runs east-west and varies fastest. Coordinates are double precision in
// degrees, fields single precision. The scheme reads nothing of the run state: the first-call
// flag, the target's fold kind, whether the source is regular and the configuration label come in
// as arguments.
#pragma once

#include "grid_tools/mod_manip.hpp"
#include "netcdf_io/io_ezcdf.hpp"
#include "support/array.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zirmo::mod_bilin_2d {

using mod_manip::north_fold;

/// Least number of source points along each axis: the four corners of one cell.
inline constexpr int least_source_points = 2;

// ---- Values written into the target field where no interpolated value exists

inline constexpr float bl_no_mapping = -9995.0f;     // the target point has no mapping (nearest i or j below 1)
inline constexpr float bl_above_top_row = -9996.0f;  // a corner of its cell lies beyond the last source row
inline constexpr float bl_corner_outside = -9997.0f; // a corner index is below 1, or a weighted corner column
                                                     // lies beyond the last source column
inline constexpr float bl_zero_weights = -9998.0f;   // the four weights sum to 0
/// Fill value of the mapping file; the local coordinates of a point without a nearest point and the
/// distance of a point that was not processed; the mean of an ORCA target's top row that has it rebuilt.
inline constexpr double bl_missing = -9999.0;

// ---- Problem codes of the mapping ("iproblem")

inline constexpr std::int16_t ipb_found = 0;           // local coordinates found
inline constexpr std::int16_t ipb_unprocessed = 1;     // no quadrant set: the point was not processed
inline constexpr std::int16_t ipb_alpha_below = 4;     // alpha was negative (stored 0.5)
inline constexpr std::int16_t ipb_alpha_above = 5;     // alpha was above 1 (stored 0.5)
inline constexpr std::int16_t ipb_beta_below = 6;      // beta was negative (stored 0.5)
inline constexpr std::int16_t ipb_beta_above = 7;      // beta was above 1 (stored 0.5)
inline constexpr std::int16_t ipb_no_convergence = 11; // the Newton iteration did not converge (0.5, 0.5)
inline constexpr std::int16_t ipb_flat_cell = 12;      // the four corner latitudes are equal (0.5, 0.5)
inline constexpr std::int16_t ipb_mask_negative = -1;  // the working mask is negative after the search
inline constexpr std::int16_t ipb_masked = -2;         // the working mask is 0
inline constexpr std::int16_t ipb_mask_below = -3;     // the working mask is below -2

// ---- Tolerances and limits. Several are single-precision literals used in double precision.

inline constexpr double zresmax = double(0.1f);          // Newton step length that ends the iteration
inline constexpr int newton_steps = 200;                 // step limit of the Newton iteration
inline constexpr double det_floor = double(1.0E-9f);     // smallest magnitude of the Jacobian determinant
inline constexpr double tiny_negative = double(1.0E-9f); // local coordinates above -tiny_negative and below 0 become 0
inline constexpr double tan_floor = double(1.0E-9f);     // smallest tangent of the rhumb-line bearing
inline constexpr double coincidence = double(1.0E-5f);   // a target point this close to its nearest point copies it
inline constexpr double top_row_window = double(0.1f);   // half width of the window around -9999 of the top-row test

// ---- Kernels

/// Bearing in degrees, in [0, 360), of the rhumb line from A to B (0 towards north, 90 towards
/// east); all four arguments in degrees, longitudes first.
double heading(double lonA, double lonB, double latA, double latB);

/// What the bearing from a start point A takes from A alone, so that the bearings from one point
/// to its four neighbours and to a target point compute it once.
struct RhumbOrigin {
    double lon_k; // longitude of A in radians
    double log_t; // logarithm of A's Mercator tangent, |tan(pi/4 - lat/2)| raised to `tan_floor`
};
RhumbOrigin rhumb_origin(double lonA, double latA);
/// `heading`(lonA, lonB, latA, latB) from the origin of A, bit for bit.
double heading_from(const RhumbOrigin& a, double lonB, double latB);

/// The 2 x 2 determinant a d - b c.
double det(double a, double b, double c, double d);

/// Local coordinates of a point in a cell, and the problem code of their search.
struct LocalCoord {
    double alpha = 0.0;
    double beta = 0.0;
    int iproblem = ipb_found; // 0, `ipb_no_convergence` or `ipb_flat_cell`
};

/// Inverts the bilinear cell map by Newton's iteration: xlon, ylat hold the target point (element
/// 0) and the cell's four corners (elements 1 ... 4, in the order of `cell_corners`). A cell that
/// spans 180 degrees of longitude or more is taken in (-180, 180]. Gives (0.5, 0.5) with
/// `ipb_no_convergence` when the iteration does not meet `zresmax` within `newton_steps` - 1 steps
/// or ends on coordinates that are not numbers, and (0.5, 0.5) with `ipb_flat_cell` when the four
/// corner latitudes are equal.
LocalCoord local_coord(const std::array<double, 5>& xlon, const std::array<double, 5>& ylat);

/// The quadrant around a source point P, from the bearings from P to its neighbours north (hN),
/// east (hE), south (hS) and west (hW) and to the target point (hT), all in [0, 360): 1 north-east,
/// 2 south-east, 3 south-west, 4 north-west (also when no test holds, e.g. a target due north).
int quadrant(double hN, double hE, double hS, double hW, double hT);

/// The west neighbour column of column ip of a grid of ni columns: ip - 1, or ni - ewper for
/// column 1 of a periodic grid (ewper >= 0); 0 for column 1 of a grid that is not periodic.
int west_column(int ip, int ni, int ewper);
/// The east neighbour column: ip + 1, or ewper + 1 for column ni of a periodic grid; ni + 1 for
/// column ni of a grid that is not periodic.
int east_column(int ip, int ni, int ewper);

/// A grid point (i, j).
struct Point {
    int i = 0;
    int j = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

/// The four corners of the cell of quadrant `iqdrn` (1 ... 4) around P = (ip, jp), counter-clockwise
/// from P (corner 1), corner 3 the diagonal point; iPm1 and iPp1 are P's west and east columns.
std::array<Point, 4> cell_corners(int iqdrn, int ip, int jp, int iPm1, int iPp1);

/// Value of field Z (ni, nj) at a target point whose nearest source point is (ip, jp) (inside Z),
/// in quadrant iqdrn (1 ... 4) with local coordinates alpha, beta: the four corner values weighted
/// by (1 - alpha)(1 - beta), alpha (1 - beta), alpha beta and (1 - alpha) beta, each weight taken to
/// single precision, divided by the weights' sum. `bl_zero_weights` when the weights sum to 0,
/// `bl_corner_outside` when a corner index is below 1, `bl_above_top_row` when a corner row
/// exceeds nj, `bl_corner_outside` when a corner column beyond ni has a weight. A corner of weight
/// 0 adds a zero of the sign its product would have; one beyond the grid is never read. Z is
/// contiguous. The value of `cell_plan` of the point, by `point_value`.
float interp_bl(int ewper, int ip, int jp, int iqdrn, double alpha, double beta, View<const float, 2> Z);

// ---- The mapping

/// The mapping of every target point, as the mapping file holds it, with the source grid it
/// serves.
struct Mapping {
    Array3i imetrics; // (nx, ny, 3) "metrics": nearest source i and j (-1 when none), quadrant 1 ... 4
    Array3d rab;      // (nx, ny, 2) "alphabeta": local coordinates alpha, beta (`bl_missing` when none)
    Array2i16 ipb;    // (nx, ny) "iproblem": problem code; kept, not used by the interpolation
    int nxi = 0;      // source points along i of the grid it serves
    int nyi = 0;      // source points along j (the pole rows of a regular source included)
};

/// What the builder computes: the mapping and the distance of every target point to its nearest
/// source point.
struct MappingBuild {
    Mapping mapping;
    Array2f dist_np; // (nx, ny) km; `bl_missing` where the point was not processed
};

/// The first and the last row of a source grid of at least 2 rows whose points all lie exactly at
/// one pole (-90 or 90): a pole row, whose points all coincide.
struct PoleRows {
    bool first = false;
    bool last = false;
};
PoleRows exact_pole_rows(View<const double, 2> Y1);

/// The longitude that the bearings and the cells take at point (i, j) of the source grid X1
/// (nxi, nyi), degrees: its own, or on a row of `poles` that of its column on the row next to it,
/// as a longitude at the pole says nothing. One rule for every cell that touches a pole row.
double cell_lon(View<const double, 2> X1, PoleRows poles, int i, int j);

/// `local_coord` of target point (lonT, latT) in the cell of corners `c` (corners 1 ... 4) of the
/// source grid X1, Y1, degrees, the corners' longitudes by `cell_lon`: the five longitudes taken
/// modulo 360 into (0, 360] first (a longitude of 0 becomes 360).
LocalCoord cell_local_coord(View<const double, 2> X1, View<const double, 2> Y1, PoleRows poles,
                            const std::array<Point, 4>& c, double lonT, double latT);

/// The local coordinates place the point in their cell: found, and both in [0, 1] up to
/// `tiny_negative` below 0.
bool cell_holds(const LocalCoord& lc);

/// Where a target point lies in the source: the point the mapping stores as its nearest one
/// (corner 1 of its cell), the quadrant of the cell around it and the local coordinates in it.
struct CellPlace {
    Point p;
    int iqdrn = 1;
    LocalCoord lc;
};

/// The cell of target point (lonT, latT), degrees, whose nearest source point P = (ip, jp) lies on
/// an edge of the source grid X1, Y1 (nxi, nyi): its first or last row, or without periodicity
/// (`ewper` < 0) its first or last column, where P's own four quadrants do not all lie inside the
/// grid. The first of P's quadrants 1 ... 4 whose cell lies inside the grid and holds the point
/// (`cell_holds`). On a row of `poles`, whose points all coincide, P says nothing of the longitude:
/// the cell is the first one between two neighbour columns that bracket the point's longitude (on
/// the row next to the pole row) and the row next to it that holds the point; it is stored from its
/// corner on the pole row in the west column (quadrant 2 on the last row, 1 on the first). Corners
/// on a pole row take their longitudes by `cell_lon`. None when no such cell holds the point: it
/// lies beyond the grid's edge.
std::optional<CellPlace> edge_cell(int ewper, View<const double, 2> X1, View<const double, 2> Y1, PoleRows poles,
                                   double lonT, double latT, int ip, int jp);

/// Builds the mapping of target points X2, Y2 (nx, ny) on the source grid X1, Y1 (nxi, nyi) of
/// east-west periodicity `ewper`: the nearest-point search, then per target point (rows outside,
/// columns inside) the quadrant and the local coordinates, then the post-processing of the codes.
/// Only points whose `mask_domain_trg` (nx, ny) is 1 are searched (all when absent). A point whose
/// nearest source point P lies on an edge of the source gets the cell of `edge_cell`; one beyond the
/// edge stays unprocessed, and prints the "bound problem" block unless its nearest point is on the
/// last source row. Inside the grid the quadrant of the bearings from P gives the cell; on a
/// curvilinear source, when that cell does not hold the point (its local coordinates lie outside
/// it on an axis, codes 4 ... 7) while exactly one other of P's cells, tried in the order of the
/// quadrants, holds it, that cell is taken unless a corner of it lies on the last row of a source
/// folded there (where two cells may hold a point). Corners on an exact pole row take their
/// longitudes by `cell_lon`, in the bearings and in the cells alike. `cache` serves the distances.
MappingBuild compute_mapping(int ewper, View<const double, 2> X1, View<const double, 2> Y1, View<const double, 2> X2,
                             View<const double, 2> Y2, std::optional<View<const std::int8_t, 2>> mask_domain_trg,
                             mod_manip::DistanceCache& cache);

/// Writes the built mapping into the new mapping file `cf_wght`, with the target coordinates X2,
/// Y2 (nx, ny), the fill value `bl_missing`, the distances, the sizes and checksum of the source
/// coordinates X1, Y1 it was built from and the version of the rules it was built under
/// (`mapping_rules`). `file_state` [in,out]: the mapping writer's flag.
void write_mapping(io_ezcdf::mapping_state& file_state, std::string_view cf_wght, View<const double, 2> X1,
                   View<const double, 2> Y1, View<const double, 2> X2, View<const double, 2> Y2, const MappingBuild& b);

/// `compute_mapping` followed by `write_mapping`: the mapping file `cf_wght` of the two grids.
void mapping_bl(int ewper, View<const double, 2> X1, View<const double, 2> Y1, View<const double, 2> X2,
                View<const double, 2> Y2, std::string_view cf_wght,
                std::optional<View<const std::int8_t, 2>> mask_domain_trg, mod_manip::DistanceCache& cache,
                io_ezcdf::mapping_state& file_state);

/// What, in a mapping read from a file, does not fit a source grid of nxi x nyi points: nearest
/// indices that are neither -1 nor inside the grid, quadrants outside 1 ... 4. One text per kind,
/// none when it fits.
std::vector<std::string> mapping_misfits(const Mapping& m, int nxi, int nyi);

/// The version of the mapping rules this builder follows, recorded in every mapping file it writes
/// (`io_ezcdf::catt_mapping_rules`). A file that records none was built under version 1. Version 2
/// changed, for some sources only, what the builder stores: the longitude window and the global
/// class of a source whose set-up says its cover changed (`l_lon_cover_changed`); on a curvilinear
/// source (not declared regular, or given 2-D coordinates), the search across the east-west seam of
/// a periodic one (`ewper` >= 0), the cells next to an exact pole row (`exact_pole_rows`), and the
/// cell of a point whose heading-chosen cell does not hold it (codes 4 ... 7). A file of an earlier
/// version is refused for such a source, and for a curvilinear one only when it holds an entry of
/// code 4 ... 7; every other file is taken. The set-up of `bilin_2d` decides it.
inline constexpr int mapping_rules = 2;
inline constexpr int mapping_rules_unrecorded = 1; // the version of a file that records none

/// Path of the mapping file of configuration label `cnpat`: "zirmo_mapping_<cnpat>.nc".
std::string mapping_file_name(std::string_view cnpat);

// ---- The plan: what the mapping asks of every field, decided once

/// What a target point takes from a source field.
enum class PointKind : std::uint8_t {
    fixed,          // `value` whatever the field: no mapping, or a cell that gives no value
    copy,           // the source value at corner 1: a target point on its nearest source point
    weighted,       // the four corners weighted, no weight 0
    weighted_zeros, // the four corners weighted, a corner of weight 0 adding a zero of the sign its
                    // product would have, whatever its value (a corner marked in `beyond` lies
                    // beyond the last column: it is never read and adds 0 w)
};

/// One target point's part of a plan: the part of `interp_bl` that does not depend on the field.
/// A weighted point's value is (((z1 w1 + z2 w2) + z3 w3) + z4 w4) / S in single precision, zk the
/// source value at corner k.
struct PointPlan {
    std::array<std::int32_t, 4> at{}; // corners 1 ... 4 (copy: corner 1 only) as offsets into the
                                      // source field, (i - 1) + nxi (j - 1)
    std::array<float, 4> w{};         // their weights
    float value = 0.0f;               // fixed: the value; weighted: the weights' sum S
    PointKind kind = PointKind::fixed;
    std::uint8_t beyond = 0; // weighted_zeros: bit k - 1 set for a corner k beyond the last column
};

/// The plan of every target point of a mapping: made once per run from the mapping and the grids,
/// applied to every field (records, levels, depths) as a gather of source values.
struct BilinPlan {
    bool made = false;
    int nxi = 0, nyi = 0;          // the source field it reads (its pole rows included)
    int nx = 0, ny = 0;            // the target field it writes
    std::vector<PointPlan> points; // target point (ji, jj) at (ji - 1) + nx (jj - 1)
};

/// The plan of a target point whose nearest source point (ip, jp) lies inside a source field of ni x
/// nj points, in quadrant iqdrn (1 ... 4) with local coordinates alpha, beta: the special value
/// `interp_bl` gives whatever the field, or the corners and weights it applies.
PointPlan cell_plan(int ewper, int ip, int jp, int iqdrn, double alpha, double beta, int ni, int nj);

/// The value that the plan p of one target point gives on the contiguous source field z, in the
/// single-precision arithmetic of `interp_bl`.
float point_value(const PointPlan& p, const float* z);

/// The plan of mapping m (nx, ny) on the source coordinates X1, Y1 (nxi, nyi, the pole rows of a
/// regular source included) and the target coordinates X2, Y2 (nx, ny): per target point
/// `bl_no_mapping` without a nearest point, a copy of the nearest source value for a target point
/// within `coincidence` of it (longitudes in (-180, 180]), else `cell_plan`.
BilinPlan make_plan(const Mapping& m, int ewper, View<const double, 2> X1, View<const double, 2> Y1,
                    View<const double, 2> X2, View<const double, 2> Y2);

/// The target points (nx, ny) to which `plan` gives no value, whatever the field: 1 where it writes
/// one of the special values (`bl_no_mapping` ... `bl_zero_weights`), 0 where it copies or weighs
/// source values. The top row that `bilin_2d` rebuilds on an ORCA target is not looked at.
Array2i8 points_without_value(const BilinPlan& plan);

/// Applies `plan` to the source field Z1 (nxi, nyi; contiguous) into Z2 (nx, ny), the target rows
/// shared among the threads: bit for bit what the per-point steps give.
void apply_plan(const BilinPlan& plan, View<const float, 2> Z1, View<float, 2> Z2);

// ---- The interpolation

/// The coordinates of the source and target grids as (n, n') arrays where they are not the
/// caller's: made on the first call (or the first one that finds them not made), the same for
/// every later call of the run.
struct BilinGrids {
    bool made = false;            // the arrays below are made for the grids of the run
    Array2d x1_spread, y1_spread; // the vectors of a regular source spread over its points
    Array2d x1_pole, y1_pole;     // the source coordinates with the pole rows, when added
    std::vector<int> pole_across; // for each top-row column, its column across the pole
    Array2d x2_spread, y2_spread; // the vectors of a regular target spread over its points
};

/// The work of one call on a field: the field with the pole rows of a regular source, or a
/// contiguous copy of a field whose view is not; allocated by the first call that needs it.
struct BilinWork {
    Array2f z1e;
};

/// What the scheme keeps between its calls; owned by the caller for the whole run.
struct BilinState {
    Mapping mapping;                         // a mapping handed in without a first call; released once
                                             // the plan is made from it (a first call makes its plan
                                             // from the mapping it builds, or reads band by band)
    BilinPlan plan;                          // made from the mapping on the first call, applied by every call
    BilinGrids grids;                        // made on the first call, used by every call
    BilinWork work;                          // the work of the calls of `bilin_2d`
    bool l_last_y_row_missing = false;       // the top row of an ORCA target is rebuilt at every call
    mod_manip::DistanceCache distance_cache; // distances of the mapping build
    io_ezcdf::mapping_state mapping_file;    // the mapping writer's flag
};

/// Where the rebuild of the top row of an ORCA target of nx x ny points takes the value of its
/// column i: `t_pivot` (i, ny) <- (nx - i + 2, ny - 2) for i = 2 ... nx, `f_pivot`
/// (i, ny) <- (nx - i + 1, ny - 1) for i = 2 ... nx - 1; none for other columns, other kinds and
/// targets of too few rows (3 for the T pivot, 2 for the F pivot).
std::optional<Point> top_row_source(north_fold fold_kind, int nx, int ny, int i);

/// Interpolates the field Z1 of the source grid X1, Y1 onto the target grid X2, Y2 into Z2 (nx, ny).
/// Coordinates are (n, n') arrays each, or for a regular grid a longitude vector (ni, 1) and a
/// latitude vector (nj, 1). ewper: east-west periodicity of the source. cnpat: configuration label
/// that names the mapping file. mask_domain_trg (nx, ny): target points the mapping is built for (1)
/// when it is built in this call.
/// `l_first_call_interp_routine` [in,out]: set, the call builds the mapping (and writes the mapping
/// file) when no file has its name, and makes its plan from the mapping as built; or opens the file
/// it finds once, checks it (a file that does not fit, or built under earlier mapping rules that
/// changed for this source, stops the run) and makes the plan from it as it reads it through that
/// open file; it then decides whether the top row of an ORCA target is rebuilt; cleared on return.
/// `lregin`: the source grid is regular (it gets two pole rows when its top row lies within a row
/// step of the pole). `i_orca_out`: fold kind of the target grid. `state` [in,out]: the caller's
/// plan and flags. `l_lon_cover_changed`: the source set-up found the source's longitude cover
/// other than the earlier mapping rules gave it (`mapping_rules`).
void bilin_2d(BilinState& state, bool& l_first_call_interp_routine, bool lregin, north_fold i_orca_out, int ewper,
              View<const double, 2> X1, View<const double, 2> Y1, View<const float, 2> Z1, View<const double, 2> X2,
              View<const double, 2> Y2, View<float, 2> Z2, std::string_view cnpat,
              std::optional<View<const std::int8_t, 2>> mask_domain_trg = {}, bool l_lon_cover_changed = false);

/// What a later call of `bilin_2d` (first-call flag cleared) on field Z1 (nxi, nyi) gives in Z2
/// (nx, ny), the grids, the plan and the top-row flag taken from `state` as an earlier call on the
/// same grids made them, without changing `state`: calls on several fields may run at once, each
/// with `work` of its own. The coordinates are not looked at again: Z1 and Z2 have the shapes of
/// that earlier call's fields.
void bilin_2d_again(const BilinState& state, north_fold i_orca_out, View<const float, 2> Z1, View<float, 2> Z2,
                    BilinWork& work);

} // namespace zirmo::mod_bilin_2d
