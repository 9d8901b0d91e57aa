// once.h: one-time initialisation.
#pragma once

#include <dispatch/object.h>

// Zero-initialised (a static or global) before first use.
using dispatch_once_t = long;

// Runs the block exactly once per predicate; concurrent callers wait until
// it has run.
void dispatch_once(dispatch_once_t* predicate, const dispatch_block_t& block);
void dispatch_once_f(dispatch_once_t* predicate, void* context, dispatch_function_t function);
