// Locating the cell whose corner box holds a point.
#include "grid_tools/mod_manip.hpp"

#include "common/test_arrays.hpp"

#include <gtest/gtest.h>

#include <vector>

using zirmo::Array2d;
using zirmo::InternalError;
using zirmo::View;
using zirmo::mod_manip::locate_point;
using zirmo::mod_manip::LocatedCell;
using zirmo::mod_manip::no_cell;
using zirmo::test::LonLat;
using zirmo::test::regular;

namespace {

// ji and jj count cells from 1; both are no_cell for a point that must not be found.
struct PointCase {
    const char* what;
    double plon, plat;
    int ji, jj;
};

void expect_cells(const LonLat& g, const std::vector<PointCase>& cases) {
    for (const PointCase& c : cases) {
        SCOPED_TRACE(c.what);
        const LocatedCell cell = locate_point(c.plon, c.plat, g.x, g.y);
        EXPECT_EQ(cell.ji_cell, c.ji);
        EXPECT_EQ(cell.jj_cell, c.jj);
    }
}

} // namespace

// Boxes include their borders, so (1.0, 11.0) lies in cells (1, 1), (2, 1), (1, 2) and (2, 2), and
// the last one scanned is returned. Four nodes per direction make three cells, hence (3, 3) for
// the outermost corner.
TEST(LocatePoint, LastCellInScanOrderWins) {
    const LonLat g = regular({0.0, 1.0, 2.0, 3.0}, {10.0, 11.0, 12.0, 13.0});
    expect_cells(g, {
                        {"inside a cell", 2.5, 12.5, 3, 3},
                        {"on a node shared by four cells", 1.0, 11.0, 2, 2},
                        {"on an edge between two columns", 1.0, 10.5, 2, 1},
                        {"on an edge between two rows", 0.5, 11.0, 1, 2},
                        {"on the grid's corner", 3.0, 13.0, 3, 3},
                        {"east of the grid", 3.5, 11.0, no_cell, no_cell},
                        {"south of the grid", 1.5, 9.9, no_cell, no_cell},
                    });
}

TEST(LocatePoint, ScanRunsRowByRowEachRowFromWestToEast) {
    // A grid turned by 45 degrees, X = i - j, Y = i + j: the corner boxes overlap, and the point
    // (0, 3.5) lies in the boxes of cells (1, 1), (2, 1) and (1, 2) but not (2, 2). Rows scanned
    // in turn end on (1, 2); columns scanned in turn would end on (2, 1).
    LonLat g{Array2d(3, 3), Array2d(3, 3)};
    for (int j = 1; j <= 3; ++j) {
        for (int i = 1; i <= 3; ++i) {
            g.x(i, j) = 1.0 * (i - j);
            g.y(i, j) = 1.0 * (i + j);
        }
    }
    // Cell (1, 1) has the box X -1 to 1, Y 2 to 4; cell (2, 1) X 0 to 2, Y 3 to 5; cell (1, 2) X
    // -2 to 0, Y 3 to 5. Moving X from 0 to 0.5 drops (1, 2), and lowering Y to 2.5 leaves only
    // (1, 1).
    expect_cells(g, {
                        {"boxes of three cells", 0.0, 3.5, 1, 2},
                        {"boxes of (1, 1) and (2, 1) only", 0.5, 3.5, 2, 1},
                        {"box of (1, 1) only", 0.0, 2.5, 1, 1},
                    });
}

TEST(LocatePoint, OneRowOrOneColumnHasNoCell) {
    expect_cells(regular({0.0, 1.0, 2.0}, {10.0}), {{"one row", 1.0, 10.0, no_cell, no_cell}});
    expect_cells(regular({1.0}, {10.0, 11.0, 12.0}), {{"one column", 1.0, 11.0, no_cell, no_cell}});
}

TEST(LocatePoint, WideCellsAndTheSeamNeverPass) {
    std::vector<double> global;
    for (int k = 0; k < 360; ++k) global.push_back(k);
    // Column 360 is not joined to column 1, so 359.5 has no cell, while 358.5 lies between columns
    // 359 and 360.
    expect_cells(regular(global, {-1.0, 0.0, 1.0}), {
                                                        {"past the last column", 359.5, 0.5, no_cell, no_cell},
                                                        {"in the last cell", 358.5, 0.5, 359, 2},
                                                    });
    // Cell 3 runs from 359.5 to 0.5, so its box spans 359 degrees and contains 358.8. Were it
    // accepted, it would come after cell 2 in the scan and take that point.
    expect_cells(regular({357.5, 358.5, 359.5, 0.5, 1.5, 2.5}, {0.0, 1.0}),
                 {
                     {"in the gap west of 0", 359.8, 0.5, no_cell, no_cell},
                     {"in the gap east of 0", 0.2, 0.5, no_cell, no_cell},
                     {"west of the jump", 358.8, 0.5, 2, 1},
                     {"east of the jump", 1.0, 0.5, 4, 1},
                 });
    // A cell 30 degrees wide in longitude is refused and one of 29.5 is accepted; both are 30
    // degrees high, so the latitude extent does not decide.
    expect_cells(regular({0.0, 30.0, 60.0}, {0.0, 30.0}), {{"30-degree cells", 15.0, 15.0, no_cell, no_cell}});
    expect_cells(regular({0.0, 29.5, 59.0}, {0.0, 30.0}), {{"cells narrower than 30", 15.0, 15.0, 1, 1}});
}

TEST(LocatePoint, CornerBoxOfARotatedCell) {
    // One cell whose corners (0, 0), (2, 1), (1, 3), (-1, 2) form a rotated square: a point
    // outside the square but inside its bounding box is accepted.
    LonLat g{Array2d(2, 2), Array2d(2, 2)};
    g.x(1, 1) = 0.0;
    g.y(1, 1) = 0.0;
    g.x(2, 1) = 2.0;
    g.y(2, 1) = 1.0;
    g.x(2, 2) = 1.0;
    g.y(2, 2) = 3.0;
    g.x(1, 2) = -1.0;
    g.y(1, 2) = 2.0;
    expect_cells(g, {
                        {"inside the square", 0.5, 1.5, 1, 1},
                        {"outside the square, inside the box", -0.8, 0.2, 1, 1},
                        {"outside the box", 2.1, 1.0, no_cell, no_cell},
                    });
}

TEST(LocatePoint, ReadsGridSections) {
    const LonLat g = regular({0.0, 1.0, 2.0, 3.0, 4.0}, {10.0, 11.0, 12.0, 13.0});
    // The window of columns 3 ... 5 and rows 2 ... 4: cell numbers are the window's.
    const View<const double, 2> X = g.x.section(3, 5, 2, 4);
    const View<const double, 2> Y = g.y.section(3, 5, 2, 4);
    // The window holds longitudes 2 to 4 and latitudes 11 to 13. The point is in cell (4, 2) of
    // the full grid, which is (2, 1) of the window.
    const LocatedCell cell = locate_point(3.5, 11.5, X, Y);
    EXPECT_EQ(cell.ji_cell, 2);
    EXPECT_EQ(cell.jj_cell, 1);
    // Longitude 1.5 is on the full grid but west of the window, so a match here would mean that
    // columns outside the section were read.
    const LocatedCell outside = locate_point(1.5, 11.5, X, Y);
    EXPECT_EQ(outside.ji_cell, no_cell);
}

TEST(LocatePoint, LatitudesOfAnotherShapeAreAProgrammingError) {
    const LonLat g = regular({0.0, 1.0, 2.0}, {10.0, 11.0});
    // Two rows of longitudes against one of latitudes: the mismatch must raise an exception, not
    // come back as no_cell.
    const Array2d Y(3, 1);
    EXPECT_THROW(locate_point(0.5, 10.5, g.x, Y), InternalError);
}
