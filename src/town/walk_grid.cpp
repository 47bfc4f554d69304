/*
 * Converts positions to cells and searches the grid with A*. find_route runs find_path and maps
 * each cell to its centre, so an empty path gives an empty route. Inside the search a cell is one
 * number, row by row: cell (5, 2) is 2 * 80 + 5 = 165, and 165 % 80 and 165 / 80 give 5 and 2
 * back. The work arrays are local to a call, so a search leaves the grid unchanged.
 */
#include "walk_grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <queue>
#include <vector>

QPoint WalkGrid::cell(QPointF p)
{
    // Cut toward zero, as the grid's definition says, and clamp, while still a double: a
    // position from outside (1e300, NaN) must never reach the conversion to int.
    const auto index = [](double v, int last) {
        // std::clamp gives NaN back unchanged, hence the separate test. For x = 1650 the quotient
        // 82.5 is cut to 82 and clamped to column 79.
        return std::isnan(v) ? 0 : int(std::clamp(std::trunc(v / CELL), 0.0, double(last)));
    };
    return {index(p.x(), COLUMNS - 1), index(p.y(), ROWS - 1)};
}

namespace {

struct Step {
    int dx, dy;
    double cost;
};

constexpr double DIAGONAL = 1.4142135623730951;
constexpr std::array<Step, 8> STEPS = {{
    {1, 0, 1.0},
    {-1, 0, 1.0},
    {0, 1, 1.0},
    {0, -1, 1.0},
    {1, 1, DIAGONAL},
    {1, -1, DIAGONAL},
    {-1, 1, DIAGONAL},
    {-1, -1, DIAGONAL},
}};

struct Open {
    double f;
    double g;
    int index;
    // The queue pops the smallest f; among equal f the one further along (larger g) first,
    // which settles ties toward the target and keeps the open set small.
    bool operator<(const Open &o) const { return f != o.f ? f > o.f : g < o.g; }
};

} // namespace

QList<QPoint> WalkGrid::find_path(QPoint from, QPoint to) const
{
    if (!inside(from) || !inside(to) || solid(to))
        return {};
    if (from == to)
        return {from};

    std::vector<double> g(COUNT, INFINITY);
    std::vector<int> parent(COUNT, -1);
    std::vector<char> closed(COUNT, 0);
    std::priority_queue<Open> open;

    const auto estimate = [&](int cx, int cy) {
        return std::hypot(double(cx - to.x()), double(cy - to.y()));
    };
    const int start = index(from);
    const int goal = index(to);
    g[start] = 0;
    open.push({estimate(from.x(), from.y()), 0, start});

    while (!open.empty()) {
        const Open top = open.top();
        open.pop();
        // A cell is pushed again whenever a cheaper way to it turns up, and its older entries stay
        // in the queue. The cheapest one pops first and closes the cell; the rest are skipped
        // here.
        if (closed[top.index])
            continue;
        closed[top.index] = 1;
        // The search ends when the target is popped, not when it is first pushed, because a
        // cheaper way may still be found in between. The straight-line estimate never exceeds the
        // real cost, so the popped cost is final.
        if (top.index == goal)
            break;
        const int cx = top.index % COLUMNS;
        const int cy = top.index / COLUMNS;
        for (const Step &s : STEPS) {
            const QPoint next(cx + s.dx, cy + s.dy);
            // This also drops neighbours outside the grid, so the index taken below is in range.
            if (solid(next))
                continue;
            if (s.dx != 0 && s.dy != 0 &&
                (solid(QPoint(cx + s.dx, cy)) || solid(QPoint(cx, cy + s.dy))))
                continue;
            const int n = index(next);
            if (closed[n])
                continue;
            const double cost = top.g + s.cost;
            if (cost < g[n]) {
                g[n] = cost;
                parent[n] = top.index;
                open.push({cost + estimate(next.x(), next.y()), cost, n});
            }
        }
    }
    if (!closed[goal])
        return {};

    QList<QPoint> path;
    // The start keeps parent -1, which ends the walk back from the target.
    for (int at = goal; at != -1; at = parent[at])
        path.append(QPoint(at % COLUMNS, at / COLUMNS));
    std::reverse(path.begin(), path.end());
    return path;
}

QList<QPointF> WalkGrid::find_route(QPoint from, QPoint to) const
{
    QList<QPointF> route;
    const QList<QPoint> path = find_path(from, to);
    route.reserve(path.size());
    for (QPoint c : path)
        route.append(centre(c));
    return route;
}
