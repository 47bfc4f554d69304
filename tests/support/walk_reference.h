#pragma once

#include "town/walk_grid.h"

#include <vector>

// A plain Dijkstra over the walk grid with the same step rule as the town's search (eight
// neighbours, diagonals only past two free side cells), used as an independent reference.
namespace WalkReference {

// Walking distance in cells from `from` to every cell, indexed y × COLUMNS + x; infinity for cells
// that cannot be reached.
std::vector<double> distances(const WalkGrid &grid, QPoint from);

} // namespace WalkReference
