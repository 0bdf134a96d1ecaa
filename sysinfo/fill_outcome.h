// How a listing's fill ended, carried as a value so that no fill needs an
// exception to say it ran out of memory.
#pragma once

namespace ludra {

enum class FillOutcome {
    Filled,       // the list holds its columns and its rows
    NotListed,    // Windows could not list (reported); the list holds its columns and no rows
    OutOfMemory,  // a block the fill needed could not be had; the list may hold some rows
};

}  // namespace ludra
