// mod_manip: the nearest-point search on curvilinear sources, by latitude bins and a local window
// that follows the previous result, walked in bands of rows by several threads with the results of
// the one walk in order.
#include "grid_tools/mod_manip.hpp"
#include "grid_tools/mod_manip_search.hpp"

#include "support/console.hpp"
#include "support/fatal.hpp"
#include "support/interrupt.hpp"
#include "support/threads.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace zirmo::mod_manip {

namespace {

// ---- Search on a curvilinear source.

// Spacing in metres given to a point without a neighbour along i (one column) or j (one row).
constexpr double lone_point_spacing = 40000.0;
// A candidate is accepted within 1.02 times half the diagonal of a square cell of the point's
// larger spacing: the single-precision values of 1.02 and sqrt(2)/2, multiplied in double precision.
constexpr double accept_factor = double(1.02f) * double(0.70710678f);
static_assert(accept_factor == 0.7212488909796377);
// Above this latitude (degrees) the search skips the local window: curvilinear grids are most
// distorted there.
constexpr double local_window_max_lat = 60.0;
// Half size of the local window around the previous candidate: at most 11 x 11 points.
constexpr int local_half_width = 5;
// Code first left in the target mask where a point has no column; the row test then turns it into
// `mask_no_nearest_point`, as both indices are set together.
constexpr std::int8_t mask_no_nearest_column = -1;

template <class T> void list_values(const std::vector<T>& v) {
    console::ListLine l;
    for (const T& x : v) l.add(x);
    console::formatted(l.str());
}

// Latitude extremes of both grids, over every point whatever the mask and the rows.
struct LatitudeRanges {
    double min_src, max_src, min_trg, max_trg;
};

// Prints the extremes of both grids' latitudes and stops when they do not overlap.
LatitudeRanges overlapping_latitudes(View<const double, 2> Ysrc, View<const double, 2> Ytrg) {
    const auto [min_src, max_src] = detail::extremes(Ysrc);
    const auto [min_trg, max_trg] = detail::extremes(Ytrg);
    console::line(" Min. latitude on source & target domains =>", static_cast<float>(min_src),
                  static_cast<float>(min_trg));
    console::line(" Max. latitude on source & target domains =>", static_cast<float>(max_src),
                  static_cast<float>(max_trg));
    if (min_trg >= max_src || min_src >= max_trg) {
        fail({console::list_text(
            " ERROR (FIND_NEAREST_TWISTED of mod_manip): Target and source latitudes do not overlap!")});
    }
    console::line("                        => going for advanced algorithm !");
    return {min_src, max_src, min_trg, max_trg};
}

// Spacings of the source points in metres, along i (e1) and along j (e2), (ni, nj) each; the last
// column and row repeat the one before, a lone column or row gets `lone_point_spacing`.
struct Spacings {
    Array2d e1, e2;
};

Spacings source_spacings(View<const double, 2> Xsrc, View<const double, 2> Ysrc) {
    const int ni = Xsrc.extent(0), nj = Xsrc.extent(1);
    Spacings sp{Array2d(ni, nj), Array2d(ni, nj)};
    sp.e1.fill(lone_point_spacing);
    sp.e2.fill(lone_point_spacing);
    // Rows are shared among the threads, each with a cache of its own.
    DistanceCache cache;
    threads::for_each(1, nj, ni, cache, [&](DistanceCache& c, int j) {
        for (int i = 1; i <= ni - 1; ++i)
            sp.e1(i, j) = 1000.0 * distance(c, Xsrc(i, j), Xsrc(i + 1, j), Ysrc(i, j), Ysrc(i + 1, j));
    });
    threads::for_each(1, nj - 1, ni, cache, [&](DistanceCache& c, int j) {
        for (int i = 1; i <= ni; ++i)
            sp.e2(i, j) = 1000.0 * distance(c, Xsrc(i, j), Xsrc(i, j + 1), Ysrc(i, j), Ysrc(i, j + 1));
    });
    if (ni >= 2)
        for (int j = 1; j <= nj; ++j) sp.e1(ni, j) = sp.e1(ni - 1, j);
    if (nj >= 2)
        for (int i = 1; i <= ni; ++i) sp.e2(i, nj) = sp.e2(i, nj - 1);
    return sp;
}

// Latitude bins over the range common to both grids, each with the band of source rows that may
// hold the nearest points of its latitudes. Bins and bounds are numbered from 1.
struct LatitudeBins {
    std::vector<double> bounds; // (count + 1) vlat_split_bounds, increasing
    std::vector<int> jj_start;  // (count) first source row of each bin's band
    std::vector<int> jj_stop;   // (count) last source row of each bin's band

    [[nodiscard]] int count() const { return static_cast<int>(jj_start.size()); }
    [[nodiscard]] double bound(int k) const { return bounds[static_cast<std::size_t>(k - 1)]; }
    [[nodiscard]] int start(int k) const { return jj_start[static_cast<std::size_t>(k - 1)]; }
    [[nodiscard]] int stop(int k) const { return jj_stop[static_cast<std::size_t>(k - 1)]; }

    // The bin of a latitude: the first k with lat at bound k or in (bound k, bound k + 1];
    // count() + 1 for a latitude outside the bounds or not a number.
    [[nodiscard]] int bin_of(double lat) const {
        for (int k = 1; k <= count(); ++k)
            if (lat == bound(k) || (bound(k) < lat && lat <= bound(k + 1))) return k;
        return count() + 1;
    }
};

// The bounds of the bins over the range common to both grids: one bin per 4.5 degrees, 1 to 40.
std::vector<double> bin_bounds(const LatitudeRanges& r) {
    console::line();
    console::line("    *** Latitude binning for more efficient localization ***");
    const double y_min_bnd0 = std::max(r.min_src, r.min_trg);
    const double y_max_bnd0 = std::min(r.max_src, r.max_trg);
    const double y_min_bnd = std::max(y_min_bnd0, -90.0);
    const double y_max_bnd = std::min(y_max_bnd0, 90.0);
    console::line("   => binning from", y_min_bnd, " to", y_max_bnd);
    const double span = y_max_bnd - y_min_bnd;
    const int nbins = std::max(1, static_cast<int>(std::trunc(40.0 * span / 180.0)));
    std::vector<double> bounds(static_cast<std::size_t>(nbins) + 1);
    for (int k = 1; k <= nbins + 1; ++k) bounds[static_cast<std::size_t>(k - 1)] = (k - 1) * (span / nbins) + y_min_bnd;
    if (y_min_bnd > y_min_bnd0 || y_max_bnd0 > y_max_bnd) {
        fail({console::list_text(
                  " ERROR (FIND_NEAREST_POINT of mod_manip): Bounds for latitude for VLAT_SPLIT_BOUNDS are bad!"),
              console::list_text(" y_min_bnd, y_max_bnd =", y_min_bnd, y_max_bnd),
              console::list_text(" y_min_bnd0, y_max_bnd0 =", y_min_bnd0, y_max_bnd0)});
    }
    return bounds;
}

// Per column, the row of the lowest latitude above a bound and of the highest not above one.
struct ColumnRows {
    std::vector<int> lo_row, hi_row;
    std::vector<double> lo_val, hi_val;
};

// The row band of every bin: from the row before the lowest row of a latitude above the bin's
// lower bound to the row after the highest row of a latitude not above its upper bound.
void bin_rows(View<const double, 2> Ysrc, LatitudeBins& bins) {
    const int ni = Ysrc.extent(0), nj = Ysrc.extent(1);
    const int nbins = static_cast<int>(bins.bounds.size()) - 1;
    bins.jj_start.assign(static_cast<std::size_t>(nbins), 0);
    bins.jj_stop.assign(static_cast<std::size_t>(nbins), 0);
    // Bins are independent: they are shared among the threads, each with work arrays of its own.
    ColumnRows work;
    threads::for_each(1, nbins, static_cast<long long>(ni) * nj, work, [&](ColumnRows& w, int k) {
        const double ylo = bins.bound(k), yhi = bins.bound(k + 1);
        w.lo_row.assign(static_cast<std::size_t>(ni), 0);
        w.hi_row.assign(static_cast<std::size_t>(ni), 0);
        w.lo_val.resize(static_cast<std::size_t>(ni));
        w.hi_val.resize(static_cast<std::size_t>(ni));
        for (int j = 1; j <= nj; ++j) {
            for (int i = 1; i <= ni; ++i) {
                const auto c = static_cast<std::size_t>(i - 1);
                const double y = Ysrc(i, j);
                if (y > ylo && (w.lo_row[c] == 0 || y < w.lo_val[c])) {
                    w.lo_row[c] = j;
                    w.lo_val[c] = y;
                }
                if (y <= yhi && (w.hi_row[c] == 0 || y > w.hi_val[c])) {
                    w.hi_row[c] = j;
                    w.hi_val[c] = y;
                }
            }
        }
        int lo = 0;
        int hi = 0;
        for (std::size_t c = 0; c < w.lo_row.size(); ++c) {
            if (w.lo_row[c] != 0 && (lo == 0 || w.lo_row[c] < lo)) lo = w.lo_row[c];
            hi = std::max(hi, w.hi_row[c]);
        }
        // A bin with no source latitude above its lower bound gets a band starting at the last
        // row, which `report_bins` refuses.
        bins.jj_start[static_cast<std::size_t>(k - 1)] = lo == 0 ? nj : std::max(1, lo - 1);
        bins.jj_stop[static_cast<std::size_t>(k - 1)] = std::min(nj, hi + 1);
    });
}

// Prints the bounds and the row bands, then stops on a band that holds no row after its first.
void report_bins(const LatitudeBins& bins) {
    console::line();
    console::line("     => VLAT_SPLIT_BOUNDS =");
    list_values(bins.bounds);
    console::line("     => corresponding start values for j =");
    list_values(bins.jj_start);
    console::line("     => corresponding stop values for j =");
    list_values(bins.jj_stop);
    console::line();
    for (int k = 1; k <= bins.count(); ++k) {
        if (bins.stop(k) <= bins.start(k)) {
            fail({console::list_text(" ERROR: jj_stop > jj_start !", bins.stop(k), bins.start(k)),
                  console::list_text("   => for latitude bin #", k)});
        }
    }
}

LatitudeBins latitude_bins(View<const double, 2> Ysrc, const LatitudeRanges& r) {
    LatitudeBins bins;
    bins.bounds = bin_bounds(r);
    bin_rows(Ysrc, bins);
    report_bins(bins);
    return bins;
}

// The progress lines of the search: the latitude of the middle point of each row, or, for a target
// of a single column, every tenth row.
void report_progress(int nit, int ji, int jj, double lat, int rows_to_treat) {
    if (nit >= 2 && ji == nit / 2) {
        console::formatted("*** Treated latitude of target domain = " +
                           console::fmt_f(static_cast<double>(static_cast<float>(lat)), 9, 4) +
                           " (jj_trg = " + console::fmt_i(jj, 5, 5) + ")");
    }
    if (nit == 1 && jj % 10 == 0) {
        console::formatted("*** Treated point of target domain = " + console::fmt_i(jj, 7) + " (ouf of " +
                           console::fmt_i(rows_to_treat, 7) + ")");
    }
}

// The search of the treated points one after the other, each starting from the previous result:
// first the local window around the previous candidate (below `local_window_max_lat`), then bands
// of latitude bins growing around the point's bin, until a candidate lies near enough. What a
// point's search gives depends on the point and on one value left by the search before it, the
// walk state; everything else is shared, unchanged, by every walk over the grid.
struct WalkState {
    int ji, jj; // the previous candidate: the centre of the next local window
    friend bool operator==(const WalkState&, const WalkState&) = default;
};

// What one point's search gives.
struct PointResult {
    std::optional<std::pair<int, int>> found; // the source point accepted, none when given up
    bool gave_up = false;                     // given up after the widest band (a warning)
};

// What one walk reuses from point to point without depending on it: the work list of the window
// queries and the bin of the latitude of the point before (the bin is a function of the latitude).
struct Walker {
    SourcePoints::Candidates candidates;
    double prev_lat = std::numeric_limits<double>::quiet_NaN(); // NaN: no point yet
    int b = 0;                                                  // bin of prev_lat
};

class PointSearch {
  public:
    PointSearch(View<const double, 2> Xsrc, View<const double, 2> Ysrc, int ewper, const LatitudeBins& bins)
        : ni_(Xsrc.extent(0)), nj_(Xsrc.extent(1)), ewper_(ewper), bins_(bins), spacings_(source_spacings(Xsrc, Ysrc)),
          src_(prepare_source_points(Xsrc, Ysrc)), boxes_(Xsrc, Ysrc) {}

    // The state before the first point: the first local window lies in the last columns and rows
    // (and across the seam of a periodic source).
    [[nodiscard]] WalkState start() const { return {nj_ >= 2 ? ni_ + 1 : ni_, nj_}; }

    // The search of the point (lon, lat) from `state` [in,out], which it leaves for the next point.
    PointResult nearest(Walker& w, WalkState& state, double lon, double lat) const {
        if (!(lat == w.prev_lat)) w.b = bins_.bin_of(lat);
        w.prev_lat = lat;
        const int nbins = bins_.count();
        // Attempt -1 is the local window; attempts 0, 1, ... bands of bins b - c ... b + c.
        for (int c = (lat <= local_window_max_lat || std::isnan(lat)) ? -1 : 0;; ++c) {
            const WindowNearest r = search_window(w, state, lon, lat, c);
            state = {r.i, r.j};
            if (r.found && accepted(r)) return {std::pair{r.i, r.j}, false};
            if (c == 0 && !boxes_.holds_points(lon, lat)) return {};
            if (c > nbins / 3) return {std::nullopt, true};
        }
    }

  private:
    // The nearest point of the window of attempt c.
    WindowNearest search_window(Walker& w, const WalkState& s, double lon, double lat, int c) const {
        if (c < 0) return local_window(w, s, lon, lat);
        const int kl = std::clamp(w.b - c, 1, bins_.count());
        const int ku = std::clamp(w.b + c, 1, bins_.count());
        return nearest_in_window(src_, w.candidates, lon, lat, 1, ni_, bins_.start(kl), bins_.stop(ku));
    }

    // The nearest point of the local window around `s`: columns s.ji - 5 ... s.ji + 5 and rows
    // s.jj - 5 ... s.jj + 5 inside the grid and, on a periodic source, the columns the window reaches
    // beyond the first or the last column, taken across the seam: west of column 1 its west
    // neighbour ni - ewper and the columns before it, east of column ni its east neighbour ewper + 1
    // and those after it, short of the columns the window holds already (the overlapping columns,
    // copies of the first ones, are held once). A point across the seam is taken only when it lies
    // nearer than every point inside the grid: on a tie the window inside the grid keeps its point.
    WindowNearest local_window(Walker& w, const WalkState& s, double lon, double lat) const {
        const int i1 = std::max(s.ji - local_half_width, 1), i2 = std::min(s.ji + local_half_width, ni_);
        const int j1 = std::max(s.jj - local_half_width, 1), j2 = std::min(s.jj + local_half_width, nj_);
        WindowNearest best = nearest_in_window(src_, w.candidates, lon, lat, i1, i2, j1, j2);
        if (ewper_ < 0 || ewper_ >= ni_) return best;
        const auto take = [&](int c1, int c2) {
            const WindowNearest r = nearest_in_window(src_, w.candidates, lon, lat, c1, c2, j1, j2);
            if (r.found && (!best.found || r.dist < best.dist)) best = r;
        };
        const int west = local_half_width + 1 - s.ji;   // columns the window reaches west of column 1
        const int east = s.ji + local_half_width - ni_; // and east of column ni
        if (west > 0) take(std::max(ni_ - ewper_ - west + 1, i2 + 1), ni_ - ewper_);
        if (east > 0) take(ewper_ + 1, std::min(ewper_ + east, i1 - 1));
        return best;
    }

    // A candidate is accepted within `accept_factor` times the larger spacing at its point; fmax:
    // a spacing that is not a number (a neighbour without coordinates) leaves the other.
    [[nodiscard]] bool accepted(const WindowNearest& w) const {
        return w.dist <= accept_factor * std::fmax(spacings_.e1(w.i, w.j), spacings_.e2(w.i, w.j)) / 1000.0;
    }

    int ni_, nj_;
    int ewper_; // east-west periodicity of the source: negative, not periodic
    const LatitudeBins& bins_;
    Spacings spacings_;
    SourcePoints src_;
    detail::PointBoxes boxes_; // the one-degree box test of a point whose first band fails
};

// Bands of rows walked on their own by the threads, per thread.
constexpr int bands_per_thread = 8;

// The walk over the treated points of the target, in the order of the rows, with what every point
// gave: its result in JIp, JJp, its warning in `gave_up_` and the walk state it left in `left_i_`,
// `left_j_`.
//
// The walk is sequential: each point's search starts from the state the point before left. With
// several threads the rows are cut into bands, and each band is first walked from a guessed state,
// the one the whole walk starts from, at the same time as the others. Then, band after band, the walk is
// taken up from the state the band before truly left: point after point, until a point leaves the
// state it left in the guessed walk. From that point on the guessed walk is the true one (a point's
// search depends on the point and the state before it alone), so its results stand; when no point
// agrees, the whole band has been walked again. The results are those of the one walk in order,
// bit for bit, whatever the number of threads and bands.
class BandedWalk {
  public:
    BandedWalk(const PointSearch& search, View<const double, 2> Xtrg, View<const double, 2> Ytrg,
               View<const std::int8_t, 2> mask, detail::RowSequence rows, View<std::int32_t, 2> JIp,
               View<std::int32_t, 2> JJp)
        : search_(search), Xtrg_(Xtrg), Ytrg_(Ytrg), mask_(mask), rows_(rows), JIp_(JIp), JJp_(JJp),
          gave_up_(Xtrg.extent(0), Xtrg.extent(1)), left_i_(Xtrg.extent(0), Xtrg.extent(1)),
          left_j_(Xtrg.extent(0), Xtrg.extent(1)) {}

    // Walks every treated point.
    void run() {
        if (rows_.count <= 0) return;
        const int nit = Xtrg_.extent(0);
        const int team = threads::team_for(rows_.count, nit);
        const int nbands = team <= 1 ? 1 : std::min(rows_.count, bands_per_thread * team);
        std::vector<std::optional<WalkState>> last(static_cast<std::size_t>(nbands)); // none: no point
        Walker walker;
        const long long band_points = static_cast<long long>(rows_.count / nbands) * nit;
        threads::for_each(0, nbands - 1, band_points, walker, [&](Walker& w, int b) {
            WalkState s = search_.start();
            last[static_cast<std::size_t>(b)] = walk(w, band_first(b, nbands), band_first(b + 1, nbands) - 1, s);
        });
        WalkState before = last[0].value_or(search_.start()); // the true state before band b
        for (int b = 1; b < nbands; ++b) {
            interrupt::check();
            const std::optional<WalkState> guessed = last[static_cast<std::size_t>(b)];
            if (!guessed) continue; // a band without points leaves the state as it was
            if (before == search_.start())
                before = *guessed; // the guess was the true state
            else
                before = retake(walker, band_first(b, nbands), band_first(b + 1, nbands) - 1, before, *guessed);
        }
        interrupt::check();
    }

    // Prints, point after point in the order of the walk, the progress line and the warning of a
    // point given up: what the walk in order prints as it goes.
    void report() const {
        const int nit = Xtrg_.extent(0);
        if (rows_.count == 0) return;
        const int rows_to_treat = std::abs(rows_.row(rows_.count - 1) - rows_.start) + 1;
        for (int k = 0; k < rows_.count; ++k) {
            const int jj = rows_.row(k);
            for (int ji = 1; ji <= nit; ++ji) {
                if (mask_(ji, jj) != 1) continue;
                report_progress(nit, ji, jj, Ytrg_(ji, jj), rows_to_treat);
                if (gave_up_(ji, jj) == 0) continue;
                console::line(" *** WARNING: mod_manip/FIND_NEAREST_POINT: Giving up!!!");
                console::line("     => did not find nearest point for target coordinates:",
                              static_cast<float>(Xtrg_(ji, jj)), static_cast<float>(Ytrg_(ji, jj)));
            }
        }
    }

  private:
    // First row number (0 ... count) of band b of n: the rows shared out as evenly as they go.
    [[nodiscard]] int band_first(int b, int n) const {
        return static_cast<int>(static_cast<long long>(rows_.count) * b / n);
    }

    // One point's search from `s` [in,out]; its results and the state it left are stored.
    void search_point(Walker& w, int ji, int jj, WalkState& s) {
        const PointResult r = search_.nearest(w, s, Xtrg_(ji, jj), Ytrg_(ji, jj));
        JIp_(ji, jj) = r.found ? r.found->first : no_nearest_point;
        JJp_(ji, jj) = r.found ? r.found->second : no_nearest_point;
        gave_up_(ji, jj) = r.gave_up ? 1 : 0;
        left_i_(ji, jj) = s.ji;
        left_j_(ji, jj) = s.jj;
    }

    // The walk over rows k1 ... k2 from `s` [in,out]; the state the last point left, none without
    // a treated point.
    std::optional<WalkState> walk(Walker& w, int k1, int k2, WalkState& s) {
        std::optional<WalkState> left;
        for_each_point(k1, k2, [&](int ji, int jj) {
            search_point(w, ji, jj, s);
            left = s;
            return true;
        });
        return left;
    }

    // The walk over rows k1 ... k2 taken up from the true state `s`, until a point leaves the state
    // the guessed walk left there; the state after the band: `guessed_last`, the one the guessed
    // walk ended on, once a point agrees, else the state the last point left.
    WalkState retake(Walker& w, int k1, int k2, WalkState s, WalkState guessed_last) {
        bool agreed = false;
        for_each_point(k1, k2, [&](int ji, int jj) {
            const WalkState guessed{left_i_(ji, jj), left_j_(ji, jj)};
            search_point(w, ji, jj, s);
            agreed = s == guessed;
            return !agreed;
        });
        return agreed ? guessed_last : s;
    }

    // f(ji, jj) on the treated points of rows k1 ... k2 in order, while it returns true. A signal
    // recorded for the run cuts the walk short before its next row: the loop that shares out the
    // bands, or the band loop below, ends the run on the calling thread.
    template <class F> void for_each_point(int k1, int k2, F&& f) const {
        for (int k = k1; k <= k2; ++k) {
            if (interrupt::received() != 0) return;
            const int jj = rows_.row(k);
            for (int ji = 1; ji <= Xtrg_.extent(0); ++ji)
                if (mask_(ji, jj) == 1 && !f(ji, jj)) return;
        }
    }

    const PointSearch& search_;
    View<const double, 2> Xtrg_, Ytrg_;
    View<const std::int8_t, 2> mask_;
    detail::RowSequence rows_;
    View<std::int32_t, 2> JIp_, JJp_;
    Array2i8 gave_up_;        // (ni_trg, nj_trg) 1 where the point was given up with a warning
    Array2i left_i_, left_j_; // (ni_trg, nj_trg) the walk state each treated point left
};

// Every target point without a result gets `mask_no_nearest_point` in the mask.
void mark_points_without_result(View<const std::int32_t, 2> JIp, View<const std::int32_t, 2> JJp,
                                View<std::int8_t, 2> mask_domain_trg) {
    for (int j = 1; j <= mask_domain_trg.extent(1); ++j) {
        for (int i = 1; i <= mask_domain_trg.extent(0); ++i) {
            if (JIp(i, j) == no_nearest_point) mask_domain_trg(i, j) = mask_no_nearest_column;
            if (JJp(i, j) == no_nearest_point) mask_domain_trg(i, j) = mask_no_nearest_point;
        }
    }
}

} // namespace

namespace detail {

PointBoxes::PointBoxes(View<const double, 2> X, View<const double, 2> Y) : X_(X), Y_(Y) {
    ZIRMO_ASSERT(Y.extents() == X.extents(), "PointBoxes: coordinate arrays of different shapes");
    const int ni = X.extent(0), nj = X.extent(1);
    const int nbi = (ni + block_ni - 1) / block_ni;
    const int nbj = (nj + block_nj - 1) / block_nj;
    for (Array2d* a : {&xmin_, &xmax_, &ymin_, &ymax_}) a->create(nbi, nbj);
    constexpr double inf = std::numeric_limits<double>::infinity();
    threads::for_each(1, nbj, static_cast<long long>(ni) * block_nj, [&](int bj) {
        for (int bi = 1; bi <= nbi; ++bi) {
            double x_lo = inf, x_hi = -inf, y_lo = inf, y_hi = -inf;
            for (int j = (bj - 1) * block_nj + 1; j <= std::min(bj * block_nj, nj); ++j) {
                for (int i = (bi - 1) * block_ni + 1; i <= std::min(bi * block_ni, ni); ++i) {
                    const double x = X(i, j), y = Y(i, j);
                    if (std::isnan(x) || std::isnan(y)) continue; // never inside a box
                    x_lo = std::min(x_lo, x);
                    x_hi = std::max(x_hi, x);
                    y_lo = std::min(y_lo, y);
                    y_hi = std::max(y_hi, y);
                }
            }
            xmin_(bi, bj) = x_lo;
            xmax_(bi, bj) = x_hi;
            ymin_(bi, bj) = y_lo;
            ymax_(bi, bj) = y_hi;
        }
    });
}

bool PointBoxes::holds_points(double lon, double lat) const {
    const double x1 = std::max(lon - 0.5, 0.0), x2 = std::min(lon + 0.5, 360.0);
    const double y1 = std::max(lat - 0.5, -90.0), y2 = std::min(lat + 0.5, 90.0);
    const int ni = X_.extent(0), nj = X_.extent(1);
    for (int bj = 1; bj <= xmin_.extent(1); ++bj) {
        for (int bi = 1; bi <= xmin_.extent(0); ++bi) {
            // A block none of whose points can lie inside (a NaN bound lets none in).
            if (!(xmax_(bi, bj) > x1 && xmin_(bi, bj) < x2 && ymax_(bi, bj) > y1 && ymin_(bi, bj) < y2)) continue;
            for (int j = (bj - 1) * block_nj + 1; j <= std::min(bj * block_nj, nj); ++j) {
                for (int i = (bi - 1) * block_ni + 1; i <= std::min(bi * block_ni, ni); ++i) {
                    const double x = X_(i, j), y = Y_(i, j);
                    if (x1 < x && x < x2 && y1 < y && y < y2) return true;
                }
            }
        }
    }
    return false;
}

} // namespace detail

void find_nearest_twisted(View<const double, 2> Xtrg, View<const double, 2> Ytrg, View<const double, 2> Xsrc,
                          View<const double, 2> Ysrc, int ewper, View<std::int32_t, 2> JIp, View<std::int32_t, 2> JJp,
                          View<std::int8_t, 2> mask_domain_trg, int j_start_trg, int j_stop_trg, int j_step_trg) {
    ZIRMO_ASSERT(j_step_trg == 1 || j_step_trg == -1, "find_nearest_twisted: row step is not +1 or -1");
    const LatitudeRanges ranges = overlapping_latitudes(Ysrc, Ytrg);
    JIp.fill(no_nearest_point);
    JJp.fill(no_nearest_point);
    const LatitudeBins bins = latitude_bins(Ysrc, ranges);

    const PointSearch search(Xsrc, Ysrc, ewper, bins);
    BandedWalk walk(search, Xtrg, Ytrg, mask_domain_trg, detail::row_sequence(j_start_trg, j_stop_trg, j_step_trg), JIp,
                    JJp);
    walk.run();
    walk.report();
    mark_points_without_result(JIp, JJp, mask_domain_trg);
}

} // namespace zirmo::mod_manip
