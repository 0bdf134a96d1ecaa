// How filling a list ended, carried as a value so that running out of memory
// needs no exception on its way out of the code that fills.
#pragma once

namespace ludra {

enum class ListingOutcome {
    Filled,       // the list holds its rows
    NotListed,    // the data could not be had (reported); the list holds its columns only
    OutOfMemory,  // a buffer could not be had; the list holds what was written so far
};

}  // namespace ludra
