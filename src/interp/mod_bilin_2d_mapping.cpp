// mod_bilin_2d: the mapping builder (nearest points, quadrants, local coordinates, problem codes)
// and the mapping file it writes.
#include "interp/mod_bilin_2d.hpp"

#include "grids/mod_grids.hpp"
#include "netcdf_io/io_ezcdf.hpp"
#include "support/console.hpp"
#include "support/create.hpp"
#include "support/fatal.hpp"
#include "support/text.hpp"
#include "support/threads.hpp"

#include <cmath>
#include <vector>

namespace zirmo::mod_bilin_2d {

namespace {

// Builds the table that lets a target grid be filled from a source grid: for each target point a
// nearest source point, a quadrant, local coordinates in the cell and a problem code. A
// nearest-point search runs first, then a loop derives quadrant and coordinates for the points it
// can treat, and a last pass over the whole target grid cleans the values and settles the codes.
// That order matters, since the last pass recognises skipped points by their unset quadrant. A
// separate check verifies indices and quadrants against a source grid size.
constexpr double full_turn = 360.0;

/// A target point whose cell would reach beyond the source grid: reported after the loop, in the
/// order of the loop, with the block the builder prints for it.
struct BoundProblem {
    double lon, lat; // target point, degrees
    int ip, jp;      // its nearest source point
    int iPm1, iPp1;  // the neighbour columns
    int jPm1, jPp1;  // the neighbour rows
    int ji, jj;      // the target point
};

void report(const BoundProblem& b, int nxi, int nyi) {
    console::line("WARNING: mod_bilin_2d => bound problem => ", b.lon, b.lat, nxi, nyi, b.ip, b.jp);
    console::line("          iPm1, iPp1, nxi =", b.iPm1, b.iPp1, nxi);
    console::line("          jPm1, jPp1, nyi =", b.jPm1, b.jPp1, nyi);
    console::line("         => ignoring current nearest point for i,j =", b.ji, b.jj, "(of target domain)");
    console::line();
}

/// A longitude taken modulo 360 with the sign of the dividend (-10 stays -10).
double mod360(double lon) { return std::fmod(lon, full_turn); }

/// A local coordinate as the post-processing takes it: one just below 0 is 0.
double snapped(double v) { return -tiny_negative < v && v < 0.0 ? 0.0 : v; }

/// A local coordinate, snapped, that lies outside its cell: below 0 (a missing one apart) or above 1.
bool off_axis(double v) { return (bl_missing < v && v < 0.0) || v > 1.0; }

/// The codes of the post-processing, applied at one target point in their order; each later rule
/// replaces the code of an earlier one.
void post_process(std::int32_t ji_p, std::int32_t jj_p, std::int8_t mask, std::int32_t& i_near, std::int32_t& j_near,
                  std::int32_t& iqdrn, double& alpha, double& beta, std::int16_t& code) {
    i_near = ji_p;
    j_near = jj_p;
    if (ji_p == mod_manip::no_nearest_point || jj_p == mod_manip::no_nearest_point) {
        alpha = bl_missing;
        beta = bl_missing;
    }
    alpha = snapped(alpha);
    beta = snapped(beta);
    // A coordinate out of the cell becomes the middle of its axis.
    auto centre_outside = [&code](double& v, std::int16_t below, std::int16_t above) {
        if (!off_axis(v)) return;
        code = v < 0.0 ? below : above;
        v = 0.5;
    };
    centre_outside(alpha, ipb_alpha_below, ipb_alpha_above);
    centre_outside(beta, ipb_beta_below, ipb_beta_above);
    if (iqdrn < 1) {
        iqdrn = 1;
        code = ipb_unprocessed;
    }
    if (mask < 0) code = ipb_mask_negative;
    if (mask == 0) code = ipb_masked;
    if (mask < -2) code = ipb_mask_below;
}

/// What the cells of the target points take from the source grid as a whole.
struct SourceCells {
    PoleRows poles;   // its exact pole rows
    bool other_cells; // a cell of the bearings that does not hold its point may give way to another
                      // of P's cells: on a curvilinear source, never on a regular one
    bool folded;      // the source folds at its last row (an ORCA grid)
};

/// The one other of P's cells, in the order of the quadrants, that holds the target point (lonT,
/// latT) when the cell of quadrant `taken` does not; none when no other cell or more than one holds
/// it, or when the one that does has a corner on the last row of a folded source, where the grid
/// folds onto itself and two cells can hold a point by their local coordinates.
std::optional<CellPlace> other_cell(View<const double, 2> X1, View<const double, 2> Y1, const SourceCells& src,
                                    double lonT, double latT, int ip, int jp, int iPm1, int iPp1, int taken) {
    std::optional<CellPlace> found;
    for (int q = 1; q <= 4; ++q) {
        if (q == taken) continue;
        const std::array<Point, 4> c = cell_corners(q, ip, jp, iPm1, iPp1);
        const LocalCoord lc = cell_local_coord(X1, Y1, src.poles, c, lonT, latT);
        if (!cell_holds(lc)) continue;
        if (found) return std::nullopt;
        for (const Point& k : c)
            if (src.folded && k.j == X1.extent(1)) return std::nullopt;
        found = CellPlace{Point{ip, jp}, q, lc};
    }
    return found;
}

/// The cell of target point (lonT, latT) whose nearest source point P = (ip, jp) has its four
/// neighbours inside the grid (west and east columns iPm1, iPp1): the quadrant of the bearings from
/// P to its neighbours and to the point, or, when its cell puts the point outside it on an axis
/// (codes 4 ... 7), the `other_cell` that holds it on a source that allows it.
CellPlace interior_cell(View<const double, 2> X1, View<const double, 2> Y1, const SourceCells& src, double lonT,
                        double latT, int ip, int jp, int iPm1, int iPp1) {
    const int jPm1 = jp - 1, jPp1 = jp + 1;
    const auto lon = [&](int i, int j) { return mod360(cell_lon(X1, src.poles, i, j)); };
    // The five bearings from P, P's terms computed once.
    const RhumbOrigin from_P = rhumb_origin(lon(ip, jp), Y1(ip, jp));
    const double hT = heading_from(from_P, mod360(lonT), latT);
    const double hN = heading_from(from_P, lon(ip, jPp1), Y1(ip, jPp1));
    const double hE = heading_from(from_P, lon(iPp1, jp), Y1(iPp1, jp));
    const double hS = heading_from(from_P, lon(ip, jPm1), Y1(ip, jPm1));
    const double hW = heading_from(from_P, lon(iPm1, jp), Y1(iPm1, jp));
    const int iqdrn = quadrant(hN, hE, hS, hW, hT);

    const std::array<Point, 4> c = cell_corners(iqdrn, ip, jp, iPm1, iPp1);
    const CellPlace place{Point{ip, jp}, iqdrn, cell_local_coord(X1, Y1, src.poles, c, lonT, latT)};
    const LocalCoord& lc = place.lc;
    if (src.other_cells && lc.iproblem == ipb_found && (off_axis(snapped(lc.alpha)) || off_axis(snapped(lc.beta)))) {
        if (const std::optional<CellPlace> other = other_cell(X1, Y1, src, lonT, latT, ip, jp, iPm1, iPp1, iqdrn))
            return *other;
    }
    return place;
}

} // namespace

MappingBuild compute_mapping(int ewper, View<const double, 2> X1, View<const double, 2> Y1, View<const double, 2> X2,
                             View<const double, 2> Y2, std::optional<View<const std::int8_t, 2>> mask_domain_trg,
                             mod_manip::DistanceCache& cache) {
    const int nxi = X1.extent(0), nyi = X1.extent(1);
    const int nx = X2.extent(0), ny = X2.extent(1);
    ZIRMO_ASSERT(Y1.extents() == X1.extents() && Y2.extents() == X2.extents(), "coordinates of different shapes");
    MappingBuild b;
    Mapping& m = b.mapping;
    create_checked(m.imetrics, "metrics", nx, ny, 3);
    create_checked(m.rab, "alphabeta", nx, ny, 2);
    create_checked(m.ipb, "iproblem", nx, ny);
    m.nxi = nxi;
    m.nyi = nyi;
    create_checked(b.dist_np, "dist_np", nx, ny);
    b.dist_np.fill(static_cast<float>(bl_missing));

    Array2i8 mask = make_checked<Array2i8>("search_mask", nx, ny); // the working mask, which the search may change
    mask.fill(1);
    if (mask_domain_trg) {
        ZIRMO_ASSERT(mask_domain_trg->extents() == X2.extents(), "target mask not of the target shape");
        copy_view(*mask_domain_trg, mask.view());
    }
    Array2i JIp = make_checked<Array2i>("JIp", nx, ny), JJp = make_checked<Array2i>("JJp", nx, ny);
    mod_manip::find_nearest_point(X2, Y2, X1, Y1, ewper, JIp, JJp, mask);

    // Target points are independent: the rows are shared among the threads, each with a distance
    // cache of its own (the distances do not depend on it), and the bound problems of each row are
    // reported after the loop, in the order of the rows.
    std::vector<std::vector<BoundProblem>> bounds(static_cast<std::size_t>(ny) + 1);
    const SourceCells cells{exact_pole_rows(Y1), !mod_manip::l_is_grid_regular(X1, Y1),
                            mod_grids::is_orca_north_fold(Y1).ifold != north_fold::none};
    threads::for_each(1, ny, nx, cache, [&](mod_manip::DistanceCache& row_cache, int jj) {
        for (int ji = 1; ji <= nx; ++ji) {
            if (mask(ji, jj) != 1) continue;
            const int ip = JIp(ji, jj);
            const int jp = JJp(ji, jj);
            if (ip == mod_manip::no_nearest_point || jp == mod_manip::no_nearest_point) continue;
            const int iPm1 = west_column(ip, nxi, ewper);
            const int iPp1 = east_column(ip, nxi, ewper);
            const bool interior = jp < nyi && jp - 1 > 0 && iPm1 > 0 && iPp1 <= nxi;
            const std::optional<CellPlace> place =
                interior ? interior_cell(X1, Y1, cells, X2(ji, jj), Y2(ji, jj), ip, jp, iPm1, iPp1)
                         : edge_cell(ewper, X1, Y1, cells.poles, X2(ji, jj), Y2(ji, jj), ip, jp);
            if (!place) {
                // Beyond the edge of the source: no cell. One beyond the last row is not reported.
                if (jp < nyi)
                    bounds[static_cast<std::size_t>(jj)].push_back(
                        {X2(ji, jj), Y2(ji, jj), ip, jp, iPm1, iPp1, jp - 1, jp + 1, ji, jj});
                continue;
            }
            // The point stored as the nearest one is corner 1 of the cell: on a pole row, another
            // point of that row than the one the search found.
            const Point p = place->p;
            JIp(ji, jj) = p.i;
            JJp(ji, jj) = p.j;
            b.dist_np(ji, jj) = static_cast<float>(
                mod_manip::distance(row_cache, mod360(X2(ji, jj)), mod360(X1(p.i, p.j)), Y2(ji, jj), Y1(p.i, p.j)));
            m.ipb(ji, jj) = static_cast<std::int16_t>(place->lc.iproblem);
            m.imetrics(ji, jj, 3) = place->iqdrn;
            m.rab(ji, jj, 1) = place->lc.alpha;
            m.rab(ji, jj, 2) = place->lc.beta;
        }
    });
    const console::HeldLines held; // thousands of blocks on a regional source: flushed once
    for (const std::vector<BoundProblem>& row : bounds)
        for (const BoundProblem& p : row) report(p, nxi, nyi);

    for (int jj = 1; jj <= ny; ++jj)
        for (int ji = 1; ji <= nx; ++ji)
            post_process(JIp(ji, jj), JJp(ji, jj), mask(ji, jj), m.imetrics(ji, jj, 1), m.imetrics(ji, jj, 2),
                         m.imetrics(ji, jj, 3), m.rab(ji, jj, 1), m.rab(ji, jj, 2), m.ipb(ji, jj));
    return b;
}

void write_mapping(io_ezcdf::mapping_state& file_state, std::string_view cf_wght, View<const double, 2> X1,
                   View<const double, 2> Y1, View<const double, 2> X2, View<const double, 2> Y2,
                   const MappingBuild& b) {
    io_ezcdf::p2d_mapping_ab(file_state, cf_wght, X2, Y2, b.mapping.imetrics, b.mapping.rab, bl_missing, b.mapping.ipb,
                             View<const float, 2>(b.dist_np), io_ezcdf::mapping_source_of(X1, Y1), mapping_rules);
}

// The build is discarded after the write, so the caller gets the mapping only through the file.
void mapping_bl(int ewper, View<const double, 2> X1, View<const double, 2> Y1, View<const double, 2> X2,
                View<const double, 2> Y2, std::string_view cf_wght,
                std::optional<View<const std::int8_t, 2>> mask_domain_trg, mod_manip::DistanceCache& cache,
                io_ezcdf::mapping_state& file_state) {
    const MappingBuild b = compute_mapping(ewper, X1, Y1, X2, Y2, mask_domain_trg, cache);
    write_mapping(file_state, cf_wght, X1, Y1, X2, Y2, b);
}

// A label "abc" gives "zirmo_mapping_abc.nc".
std::string mapping_file_name(std::string_view cnpat) { return "zirmo_mapping_" + std::string(trim(cnpat)) + ".nc"; }

} // namespace zirmo::mod_bilin_2d
