#include "jobs.h"

namespace Jobs {

void add_district_jobs(std::vector<Job> &) {}

} // namespace Jobs
