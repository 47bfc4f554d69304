#include "jobs.h"

namespace Jobs {

void add_interior_jobs(std::vector<Job> &) {}

} // namespace Jobs
