#pragma once

// How the C library's allocator is set up for a program whose largest buffers are pictures of
// several megabytes that come and go with the districts.
namespace Heap {

// Every buffer of 256 KB or more gets a mapping of its own, which goes back to the system when
// it is freed. By default the threshold rises to the size of the largest buffer freed so far
// (a resource pack read whole, a picture), after which pictures are carved from a heap that
// seldom shrinks. Call it first thing in main (a later first call still fixes the threshold,
// but what was carved before stays); later calls do nothing.
void tune();

// Hands the free memory at the end of the heaps back to the system (after a district change,
// when much has been freed at once). Costs a millisecond or two; call it outside a frame.
void give_back();

} // namespace Heap
