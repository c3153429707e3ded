// mod_drown: land extrapolation and masked smoothing.
#include "boundaries/mod_drown.hpp"

#include "boundaries/mod_nemotools.hpp"
#include "support/console.hpp"
#include "support/create.hpp"
#include "support/fatal.hpp"
#include "support/threads.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace zirmo::mod_drown {

namespace {

using Mask = View<const std::int16_t, 2>;
// Points kept apart from a land fill (1), neither filled nor read; an empty view keeps none.
using Apart = View<const std::int8_t, 2>;

bool is_apart(Apart apart, int i, int j) { return !apart.empty() && apart(i, j) != 0; }

// The one line "ERROR, mod_drown => <label> : <what>" of a refusal.
template <class... Items> std::vector<std::string> refusal(const char* label, const Items&... what) {
    return {console::list_text("ERROR, mod_drown => ", label, " : ", what...)};
}

// The periodic neighbour columns ni - ewper and ewper + 1 must be columns of the field.
std::vector<std::string> periodicity_refusal(const char* label, int ewper, int ni) {
    if (ewper >= 0 && (ni < 2 || ewper > ni - 1))
        return refusal(label, "east-west periodicity does not fit the field, ewper =", ewper, " with ni =", ni,
                       " (a periodic field needs ni >= 2 and ewper <= ni-1)!!!");
    return {};
}

void stop_on(const std::vector<std::string>& refused) {
    if (!refused.empty()) fail(refused);
}

// West and east neighbour columns of every column (index 1 ... ni; 0 where there is none).
struct Columns {
    std::vector<int> west;
    std::vector<int> east;
};

Columns neighbour_columns(int ni, int ewper) {
    Columns c{std::vector<int>(ni + 1, 0), std::vector<int>(ni + 1, 0)};
    for (int i = 1; i <= ni; ++i) {
        const mod_nemotools::EwNeighbours n = mod_nemotools::ew_neighbours(ni, ewper, i);
        c.west[i] = n.west;
        c.east[i] = n.east;
    }
    return c;
}

// ---- Smoothing

// Where the smoothed value stays after a pass; elsewhere the value from before the first pass is
// selected back.
enum class Keep {
    everywhere, // no mask
    where_set,  // where the mask is not 0 (the mask of `smooth`)
    where_zero, // where the mask is 0: the former land of `drown`
};

// The five-point average of a point from its own value and those of its neighbours east, north,
// south and west, all as they stood at the start of the pass; the neighbours are added in this order
// at every point, edge columns included.
float five_point(float c, float e, float n, float s, float w) {
    return smooth_weight_centre * c + smooth_weight_neighbour * (e + n + s + w);
}

float smoothed(View<const float, 2> C, const Columns& cols, int i, int j) {
    return five_point(C(i, j), C(cols.east[i], j), C(i, j + 1), C(i, j - 1), C(cols.west[i], j));
}

// The five-point average of (i, j) in C beside the points kept apart, whose values never enter it:
// each one is read as the point's own value, a border across which nothing flows.
float smoothed_beside(View<const float, 2> C, Apart apart, const Columns& cols, int i, int j) {
    const float c = C(i, j);
    const auto at = [&](int ii, int jj) { return is_apart(apart, ii, jj) ? c : C(ii, jj); };
    return five_point(c, at(cols.east[i], j), at(i, j + 1), at(i, j - 1), at(cols.west[i], j));
}

// The passes as stated: each copies the whole field, smooths every point of rows 2 ... nj - 1 (the
// edge columns only when periodic) and then selects back the values to restore. The points kept
// apart are never written and never read.
void run_smoothing(int ewper, View<float, 2> f, int passes, Mask mask, Keep keep, Apart apart = {}) {
    const int ni = f.extent(0);
    const int nj = f.extent(1);
    if (passes <= 0 || nj < 3) return; // rows 2 ... nj - 1 hold every point a pass may change
    const Columns cols = neighbour_columns(ni, ewper);
    Array2f C = make_checked<Array2f>("drown_field", ni, nj); // the field at the start of the pass
    Array2f orig;                                             // the field at entry, when values are restored
    if (keep != Keep::everywhere) {
        create_checked(orig, "drown_entry", ni, nj);
        copy_view(View<const float, 2>(f), orig.view());
    }
    const auto smooth_at = [&](int i, int j) {
        f(i, j) = apart.empty() ? smoothed(C, cols, i, j) : smoothed_beside(C, apart, cols, i, j);
    };
    for (int pass = 1; pass <= passes; ++pass) {
        copy_view(View<const float, 2>(f), C.view());
        for (int j = 2; j <= nj - 1; ++j)
            for (int i = 2; i <= ni - 1; ++i) smooth_at(i, j);
        if (ewper >= 0) {
            for (const int i : {1, ni})
                for (int j = 2; j <= nj - 1; ++j) smooth_at(i, j);
        }
        if (keep == Keep::everywhere) continue;
        for (int j = 2; j <= nj - 1; ++j) {
            for (int i = 1; i <= ni; ++i) {
                const bool set = mask(i, j) != 0;
                if (set != (keep == Keep::where_set) || is_apart(apart, i, j)) f(i, j) = orig(i, j);
            }
        }
    }
}

// ---- Bands of rows

// The rows of a field cut into bands of neighbouring rows, the unit of work of the threads: band b
// (0 ... count - 1) holds rows first(b) ... last(b) of the rows cut. The cut depends on the number of
// rows alone, and every loop over the bands gives the values of one loop over the whole field, so
// the results never depend on the number of threads.
struct Bands {
    int rows = 0;
    int height = 1;
    int count = 0;
    [[nodiscard]] int first(int b) const { return 1 + b * height; }
    [[nodiscard]] int last(int b) const { return std::min(rows, (b + 1) * height); }
};

// Enough bands for 8 to 16 threads to share them evenly, few enough that the rows a band copies of its
// neighbours' stay a small part of its work.
constexpr int bands_at_most = 64;

Bands bands_of(int rows) {
    const int height = std::max(1, (rows + bands_at_most - 1) / bands_at_most);
    return {rows, height, rows > 0 ? (rows + height - 1) / height : 0};
}

// body(work, b), or body(b), for every band b, each of about `band_points` points, shared among the
// threads given.
template <class... Args> void over_bands(const Bands& bands, long long band_points, Args&&... args) {
    threads::for_each(0, bands.count - 1, band_points, std::forward<Args>(args)...);
}

// ---- Smoothing by bands

// The points a pass writes, by `Keep`: the others are never written, so they hold their values from
// before the first pass at the start and the end of every pass, as the straightforward form restores
// them. A point kept apart is never written.
template <Keep keep, bool beside_apart = false> bool written(Mask mask, Apart apart, int i, int j) {
    if constexpr (beside_apart) {
        if (apart(i, j) != 0) return false;
    }
    if constexpr (keep == Keep::everywhere) {
        return true;
    } else if constexpr (keep == Keep::where_set) {
        return mask(i, j) != 0;
    } else {
        return mask(i, j) == 0;
    }
}

// What one thread reuses from band to band: copies of the old rows j - 1 and j.
struct SmoothRows {
    std::vector<float> below;
    std::vector<float> row;
};

// The passes of `run_smoothing`, the same values, each pass one sweep up the rows 2 ... nj - 1 cut in
// bands that the threads share. A band sweeps up its rows with copies of the old rows j - 1 and j, row
// j + 1 being still as it was; at its first and last rows it reads the old last row of the band below
// and the old first row of the band above from copies taken at the end of the pass before (two sets,
// one read while the other is written), rows 1 and nj from the field, which no pass changes. A point
// that is not written keeps its value: selected back from the copy of its row, bit for bit.
// `beside_apart`: the points of `apart` are neither written nor read, as `smoothed_beside` reads them.
template <Keep keep, bool beside_apart = false>
void smooth_bands(int ewper, View<float, 2> f, int passes, Mask mask, const Columns& cols, Apart apart = {}) {
    const int ni = f.extent(0);
    const int nj = f.extent(1);
    if (passes <= 0 || nj < 3) return; // rows 2 ... nj - 1 hold every point a pass may change
    const bool periodic = ewper >= 0;
    const Bands bands = bands_of(nj - 2); // band row r is row r + 1 of the field
    const auto first_row = [&](int b) { return bands.first(b) + 1; };
    const auto last_row = [&](int b) { return bands.last(b) + 1; };
    // edges[s][2 b ni ...]: the first row of band b, then its last row (0-based columns).
    std::array<std::vector<float>, 2> edges;
    for (std::vector<float>& e : edges) e.resize(static_cast<std::size_t>(2 * bands.count) * ni);
    const auto edge = [&](std::vector<float>& e, int b, int which) {
        return e.data() + static_cast<std::ptrdiff_t>(2 * b + which) * ni;
    };
    const auto keep_edges = [&](std::vector<float>& e, int b) {
        float* lo = edge(e, b, 0);
        float* hi = edge(e, b, 1);
        for (int i = 1; i <= ni; ++i) {
            lo[i - 1] = f(i, first_row(b));
            hi[i - 1] = f(i, last_row(b));
        }
    };
    for (int b = 0; b < bands.count; ++b) keep_edges(edges[0], b);

    const long long band_points = static_cast<long long>(bands.height) * ni;
    SmoothRows work;
    for (int pass = 1; pass <= passes; ++pass) {
        std::vector<float>& old_edges = edges[(pass - 1) % 2];
        std::vector<float>& new_edges = edges[pass % 2];
        over_bands(bands, band_points, work, [&](SmoothRows& w, int b) {
            w.below.resize(ni + 1);
            w.row.resize(ni + 1);
            const int j1 = first_row(b);
            const int j2 = last_row(b);
            const float* old_below = b > 0 ? edge(old_edges, b - 1, 1) : nullptr;
            const float* old_above = b + 1 < bands.count ? edge(old_edges, b + 1, 0) : nullptr;
            for (int i = 1; i <= ni; ++i) w.below[i] = old_below != nullptr ? old_below[i - 1] : f(i, 1);
            for (int j = j1; j <= j2; ++j) {
                for (int i = 1; i <= ni; ++i) w.row[i] = f(i, j);
                const float* below = w.below.data();
                const float* row = w.row.data();
                const bool above_copied = j == j2 && old_above != nullptr;
                const auto above = [&](int i) { return above_copied ? old_above[i - 1] : f(i, j + 1); };
                // The average of (i, j) from its east, north, south and west neighbours' values.
                const auto average = [&](int i, float east, float north, float south, float west) {
                    if constexpr (beside_apart) {
                        const float c = row[i];
                        const auto at = [&](int ii, int jj, float v) { return apart(ii, jj) != 0 ? c : v; };
                        return five_point(c, at(cols.east[i], j, east), at(i, j + 1, north), at(i, j - 1, south),
                                          at(cols.west[i], j, west));
                    } else {
                        return five_point(row[i], east, north, south, west);
                    }
                };
                for (int i = 2; i <= ni - 1; ++i) {
                    const float s = average(i, row[i + 1], above(i), below[i], row[i - 1]);
                    f(i, j) = written<keep, beside_apart>(mask, apart, i, j) ? s : row[i];
                }
                if (periodic) {
                    for (const int i : {1, ni}) {
                        const float s = average(i, row[cols.east[i]], above(i), below[i], row[cols.west[i]]);
                        f(i, j) = written<keep, beside_apart>(mask, apart, i, j) ? s : row[i];
                    }
                }
                w.below.swap(w.row);
            }
            keep_edges(new_edges, b);
        });
    }
}

// `smooth_bands` on a field of its own, its neighbour columns made only when a pass runs.
template <Keep keep> void smooth_field(int ewper, View<float, 2> f, int passes, Mask mask) {
    if (passes <= 0 || f.extent(1) < 3) return;
    smooth_bands<keep>(ewper, f, passes, mask, neighbour_columns(f.extent(0), ewper));
}

// ---- Land fill

// A land point of the field and its neighbourhood: the valid values of its direct and diagonal
// neighbours, all as they stood at the start of the pass. The sums run in one fixed order (west,
// east, south, north; south-west, south-east, north-west, north-east), so every form of the passes
// gives the same bits.
// `is_valid(ii, jj)` tells whether a point holds a valid value.
template <class IsValid> float fill_value(View<const float, 2> F, IsValid is_valid, const Columns& cols, int i, int j) {
    const int nj = F.extent(1);
    const int w = cols.west[i];
    const int e = cols.east[i];
    float D = 0.0f;
    float G = 0.0f;
    int nD = 0;
    int nG = 0;
    auto add = [&](int ii, int jj, float& sum, int& count) {
        if (is_valid(ii, jj)) {
            sum += F(ii, jj);
            ++count;
        }
    };
    if (w != 0) add(w, j, D, nD);
    if (e != 0) add(e, j, D, nD);
    if (j > 1) add(i, j - 1, D, nD);
    if (j < nj) add(i, j + 1, D, nD);
    if (j > 1) {
        if (w != 0) add(w, j - 1, G, nG);
        if (e != 0) add(e, j - 1, G, nG);
    }
    if (j < nj) {
        if (w != 0) add(w, j + 1, G, nG);
        if (e != 0) add(e, j + 1, G, nG);
    }
    // At least one valid direct neighbour, so the denominator is at least 1.
    const float wd = drown_weight_diagonal;
    return (wd * G + D) / (static_cast<float>(nD) + wd * static_cast<float>(nG));
}

// The number of valid direct neighbours of (i, j).
int valid_direct(const Array2i16& valid, const Columns& cols, int i, int j) {
    const int nj = valid.extent(1);
    int n = 0;
    if (cols.west[i] != 0) n += valid(cols.west[i], j);
    if (cols.east[i] != 0) n += valid(cols.east[i], j);
    if (j > 1) n += valid(i, j - 1);
    if (j < nj) n += valid(i, j + 1);
    return n;
}

// The passes as stated: every pass copies the field, tests every point and fills the coast. The
// points kept apart stay invalid and are never filled.
void passes_reference(View<float, 2> f, Array2i16& valid, const Columns& cols, int max_passes, Apart apart) {
    const int ni = f.extent(0);
    const int nj = f.extent(1);
    Array2f prev = make_checked<Array2f>("drown_field", ni, nj);      // the field at the start of the pass
    Array2i16 coast = make_checked<Array2i16>("drown_coast", ni, nj); // 1 on the points filled in this pass
    const auto is_valid = [&valid](int i, int j) { return valid(i, j) != 0; };
    for (int pass = 1; pass <= max_passes; ++pass) {
        bool any_land = false;
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) any_land = any_land || (valid(i, j) == 0 && !is_apart(apart, i, j));
        if (!any_land) break;
        copy_view(View<const float, 2>(f), prev.view());
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i)
                coast(i, j) = !is_apart(apart, i, j) && (1 - valid(i, j)) * valid_direct(valid, cols, i, j) > 0 ? 1 : 0;
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i)
                if (coast(i, j) == 1) f(i, j) = fill_value(prev, is_valid, cols, i, j);
        for (std::ptrdiff_t k = 0; k < valid.size(); ++k) valid.data()[k] += coast.data()[k];
    }
}

// For every column, the columns whose west or east neighbour it is (0 where there are fewer than 4).
std::vector<std::array<int, 4>> seen_by(const Columns& cols, int ni) {
    std::vector<std::array<int, 4>> by(ni + 1, {0, 0, 0, 0});
    for (int i = 1; i <= ni; ++i) {
        int n = 0;
        for (const int x : {i - 1, i + 1, 1, ni}) {
            if (x < 1 || x > ni || (cols.west[x] != i && cols.east[x] != i)) continue;
            bool listed = false;
            for (int k = 0; k < n; ++k) listed = listed || by[i][k] == x;
            if (!listed) by[i][n++] = x;
        }
    }
    return by;
}

// What the frontier form knows of a point: the states of `Points`.
enum : std::int8_t {
    open_land = 0,   // land not reached yet
    valid_value = 1, // sea, or land filled in an earlier pass
    in_front = 2,    // land that the coming pass fills
    kept_apart = 3,  // neither filled nor read
};
using States = Array2i8;

struct Point {
    int i, j;
};

// The frontier of one band of rows: the points of the band the coming pass fills, their values, and
// the frontier of the pass after it being made.
struct BandFront {
    std::vector<Point> front;
    std::vector<float> values;
    std::vector<Point> next;
};

// Makes the states of the points, land 0 (by selection, with the sign that a product by the mask would
// give a finite value; a land value that is not a number is never read again), and the first
// frontier of every band: the land points with a sea point as direct neighbour. A point kept apart
// keeps its value and is neither sea nor land. Reads the field and the mask of a band's rows and the
// mask of the rows next to them; returns the number of land points.
std::ptrdiff_t start_fronts(View<float, 2> f, Mask mask, Apart apart, const Columns& cols, const Bands& bands,
                            States& state, std::vector<BandFront>& fronts) {
    const int ni = f.extent(0);
    const int nj = f.extent(1);
    std::vector<std::ptrdiff_t> land(bands.count, 0);
    const auto sea = [&](int i, int j) { return mask(i, j) != 0 && !is_apart(apart, i, j); };
    over_bands(bands, static_cast<long long>(bands.height) * ni, [&](int b) {
        BandFront& band = fronts[b];
        for (int j = bands.first(b); j <= bands.last(b); ++j) {
            for (int i = 1; i <= ni; ++i) {
                if (is_apart(apart, i, j)) {
                    state(i, j) = kept_apart;
                    continue;
                }
                if (mask(i, j) != 0) {
                    state(i, j) = valid_value;
                    continue;
                }
                f(i, j) = std::signbit(f(i, j)) ? -0.0f : 0.0f;
                ++land[b];
                const bool coast = (cols.west[i] != 0 && sea(cols.west[i], j)) ||
                                   (cols.east[i] != 0 && sea(cols.east[i], j)) || (j > 1 && sea(i, j - 1)) ||
                                   (j < nj && sea(i, j + 1));
                state(i, j) = coast ? in_front : open_land;
                if (coast) band.front.push_back({i, j});
            }
        }
    });
    std::ptrdiff_t all = 0;
    for (const std::ptrdiff_t n : land) all += n;
    return all;
}

// The passes over the frontier only. The points a pass fills are the land points with a valid
// direct neighbour; that neighbour is either sea or was filled in the pass before (otherwise the
// point would have been filled then). So after the first pass the points to fill are the land
// points that have one of the points just filled as a direct neighbour. With `ewper` > 0 the
// periodic neighbours are not mutual (the west neighbour of column 1 is ni - ewper, whose east
// neighbour is ni - ewper + 1), hence the columns that see a column, not the columns it sees.
//
// Every band keeps its own frontier, and a pass is two loops over the bands that the threads share:
// the values of every frontier point, read from the field and states as they stand at the start of
// the pass; then each band writes its values and makes its next frontier from its own points and from
// the points of the bands below and above that lie next to its rows. A point's state is written only
// by its band, so the frontiers, and the values, are those of one loop over the whole field.
//
// A point kept apart has a state of its own: never valid, so never read, and never enqueued.
void passes_frontier(View<float, 2> f, Mask mask, Apart apart, const Columns& cols, int max_passes) {
    const int ni = f.extent(0);
    const int nj = f.extent(1);
    const Bands bands = bands_of(nj);
    States state = make_checked<States>("drown_state", ni, nj);
    std::vector<BandFront> fronts(bands.count);
    std::ptrdiff_t land = start_fronts(f, mask, apart, cols, bands, state, fronts);
    const std::vector<std::array<int, 4>> by = seen_by(cols, ni);
    const auto is_valid = [&state](int i, int j) { return state(i, j) == valid_value; };
    std::ptrdiff_t in_fronts = 0;
    for (const BandFront& band : fronts) in_fronts += static_cast<std::ptrdiff_t>(band.front.size());

    for (int pass = 1; pass <= max_passes && land > 0 && in_fronts > 0; ++pass) {
        // A frontier point reads itself and its 8 neighbours.
        const long long band_points = 9 * static_cast<long long>(in_fronts) / bands.count + 1;
        over_bands(bands, band_points, [&](int b) {
            BandFront& band = fronts[b];
            band.values.resize(band.front.size());
            for (std::size_t k = 0; k < band.front.size(); ++k)
                band.values[k] = fill_value(f, is_valid, cols, band.front[k].i, band.front[k].j);
        });
        over_bands(bands, band_points, [&](int b) {
            BandFront& band = fronts[b];
            for (std::size_t k = 0; k < band.front.size(); ++k) {
                f(band.front[k].i, band.front[k].j) = band.values[k];
                state(band.front[k].i, band.front[k].j) = valid_value;
            }
            const int j1 = bands.first(b);
            const int j2 = bands.last(b);
            band.next.clear();
            const auto enqueue = [&](int i, int j) {
                if (state(i, j) == open_land) {
                    state(i, j) = in_front;
                    band.next.push_back({i, j});
                }
            };
            for (const Point& p : band.front) {
                if (p.j > j1) enqueue(p.i, p.j - 1);
                if (p.j < j2) enqueue(p.i, p.j + 1);
                for (const int x : by[p.i]) {
                    if (x == 0) break;
                    enqueue(x, p.j);
                }
            }
            if (b > 0) {
                for (const Point& p : fronts[b - 1].front)
                    if (p.j == j1 - 1) enqueue(p.i, j1);
            }
            if (b + 1 < bands.count) {
                for (const Point& p : fronts[b + 1].front)
                    if (p.j == j2 + 1) enqueue(p.i, j2);
            }
        });
        land -= in_fronts;
        in_fronts = 0;
        for (BandFront& band : fronts) {
            band.front.swap(band.next);
            in_fronts += static_cast<std::ptrdiff_t>(band.front.size());
        }
    }
}

enum class Form { frontier, reference };

void drown_with(Form form, int ewper, View<float, 2> field2d, Mask mask, int max_passes, int smooth_passes,
                Apart apart = {}) {
    stop_on(drown_refusal(ewper, field2d, mask));
    const int ni = field2d.extent(0);
    const int nj = field2d.extent(1);

    const Columns cols = neighbour_columns(ni, ewper);
    if (form == Form::frontier) {
        passes_frontier(field2d, mask, apart, cols, max_passes);
        if (apart.empty()) {
            smooth_bands<Keep::where_zero>(ewper, field2d, smooth_passes, mask, cols);
        } else {
            smooth_bands<Keep::where_zero, true>(ewper, field2d, smooth_passes, mask, cols, apart);
        }
        return;
    }
    // Land becomes 0 by selection, with the sign that a product by the mask would give a finite
    // value; a land value that is not a number is never read again. A point kept apart keeps its
    // value and stays invalid.
    // 1 where the field holds a valid value: sea, or filled in a pass
    Array2i16 valid = make_checked<Array2i16>("drown_valid", ni, nj);
    for (int j = 1; j <= nj; ++j) {
        for (int i = 1; i <= ni; ++i) {
            if (is_apart(apart, i, j)) continue;
            if (mask(i, j) != 0) {
                valid(i, j) = 1;
            } else {
                field2d(i, j) = std::signbit(field2d(i, j)) ? -0.0f : 0.0f;
            }
        }
    }
    passes_reference(field2d, valid, cols, max_passes, apart);
    run_smoothing(ewper, field2d, smooth_passes, mask, Keep::where_zero, apart);
}

} // namespace

std::vector<std::string> drown_refusal(int ewper, View<const float, 2> field2d, View<const std::int16_t, 2> mask) {
    if (field2d.extent(0) != mask.extent(0) || field2d.extent(1) != mask.extent(1))
        return refusal("DROWN", "size of data and mask do not match!!!");
    const int ni = field2d.extent(0);
    const int nj = field2d.extent(1);
    if (ni < 2 || nj < 2)
        return refusal("DROWN", "field too small, ni =", ni, " and nj =", nj, " (needs ni >= 2 and nj >= 2)!!!");
    return periodicity_refusal("DROWN", ewper, ni);
}

std::vector<std::string> smooth_refusal(int ewper, View<const float, 2> field2d, int smooth_passes) {
    // The fields no pass changes are left alone whatever their periodicity.
    if (smooth_passes <= 0 || field2d.extent(1) < 3) return {};
    return periodicity_refusal("SMOOTH", ewper, field2d.extent(0));
}

void smooth(int ewper, View<float, 2> field2d, int smooth_passes) {
    stop_on(smooth_refusal(ewper, field2d, smooth_passes));
    smooth_field<Keep::everywhere>(ewper, field2d, smooth_passes, Mask());
}

void smooth(int ewper, View<float, 2> field2d, int smooth_passes, View<const std::int16_t, 2> smooth_mask) {
    ZIRMO_ASSERT(smooth_mask.extents() == field2d.extents(), "smoothing mask and field of different shapes");
    stop_on(smooth_refusal(ewper, field2d, smooth_passes));
    smooth_field<Keep::where_set>(ewper, field2d, smooth_passes, smooth_mask);
}

void smooth_reference(int ewper, View<float, 2> field2d, int smooth_passes) {
    stop_on(smooth_refusal(ewper, field2d, smooth_passes));
    run_smoothing(ewper, field2d, smooth_passes, Mask(), Keep::everywhere);
}

void smooth_reference(int ewper, View<float, 2> field2d, int smooth_passes, View<const std::int16_t, 2> smooth_mask) {
    ZIRMO_ASSERT(smooth_mask.extents() == field2d.extents(), "smoothing mask and field of different shapes");
    stop_on(smooth_refusal(ewper, field2d, smooth_passes));
    run_smoothing(ewper, field2d, smooth_passes, smooth_mask, Keep::where_set);
}

void drown(int ewper, View<float, 2> field2d, View<const std::int16_t, 2> mask, int max_passes, int smooth_passes) {
    drown_with(Form::frontier, ewper, field2d, mask, max_passes, smooth_passes);
}

void drown_reference(int ewper, View<float, 2> field2d, View<const std::int16_t, 2> mask, int max_passes,
                     int smooth_passes) {
    drown_with(Form::reference, ewper, field2d, mask, max_passes, smooth_passes);
}

void drown_apart(int ewper, View<float, 2> field2d, View<const std::int16_t, 2> mask, View<const std::int8_t, 2> apart,
                 int max_passes, int smooth_passes) {
    ZIRMO_ASSERT(apart.extents() == field2d.extents(), "points kept apart and field of different shapes");
    drown_with(Form::frontier, ewper, field2d, mask, max_passes, smooth_passes, apart);
}

void drown_apart_reference(int ewper, View<float, 2> field2d, View<const std::int16_t, 2> mask,
                           View<const std::int8_t, 2> apart, int max_passes, int smooth_passes) {
    ZIRMO_ASSERT(apart.extents() == field2d.extents(), "points kept apart and field of different shapes");
    drown_with(Form::reference, ewper, field2d, mask, max_passes, smooth_passes, apart);
}

} // namespace zirmo::mod_drown
