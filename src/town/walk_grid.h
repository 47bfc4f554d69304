#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>

#include <bitset>

// The town's walk grid: 80 × 45 square cells of 20 px over the 1600 × 900 design space, each
// free or solid, and the shortest-path search over it.
//
// A path steps to any of the eight neighbours that is free; a diagonal step also needs both cells
// that share a side with the start and the diagonal cell to be free (no corner cutting). Straight
// steps cost 1, diagonal steps √2, and the search is A* with the Euclidean distance in cells as its
// estimate. A solid start cell does not prevent a search; a solid target cell is never reached.
class WalkGrid {
public:
    static constexpr int CELL = 20;
    static constexpr int COLUMNS = 80;
    static constexpr int ROWS = 45;
    static constexpr int COUNT = COLUMNS * ROWS;

    // The cell of a point: coordinates / 20 cut toward zero, clamped into the grid, so a point
    // outside the design space maps to the nearest border cell.
    static QPoint cell(QPointF p);
    // The centre of a cell, the point used for every test and every waypoint.
    static QPointF centre(QPoint cell)
    {
        return {CELL * cell.x() + CELL / 2.0, CELL * cell.y() + CELL / 2.0};
    }
    static bool inside(QPoint cell)
    {
        return cell.x() >= 0 && cell.x() < COLUMNS && cell.y() >= 0 && cell.y() < ROWS;
    }

    // Cells outside the grid count as solid.
    bool solid(QPoint cell) const { return !inside(cell) || cells[index(cell)]; }
    bool free(QPoint cell) const { return !solid(cell); }
    void set_solid(QPoint cell, bool value)
    {
        if (inside(cell))
            cells[index(cell)] = value;
    }
    void clear() { cells.reset(); }
    int solid_count() const { return int(cells.count()); }

    // The shortest path as cells from `from` to `to`, both included (one cell when they are the
    // same), or empty when `to` cannot be reached. Among equally short paths any one may come.
    QList<QPoint> find_path(QPoint from, QPoint to) const;
    // The same path as cell centres (the town's waypoints).
    QList<QPointF> find_route(QPoint from, QPoint to) const;

    bool operator==(const WalkGrid &other) const { return cells == other.cells; }

private:
    static int index(QPoint cell) { return cell.y() * COLUMNS + cell.x(); }

    std::bitset<COUNT> cells;
};
