// mod_bilin_2d: the interpolation of one field: the source and target coordinates of the call, the
// first-call set-up of the plan (from the mapping built, or from the file found, checked and read
// through one open file, with the check of its entries and of the rules it was built under), the
// apply of the plan and the top row of an ORCA target.
#include "interp/mod_bilin_2d.hpp"

#include "netcdf_io/io_ezcdf.hpp"
#include "support/console.hpp"
#include "support/create.hpp"
#include "support/fatal.hpp"
#include "support/threads.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zirmo::mod_bilin_2d {

namespace {

constexpr double north_pole = 90.0;
constexpr int min_extended = 20; // a regular source of more rows and columns than this may get pole rows
const std::string stars(56, '*');

/// Coordinates of one call as (n, n') arrays: the caller's, or the ones the state holds.
struct Coords2d {
    View<const double, 2> x, y;
    bool vectors = false; // given as the longitude and latitude vectors of a regular grid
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
    return {x_spread, y_spread, true};
}

/// The source coordinates of the run as (nxi, nyi') arrays; nyi' = nyi + 2 when the pole rows are
/// added.
struct SourceCoords {
    View<const double, 2> X1e, Y1e;
    bool vectors = false; // given as the longitude and latitude vectors of a regular grid
};

/// True when the pole rows are added to a source of coordinates X, Y (nxi, nyi): a regular source
/// (`lregin`, or 2-D coordinates whose rows and columns repeat each other, as a regular grid stored
/// as 2-D arrays has: it gets what its copy with 1-D coordinates gets) of more than `min_extended`
/// rows and columns whose top row lies within one row step of the pole; `warn`: say so.
bool adds_pole_rows(View<const double, 2> X, View<const double, 2> Y, bool lregin, bool warn) {
    const int nxi = X.extent(0), nyi = X.extent(1);
    if (nxi <= min_extended || nyi <= min_extended) return false;
    if (!lregin && !mod_manip::l_is_grid_regular(X, Y)) return false;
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
    if (!g.x1_pole.allocated()) return {c.x, c.y, c.vectors};
    return {g.x1_pole, g.y1_pole, c.vectors};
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

/// The check of a mapping read from a file against a source grid of nxi x nyi points, made on
/// bands of target rows in their order: nearest indices that are neither -1 nor inside the grid,
/// quadrants outside 1 ... 4, each kind counted with its first target point.
struct MappingFit {
    int nxi = 0, nyi = 0;
    long n_index = 0;       // target points whose nearest indices lie outside the grid
    Point first_index{};    // the first of them: its nearest indices
    Point at_index{};       // and its target point
    long n_quadrant = 0;    // target points whose quadrant is not 1 ... 4
    int first_quadrant = 0; // the first of them: its quadrant
    Point at_quadrant{};    // and its target point

    [[nodiscard]] bool fits() const { return n_index == 0 && n_quadrant == 0; }

    /// Adds the target rows jj1 ... jj1 + n - 1 held by `rows` (nx, n).
    void add(const Mapping& rows, int jj1) {
        const int nx = rows.imetrics.extent(0), n = rows.imetrics.extent(1);
        auto index_fits = [](int v, int nv) { return v == mod_manip::no_nearest_point || (v >= 1 && v <= nv); };
        for (int jj = 1; jj <= n; ++jj) {
            for (int ji = 1; ji <= nx; ++ji) {
                const int i = rows.imetrics(ji, jj, 1), j = rows.imetrics(ji, jj, 2), q = rows.imetrics(ji, jj, 3);
                if (!index_fits(i, nxi) || !index_fits(j, nyi)) {
                    if (n_index++ == 0) {
                        first_index = {i, j};
                        at_index = {ji, jj1 + jj - 1};
                    }
                }
                if (q < 1 || q > 4) {
                    if (n_quadrant++ == 0) {
                        first_quadrant = q;
                        at_quadrant = {ji, jj1 + jj - 1};
                    }
                }
            }
        }
    }

    /// One text per kind that does not fit, none when all fits.
    [[nodiscard]] std::vector<std::string> misfits() const {
        std::vector<std::string> out;
        if (n_index > 0) {
            std::ostringstream m;
            m << "its nearest source point lies outside the source grid of " << nxi << " x " << nyi << " points at "
              << n_index << " target points, first (" << first_index.i << ", " << first_index.j << ") at target point ("
              << at_index.i << ", " << at_index.j << ")";
            out.push_back(m.str());
        }
        if (n_quadrant > 0) {
            std::ostringstream m;
            m << "its quadrant is not 1, 2, 3 or 4 at " << n_quadrant << " target points, first " << first_quadrant
              << " at target point (" << at_quadrant.i << ", " << at_quadrant.j << ")";
            out.push_back(m.str());
        }
        return out;
    }
};

/// Target points of a band of rows read from a mapping file at a time: the mapping is never held
/// whole beside the plan made from it.
constexpr long band_points = 1L << 16;

/// What a source is to the mapping rules: what changed from one version to the next depends on it.
struct SourceRules {
    bool lon_cover_changed = false; // the source set-up found its longitude cover other than before
    bool curvilinear = false;       // not declared regular, or given 2-D coordinates
    bool periodic = false;          // `ewper` >= 0
    bool pole_row = false;          // its first or last row lies exactly at a pole
};

/// Why a mapping file built under the rules of version `file_rules` may hold, for source `src`,
/// other entries than the present rules (`mapping_rules`) give it, as one misfit text; none when
/// the rules that changed leave this file's entries as they are. `off_cell`: the file holds an
/// entry of code 4 ... 7. The one place that decides which files are stale.
std::optional<std::string> stale_rules(int file_rules, const SourceRules& src, bool off_cell) {
    if (file_rules >= mapping_rules) return std::nullopt;
    const char* changed = nullptr;
    if (src.lon_cover_changed) {
        changed = "the longitude window and the global class of this source";
    } else if (src.curvilinear && src.periodic) {
        changed = "the search across the east-west seam of a periodic curvilinear source";
    } else if (src.curvilinear && src.pole_row) {
        changed = "the cells next to the pole rows of a curvilinear source";
    } else if (src.curvilinear && off_cell) {
        changed = "the cell of a point of code 4 to 7 on a curvilinear source";
    } else {
        return std::nullopt;
    }
    std::ostringstream m;
    m << "it was built under earlier mapping rules (version " << file_rules << ", now " << mapping_rules
      << "), which changed " << changed;
    return m.str();
}

/// A code of a point whose local coordinates fell outside its cell (4 ... 7).
bool off_cell_code(std::int16_t code) { return code >= ipb_alpha_below && code <= ipb_beta_above; }

/// What reading a mapping file gives: the plan of its mapping, made while it is read, and what the
/// checks of its entries found.
struct ReadMapping {
    BilinPlan plan;        // made when the whole mapping fits
    MappingFit fit;        // its indices and quadrants against the source grid
    bool off_cell = false; // an entry of code 4 ... 7
};

/// Reads the mapping of the checked file `f` band of target rows after band, each band checked
/// against the source grid and turned into its part of the plan while every band so far fits.
ReadMapping read_plan(const io_ezcdf::mapping_reader& f, int ewper, const SourceCoords& s, const Coords2d& t) {
    const int nx = t.x.extent(0), ny = t.x.extent(1);
    ReadMapping r;
    r.fit.nxi = s.X1e.extent(0);
    r.fit.nyi = s.X1e.extent(1);
    r.plan.nxi = r.fit.nxi;
    r.plan.nyi = r.fit.nyi;
    r.plan.nx = nx;
    r.plan.ny = ny;
    reserve_checked(r.plan.points, "bilinear_plan", static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
    const int rows = static_cast<int>(std::clamp<long>(band_points / std::max(nx, 1), 1, std::max(ny, 1)));
    Mapping band;
    band.nxi = r.fit.nxi;
    band.nyi = r.fit.nyi;
    for (int jj1 = 1; jj1 <= ny; jj1 += rows) {
        const int n = std::min(rows, ny - jj1 + 1);
        if (band.ipb.extent(1) != n) {
            band.imetrics.create(nx, n, 3);
            band.rab.create(nx, n, 2);
            band.ipb.create(nx, n);
        }
        f.read_rows(ny, jj1, band.imetrics, band.rab, band.ipb);
        r.fit.add(band, jj1);
        r.off_cell = r.off_cell || std::any_of(band.ipb.values().begin(), band.ipb.values().end(), off_cell_code);
        if (!r.fit.fits()) continue; // the rest is read for the count of what does not fit
        const int jj2 = jj1 + n - 1;
        const BilinPlan part =
            make_plan(band, ewper, s.X1e, s.Y1e, t.x.section(1, nx, jj1, jj2), t.y.section(1, nx, jj1, jj2));
        r.plan.points.insert(r.plan.points.end(), part.points.begin(), part.points.end());
    }
    r.plan.made = r.fit.fits();
    return r;
}

void print_mapping_ok() {
    console::line();
    console::line("MAPPING_BL OK");
    console::line(stars);
    console::line();
    console::line();
}

/// The first-call work: the plan of the mapping of the two grids. The mapping is built (and its
/// file written) when no file has its name, and its plan made from it as built; a file found is
/// opened once, checked, and read through that open file into the plan, or refused.
BilinPlan set_up(int ewper, const SourceCoords& s, const Coords2d& t, const std::string& cf_wght,
                 const SourceRules& rules, View<const std::int8_t, 2> mask_ignore_trg, mod_manip::DistanceCache& cache,
                 io_ezcdf::mapping_state& file_state) {
    console::line();
    console::line(stars);
    BilinPlan plan;
    io_ezcdf::mapping_reader found = io_ezcdf::mapping_reader::open(cf_wght);
    if (!found.found()) {
        console::line("No mapping file found in the current directory!");
        console::line("We are going to build it: ", cf_wght);
        console::line("This is very time consuming, but only needs to be done once...");
        console::line("Therefore, you should keep this file for any future interpolation");
        console::line("using the same \"source-target\" setup");
        // The build takes a while: the notice reaches a batch job's log before it starts.
        console::flush();
        // The run uses the mapping it built, never what stands under the file's name once it is
        // written: a run alongside may have put its own there.
        const MappingBuild b = compute_mapping(ewper, s.X1e, s.Y1e, t.x, t.y, mask_ignore_trg, cache);
        write_mapping(file_state, cf_wght, s.X1e, s.Y1e, t.x, t.y, b);
        plan = make_plan(b.mapping, ewper, s.X1e, s.Y1e, t.x, t.y);
        print_mapping_ok();
    } else {
        // A file built for other grids would give wrong values without a word, or read outside
        // the source: it is checked before its dialogue lines, and refused when it does not fit.
        std::vector<std::string> misfits = found.check(t.x, t.y, io_ezcdf::mapping_source_of(s.X1e, s.Y1e));
        if (misfits.empty()) {
            ReadMapping r = read_plan(found, ewper, s, t);
            misfits = r.fit.misfits();
            const int file_rules = found.rules().value_or(mapping_rules_unrecorded);
            if (std::optional<std::string> stale = stale_rules(file_rules, rules, r.off_cell)) {
                misfits.push_back(*stale);
            }
            plan = std::move(r.plan);
        }
        if (!misfits.empty()) refuse(cf_wght, misfits);
        found.close();
        console::line("Mapping file ", cf_wght, " was found!");
        console::line("Still! Insure that this is really the one you need!!!");
        console::line("No need to build it, skipping routine MAPPING_BL !");
        print_mapping_ok();
    }
    console::line();
    console::line("Mapping and weights read into ", cf_wght);
    console::line();
    return plan;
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

std::vector<std::string> mapping_misfits(const Mapping& m, int nxi, int nyi) {
    MappingFit fit;
    fit.nxi = nxi;
    fit.nyi = nyi;
    fit.add(m, 1);
    return fit.misfits();
}

std::optional<Point> top_row_source(north_fold fold_kind, int nx, int ny, int i) {
    if (fold_kind == north_fold::t_pivot && ny >= 3 && i >= 2 && i <= nx) return Point{nx - i + 2, ny - 2};
    if (fold_kind == north_fold::f_pivot && ny >= 2 && i >= 2 && i <= nx - 1) return Point{nx - i + 1, ny - 1};
    return {};
}

void bilin_2d(BilinState& state, bool& l_first_call_interp_routine, bool lregin, north_fold i_orca_out, int ewper,
              View<const double, 2> X1, View<const double, 2> Y1, View<const float, 2> Z1, View<const double, 2> X2,
              View<const double, 2> Y2, View<float, 2> Z2, std::string_view cnpat,
              std::optional<View<const std::int8_t, 2>> mask_domain_trg, bool l_lon_cover_changed) {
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
        SourceRules rules;
        rules.lon_cover_changed = l_lon_cover_changed;
        rules.curvilinear = !lregin || !s.vectors;
        rules.periodic = ewper >= 0;
        const PoleRows poles = exact_pole_rows(s.Y1e);
        rules.pole_row = poles.first || poles.last;
        state.plan = set_up(ewper, s, t, mapping_file_name(cnpat), rules, mask_ignore_trg, state.distance_cache,
                            state.mapping_file);
    } else if (!state.plan.made) {
        // A mapping handed in without a first call: its plan is made once, and the mapping let go.
        const Mapping& m = state.mapping;
        ZIRMO_ASSERT(m.imetrics.allocated() && m.imetrics.extent(0) == nx && m.imetrics.extent(1) == ny,
                     "bilinear mapping not made for this target grid");
        ZIRMO_ASSERT(m.nxi == s.X1e.extent(0) && m.nyi == s.X1e.extent(1),
                     "bilinear mapping not made for this source grid");
        state.plan = make_plan(m, ewper, s.X1e, s.Y1e, t.x, t.y);
        state.mapping = Mapping{};
    }
    // The plan keeps the sizes of the grids it was made for.
    ZIRMO_ASSERT(state.plan.made && state.plan.nx == nx && state.plan.ny == ny,
                 "bilinear mapping not made for this target grid");
    ZIRMO_ASSERT(state.plan.nxi == s.X1e.extent(0) && state.plan.nyi == s.X1e.extent(1),
                 "bilinear mapping not made for this source grid");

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
