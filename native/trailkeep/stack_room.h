// SPDX-License-Identifier: MIT
// Room left on the calling thread's stack. Record values nest as deep as callers make them and the walks
// over them recurse, so each walk stops with a RecursionError, as the interpreter's own encoder does,
// before the stack runs out, whatever stack size the calling thread was started with.
#pragma once

namespace orvela::trailkeep {

// True when less than a safe reserve (128 KiB) of the current thread's stack is left. Always false when
// the thread's stack bounds cannot be read.
bool stack_is_low();

}  // namespace orvela::trailkeep
