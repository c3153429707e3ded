// mod_bilin_2d: the interpolation of one field: the source and target coordinates of the call, the
// first-call set-up of the mapping (built, or found and checked, then read), the apply over the
// stored mapping and the top row of an ORCA target.
#include "interp/mod_bilin_2d.hpp"

#include "netcdf_io/io_ezcdf.hpp"
#include "support/console.hpp"
#include "support/create.hpp"
#include "support/fatal.hpp"
#include "support/threads.hpp"

#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

namespace zirmo::mod_bilin_2d {

namespace {

constexpr double north_pole = 90.0;
constexpr int min_extended = 20; // a regular source of more rows and columns than this may get pole rows
const std::string stars(56, '*');

/// Coordinates of one call as (n, n') arrays: the caller's, or the ones the state holds.
struct Coords2d {
    View<const double, 2> x, y;
};

/// The coordinates X, Y of field Z as (n, n') arrays: a longitude vector (ni, 1) and a latitude
/// vector (nj, 1) of a regular grid are spread over (ni, nj) into x_spread, y_spread when `make`
/// is set, else taken from them; others are taken as they are. Coordinates that do not fit the
/// field stop the run.
Coords2d as_2d(View<const double, 2> X, View<const double, 2> Y, View<const float, 2> Z, Array2d& x_spread,
               Array2d& y_spread, bool make) {
    if (io_ezcdf::test_xyz(X, Y, Z) != io_ezcdf::coord_layout::regular) return {X, Y};
    const int ni = X.extent(0), nj = Y.extent(0);
    if (make) {
        create_checked(x_spread, "x_spread", ni, nj);
        create_checked(y_spread, "y_spread", ni, nj);
        threads::for_each(1, nj, ni, [&](int j) {
            for (int i = 1; i <= ni; ++i) {
                x_spread(i, j) = X(i, 1);
                y_spread(i, j) = Y(j, 1);
            }
        });
    }
    ZIRMO_ASSERT(x_spread.allocated() && x_spread.extent(0) == ni && x_spread.extent(1) == nj,
                 "regular coordinates not spread for this grid");
    return {x_spread, y_spread};
}

/// The source coordinates of the run as (nxi, nyi') arrays; nyi' = nyi + 2 when the pole rows are
/// added.
struct SourceCoords {
    View<const double, 2> X1e, Y1e;
};

/// True when the pole rows are added to a source of coordinates X, Y (nxi, nyi): a regular source
/// of more than `min_extended` rows and columns whose top row lies within one row step of the
/// pole; `warn`: say so.
bool adds_pole_rows(View<const double, 2> X, View<const double, 2> Y, bool lregin, bool warn) {
    const int nxi = X.extent(0), nyi = X.extent(1);
    if (!lregin || nxi <= min_extended || nyi <= min_extended) return false;
    // A top row within one row step of the pole: two rows at and beyond the pole give the target
    // points between the top row and the pole a cell.
    const int c = nxi / 2;
    const double phi = Y(c, nyi);
    if (!(phi < north_pole && (phi + phi) - Y(c, nyi - 1) >= north_pole)) return false;
    if (!warn) return true;
    console::line();
    console::line("  ------ W A R N I N G ! ! ! ------");
    console::line(" *** your source grid is regular and seems to include the north pole.");
    console::line("     => yet the highest latitude in the latitude array is ", phi);
    console::line("     => will generate and use two extra upper J row where lat=90 and lat=90+dy on all 2D "
                  "source arrays !!! ");
    return true;
}

/// The source coordinates of one call. They are made, with the pole rows when they are added, into
/// `g` when `make` is set (the first call prints the warning of the pole rows) and read from it
/// otherwise. Coordinates that do not fit the field Z1 stop the run.
SourceCoords source_coords(BilinGrids& g, View<const double, 2> X1, View<const double, 2> Y1, View<const float, 2> Z1,
                           bool lregin, bool make, bool first_call) {
    const Coords2d c = as_2d(X1, Y1, Z1, g.x1_spread, g.y1_spread, make);
    if (make) {
        g.x1_pole.release();
        g.y1_pole.release();
        g.pole_across.clear();
        if (adds_pole_rows(c.x, c.y, lregin, first_call)) {
            create_checked(g.x1_pole, "x1_pole", Z1.extent(0), Z1.extent(1) + 2);
            create_checked(g.y1_pole, "y1_pole", Z1.extent(0), Z1.extent(1) + 2);
            g.pole_across = mod_manip::pole_rows(c.x, c.y, g.x1_pole, g.y1_pole);
        }
    }
    if (!g.x1_pole.allocated()) return {c.x, c.y};
    return {g.x1_pole, g.y1_pole};
}

/// The field Z1 as the plan reads it: with the pole rows when the grids have them, filled into
/// `work`; else Z1 itself, or a contiguous copy in `work` of a view that is not.
View<const float, 2> source_field(const BilinGrids& g, View<const float, 2> Z1, BilinWork& work) {
    const int nxi = Z1.extent(0), nyi = Z1.extent(1);
    const bool pole = g.x1_pole.allocated();
    if (!pole && Z1.is_contiguous()) return Z1;
    const int rows = pole ? nyi + 2 : nyi;
    if (!work.z1e.allocated() || work.z1e.extent(0) != nxi || work.z1e.extent(1) != rows)
        create_checked(work.z1e, "z1e", nxi, rows);
    if (pole) {
        mod_manip::pole_field(Z1, g.pole_across, work.z1e);
    } else {
        copy_view(Z1, work.z1e.view());
    }
    return work.z1e;
}

/// Stops the run on a mapping file that does not fit the present grids; the file is left as it is.
[[noreturn]] void refuse(const std::string& cf_wght, const std::vector<std::string>& misfits) {
    std::vector<std::string> lines{console::list_text(),
                                   console::list_text("ERROR (BILIN_2D of mod_bilin_2d): the mapping file ", cf_wght,
                                                      " does not fit the present source and target grids:")};
    for (const std::string& m : misfits) lines.push_back(console::list_text("     => ", m));
    lines.push_back(
        console::list_text("     => the file is left as it is: remove it to have it built again for these grids,"));
    lines.push_back(
        console::list_text("        or give this source/target pair its own csource/ctarget in the namelist"));
    lines.push_back(console::list_text());
    fail(lines);
}

/// The first-call work: the mapping file is built when missing, or checked when found, and read.
Mapping set_up(int ewper, const SourceCoords& s, const Coords2d& t, const std::string& cf_wght,
               View<const std::int8_t, 2> mask_ignore_trg, mod_manip::DistanceCache& cache,
               io_ezcdf::mapping_state& file_state) {
    const int nx = t.x.extent(0), ny = t.x.extent(1);
    Mapping m;
    create_checked(m.imetrics, "metrics", nx, ny, 3);
    create_checked(m.rab, "alphabeta", nx, ny, 2);
    create_checked(m.ipb, "iproblem", nx, ny);
    m.nxi = s.X1e.extent(0);
    m.nyi = s.X1e.extent(1);

    console::line();
    console::line(stars);
    std::error_code ec; // a path that cannot be examined counts as absent: creating it then reports why
    if (!std::filesystem::exists(cf_wght, ec)) {
        console::line("No mapping file found in the current directory!");
        console::line("We are going to build it: ", cf_wght);
        console::line("This is very time consuming, but only needs to be done once...");
        console::line("Therefore, you should keep this file for any future interpolation");
        console::line("using the same \"source-target\" setup");
        // The build takes a while: the notice reaches a batch job's log before it starts.
        console::flush();
        mapping_bl(ewper, s.X1e, s.Y1e, t.x, t.y, cf_wght, mask_ignore_trg, cache, file_state);
        console::line();
        console::line("MAPPING_BL OK");
        console::line(stars);
        console::line();
        console::line();
        io_ezcdf::rd_mapping_ab(cf_wght, m.imetrics, m.rab, m.ipb);
    } else {
        // A file built for other grids would give wrong values without a word, or read outside
        // the source: it is checked before its dialogue lines, and refused when it does not fit.
        std::vector<std::string> misfits =
            io_ezcdf::check_mapping_ab(cf_wght, t.x, t.y, io_ezcdf::mapping_source_of(s.X1e, s.Y1e));
        if (misfits.empty()) {
            io_ezcdf::rd_mapping_ab(cf_wght, m.imetrics, m.rab, m.ipb);
            misfits = mapping_misfits(m, m.nxi, m.nyi);
        }
        if (!misfits.empty()) refuse(cf_wght, misfits);
        console::line("Mapping file ", cf_wght, " was found!");
        console::line("Still! Insure that this is really the one you need!!!");
        console::line("No need to build it, skipping routine MAPPING_BL !");
        console::line();
        console::line("MAPPING_BL OK");
        console::line(stars);
        console::line();
        console::line();
    }
    console::line();
    console::line("Mapping and weights read into ", cf_wght);
    console::line();
    return m;
}

/// True when the mean of the top row of Z2 (single precision) lies within `top_row_window` of
/// `bl_missing`: the row of an ORCA target that the mapping could not serve.
bool top_row_missing(View<const float, 2> Z2) {
    const int nx = Z2.extent(0), ny = Z2.extent(1);
    float sum = 0.0f;
    for (int i = 1; i <= nx; ++i) sum += Z2(i, ny);
    const double mean = double(sum / static_cast<float>(nx));
    return mean > bl_missing - top_row_window && mean < bl_missing + top_row_window;
}

/// The top row of an ORCA target rebuilt from the row below the fold, when the first call found it
/// without values.
void rebuild_top_row(const BilinState& state, north_fold i_orca_out, View<float, 2> Z2) {
    if (!state.l_last_y_row_missing) return;
    const int nx = Z2.extent(0), ny = Z2.extent(1);
    for (int i = 1; i <= nx; ++i) {
        if (const std::optional<Point> p = top_row_source(i_orca_out, nx, ny, i)) Z2(i, ny) = Z2(p->i, p->j);
    }
}

} // namespace

std::optional<Point> top_row_source(north_fold fold_kind, int nx, int ny, int i) {
    if (fold_kind == north_fold::t_pivot && ny >= 3 && i >= 2 && i <= nx) return Point{nx - i + 2, ny - 2};
    if (fold_kind == north_fold::f_pivot && ny >= 2 && i >= 2 && i <= nx - 1) return Point{nx - i + 1, ny - 1};
    return {};
}

void bilin_2d(BilinState& state, bool& l_first_call_interp_routine, bool lregin, north_fold i_orca_out, int ewper,
              View<const double, 2> X1, View<const double, 2> Y1, View<const float, 2> Z1, View<const double, 2> X2,
              View<const double, 2> Y2, View<float, 2> Z2, std::string_view cnpat,
              std::optional<View<const std::int8_t, 2>> mask_domain_trg) {
    const bool first = l_first_call_interp_routine;
    // The grids and the plan are made once; a state whose mapping was set without a first call
    // makes them too.
    const bool make = first || !state.grids.made;
    const SourceCoords s = source_coords(state.grids, X1, Y1, Z1, lregin, make, first);
    const Coords2d t = as_2d(X2, Y2, Z2, state.grids.x2_spread, state.grids.y2_spread, make);
    state.grids.made = true;
    const int nx = Z2.extent(0), ny = Z2.extent(1);

    if (first) {
        state.l_last_y_row_missing = false;
        Array2i8 mask_ignore_trg = make_checked<Array2i8>("mask_ignore_trg", nx, ny);
        mask_ignore_trg.fill(1);
        if (mask_domain_trg) {
            ZIRMO_ASSERT(mask_domain_trg->extents() == Z2.extents(), "target mask not of the target shape");
            copy_view(*mask_domain_trg, mask_ignore_trg.view());
        }
        state.mapping =
            set_up(ewper, s, t, mapping_file_name(cnpat), mask_ignore_trg, state.distance_cache, state.mapping_file);
    }
    const Mapping& m = state.mapping;
    ZIRMO_ASSERT(m.imetrics.allocated() && m.imetrics.extent(0) == nx && m.imetrics.extent(1) == ny,
                 "bilinear mapping not made for this target grid");
    ZIRMO_ASSERT(m.nxi == s.X1e.extent(0) && m.nyi == s.X1e.extent(1),
                 "bilinear mapping not made for this source grid");
    if (make || !state.plan.made) state.plan = make_plan(m, ewper, s.X1e, s.Y1e, t.x, t.y);

    apply_plan(state.plan, source_field(state.grids, Z1, state.work), Z2);
    if (first && i_orca_out != north_fold::none && top_row_missing(Z2)) state.l_last_y_row_missing = true;
    rebuild_top_row(state, i_orca_out, Z2);
    l_first_call_interp_routine = false;
}

void bilin_2d_again(const BilinState& state, north_fold i_orca_out, View<const float, 2> Z1, View<float, 2> Z2,
                    BilinWork& work) {
    ZIRMO_ASSERT(state.grids.made && state.plan.made, "bilinear scheme not set up by an earlier call");
    apply_plan(state.plan, source_field(state.grids, Z1, work), Z2);
    rebuild_top_row(state, i_orca_out, Z2);
}

} // namespace zirmo::mod_bilin_2d
