// mod_drown: land extrapolation and masked smoothing.
#include "boundaries/mod_drown.hpp"

#include "boundaries/mod_nemotools.hpp"
#include "support/console.hpp"
#include "support/fatal.hpp"

#include <array>
#include <cmath>
#include <vector>

namespace zirmo::mod_drown {

namespace {

using Mask = View<const std::int16_t, 2>;

// Stops the run with one line "ERROR, mod_drown => <label> : <what>".
template <class... Items> [[noreturn]] void refuse(const char* label, const Items&... what) {
    fail({console::list_text("ERROR, mod_drown => ", label, " : ", what...)});
}

// The periodic neighbour columns ni - ewper and ewper + 1 must be columns of the field.
void check_periodicity(const char* label, int ewper, int ni) {
    if (ewper >= 0 && (ni < 2 || ewper > ni - 1))
        refuse(label, "east-west periodicity does not fit the field, ewper =", ewper, " with ni =", ni,
               " (a periodic field needs ni >= 2 and ewper <= ni-1)!!!");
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

// The passes as stated: each copies the whole field, smooths every point of rows 2 ... nj - 1 (the
// edge columns only when periodic) and then selects back the values to restore.
void run_smoothing(int ewper, View<float, 2> f, int passes, Mask mask, Keep keep) {
    const int ni = f.extent(0);
    const int nj = f.extent(1);
    if (passes <= 0 || nj < 3) return; // rows 2 ... nj - 1 hold every point a pass may change
    const Columns cols = neighbour_columns(ni, ewper);
    Array2f C(ni, nj); // the field at the start of the pass
    Array2f orig;      // the field at entry, when values are restored
    if (keep != Keep::everywhere) {
        orig.create(ni, nj);
        copy_view(View<const float, 2>(f), orig.view());
    }
    for (int pass = 1; pass <= passes; ++pass) {
        copy_view(View<const float, 2>(f), C.view());
        for (int j = 2; j <= nj - 1; ++j)
            for (int i = 2; i <= ni - 1; ++i) f(i, j) = smoothed(C, cols, i, j);
        if (ewper >= 0) {
            for (const int i : {1, ni})
                for (int j = 2; j <= nj - 1; ++j) f(i, j) = smoothed(C, cols, i, j);
        }
        if (keep == Keep::everywhere) continue;
        for (int j = 2; j <= nj - 1; ++j) {
            for (int i = 1; i <= ni; ++i) {
                const bool set = mask(i, j) != 0;
                if (set != (keep == Keep::where_set)) f(i, j) = orig(i, j);
            }
        }
    }
}

// The smoothing that ends `drown`, over the former land only. The points it restores hold their
// values from before the first pass at the end of every pass, and so at its start too: they never
// change. So a pass runs up the rows with copies of the old rows j - 1 and j, row j + 1 being still
// as it was, and writes only the former land points of row j that a pass smooths: the same values as
// `run_smoothing` with `Keep::where_zero`, with one read and one write of the field per pass.
void smooth_former_land(int ewper, View<float, 2> f, int passes, Mask mask, const Columns& cols) {
    const int ni = f.extent(0);
    const int nj = f.extent(1);
    if (passes <= 0 || nj < 3) return;
    const int i1 = ewper >= 0 ? 1 : 2;
    const int i2 = ewper >= 0 ? ni : ni - 1;
    std::vector<float> below(ni + 1); // old row j - 1, 1-based
    std::vector<float> row(ni + 1);   // old row j
    for (int pass = 1; pass <= passes; ++pass) {
        for (int i = 1; i <= ni; ++i) below[i] = f(i, 1);
        for (int j = 2; j <= nj - 1; ++j) {
            for (int i = 1; i <= ni; ++i) row[i] = f(i, j);
            for (int i = i1; i <= i2; ++i)
                if (mask(i, j) == 0)
                    f(i, j) = five_point(row[i], row[cols.east[i]], f(i, j + 1), below[i], row[cols.west[i]]);
            below.swap(row);
        }
    }
}

void check_smooth(int ewper, View<const float, 2> f, int passes) {
    // The fields no pass changes are left alone whatever their periodicity.
    if (passes > 0 && f.extent(1) >= 3) check_periodicity("SMOOTH", ewper, f.extent(0));
}

// ---- Land fill

// A land point of the field and its neighbourhood: the valid values of its direct and diagonal
// neighbours, all as they stood at the start of the pass. The sums run in one fixed order (west,
// east, south, north; south-west, south-east, north-west, north-east), so every form of the passes
// gives the same bits.
float fill_value(View<const float, 2> F, const Array2i16& valid, const Columns& cols, int i, int j) {
    const int nj = F.extent(1);
    const int w = cols.west[i];
    const int e = cols.east[i];
    float D = 0.0f;
    float G = 0.0f;
    int nD = 0;
    int nG = 0;
    auto add = [&](int ii, int jj, float& sum, int& count) {
        if (valid(ii, jj) != 0) {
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

// The passes as stated: every pass copies the field, tests every point and fills the coast.
void passes_reference(View<float, 2> f, Array2i16& valid, const Columns& cols, int max_passes) {
    const int ni = f.extent(0);
    const int nj = f.extent(1);
    Array2f prev(ni, nj);    // the field at the start of the pass
    Array2i16 coast(ni, nj); // 1 on the points filled in this pass
    for (int pass = 1; pass <= max_passes; ++pass) {
        bool any_land = false;
        for (std::int16_t v : valid.values()) any_land = any_land || v == 0;
        if (!any_land) break;
        copy_view(View<const float, 2>(f), prev.view());
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) coast(i, j) = (1 - valid(i, j)) * valid_direct(valid, cols, i, j) > 0 ? 1 : 0;
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i)
                if (coast(i, j) == 1) f(i, j) = fill_value(prev, valid, cols, i, j);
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

// The passes over the frontier only. The points a pass fills are the land points with a valid
// direct neighbour; that neighbour is either sea or was filled in the pass before (otherwise the
// point would have been filled then). So after the first pass the points to fill are the land
// points that have one of the points just filled as a direct neighbour. With `ewper` > 0 the
// periodic neighbours are not mutual (the west neighbour of column 1 is ni - ewper, whose east
// neighbour is ni - ewper + 1), hence the columns that see a column, not the columns it sees.
void passes_frontier(View<float, 2> f, Array2i16& valid, const Columns& cols, int max_passes) {
    const int ni = f.extent(0);
    const int nj = f.extent(1);
    if (max_passes <= 0) return;
    std::ptrdiff_t land = 0;
    for (std::int16_t v : valid.values()) land += v == 0 ? 1 : 0;
    if (land == 0) return;

    struct Point {
        int i, j;
    };
    std::vector<Point> front;
    std::vector<Point> next;
    std::vector<float> values;
    Array2i8 queued(ni, nj); // 1 once a point is in a frontier
    for (int j = 1; j <= nj; ++j) {
        for (int i = 1; i <= ni; ++i) {
            if (valid(i, j) == 0 && valid_direct(valid, cols, i, j) > 0) {
                front.push_back({i, j});
                queued(i, j) = 1;
            }
        }
    }
    const std::vector<std::array<int, 4>> by = seen_by(cols, ni);
    auto enqueue = [&](int i, int j) {
        if (valid(i, j) == 0 && queued(i, j) == 0) {
            queued(i, j) = 1;
            next.push_back({i, j});
        }
    };
    for (int pass = 1; pass <= max_passes && land > 0 && !front.empty(); ++pass) {
        // Every value first, from the field and validity as they stand at the start of the pass.
        values.resize(front.size());
        for (std::size_t k = 0; k < front.size(); ++k) values[k] = fill_value(f, valid, cols, front[k].i, front[k].j);
        for (std::size_t k = 0; k < front.size(); ++k) {
            f(front[k].i, front[k].j) = values[k];
            valid(front[k].i, front[k].j) = 1;
        }
        land -= static_cast<std::ptrdiff_t>(front.size());
        next.clear();
        for (const Point& p : front) {
            if (p.j > 1) enqueue(p.i, p.j - 1);
            if (p.j < nj) enqueue(p.i, p.j + 1);
            for (const int x : by[p.i]) {
                if (x == 0) break;
                enqueue(x, p.j);
            }
        }
        front.swap(next);
    }
}

enum class Form { frontier, reference };

void drown_with(Form form, int ewper, View<float, 2> field2d, Mask mask, int max_passes, int smooth_passes) {
    if (field2d.extent(0) != mask.extent(0) || field2d.extent(1) != mask.extent(1)) {
        fail({console::list_text("ERROR, mod_drown => DROWN : size of data and mask do not match!!!")});
    }
    const int ni = field2d.extent(0);
    const int nj = field2d.extent(1);
    if (ni < 2 || nj < 2)
        refuse("DROWN", "field too small, ni =", ni, " and nj =", nj, " (needs ni >= 2 and nj >= 2)!!!");
    check_periodicity("DROWN", ewper, ni);

    // Land becomes 0 by selection, with the sign that a product by the mask would give a finite
    // value; a land value that is not a number is never read again.
    Array2i16 valid(ni, nj); // 1 where the field holds a valid value: sea, or filled in a pass
    for (int j = 1; j <= nj; ++j) {
        for (int i = 1; i <= ni; ++i) {
            if (mask(i, j) != 0) {
                valid(i, j) = 1;
            } else {
                field2d(i, j) = std::signbit(field2d(i, j)) ? -0.0f : 0.0f;
            }
        }
    }
    const Columns cols = neighbour_columns(ni, ewper);
    if (form == Form::frontier) {
        passes_frontier(field2d, valid, cols, max_passes);
        smooth_former_land(ewper, field2d, smooth_passes, mask, cols);
    } else {
        passes_reference(field2d, valid, cols, max_passes);
        run_smoothing(ewper, field2d, smooth_passes, mask, Keep::where_zero);
    }
}

} // namespace

void smooth(int ewper, View<float, 2> field2d, int smooth_passes) {
    check_smooth(ewper, field2d, smooth_passes);
    run_smoothing(ewper, field2d, smooth_passes, Mask(), Keep::everywhere);
}

void smooth(int ewper, View<float, 2> field2d, int smooth_passes, View<const std::int16_t, 2> smooth_mask) {
    ZIRMO_ASSERT(smooth_mask.extents() == field2d.extents(), "smoothing mask and field of different shapes");
    check_smooth(ewper, field2d, smooth_passes);
    run_smoothing(ewper, field2d, smooth_passes, smooth_mask, Keep::where_set);
}

void drown(int ewper, View<float, 2> field2d, View<const std::int16_t, 2> mask, int max_passes, int smooth_passes) {
    drown_with(Form::frontier, ewper, field2d, mask, max_passes, smooth_passes);
}

void drown_reference(int ewper, View<float, 2> field2d, View<const std::int16_t, 2> mask, int max_passes,
                     int smooth_passes) {
    drown_with(Form::reference, ewper, field2d, mask, max_passes, smooth_passes);
}

} // namespace zirmo::mod_drown
