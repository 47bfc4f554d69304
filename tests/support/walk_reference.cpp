/*
 * Spreads outwards from the start, settling the nearest open cell first, with a heap whose
 * outdated entries are skipped instead of being updated.
 */
#include "walk_reference.h"

#include <cmath>
#include <functional>
#include <queue>

namespace WalkReference {

std::vector<double> distances(const WalkGrid &grid, QPoint from)
{
    std::vector<double> dist(WalkGrid::COUNT, INFINITY);
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    const auto id = [](QPoint c) { return c.y() * WalkGrid::COLUMNS + c.x(); };
    dist[id(from)] = 0;
    open.push({0, id(from)});
    while (!open.empty()) {
        auto [d, at] = open.top();
        open.pop();
        // A shorter way to this cell was found after the entry was pushed.
        if (d > dist[at])
            continue;
        const QPoint c(at % WalkGrid::COLUMNS, at / WalkGrid::COLUMNS);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QPoint n(c.x() + dx, c.y() + dy);
                // `solid` has to be true for cells off the grid, as this test is all that keeps
                // id(n) within `dist`. A step from (0, 0) to (1, 1) needs both (1, 0) and (0, 1)
                // free.
                if ((!dx && !dy) || grid.solid(n) ||
                    (dx && dy &&
                     (grid.solid({c.x() + dx, c.y()}) || grid.solid({c.x(), c.y() + dy}))))
                    continue;
                const double nd = d + ((dx && dy) ? std::sqrt(2.0) : 1.0);
                // The margin keeps rounding differences between equally long routes from pushing a
                // cell again.
                if (nd < dist[id(n)] - 1e-9) {
                    dist[id(n)] = nd;
                    open.push({nd, id(n)});
                }
            }
    }
    return dist;
}

} // namespace WalkReference
