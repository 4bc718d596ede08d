// SPDX-License-Identifier: MIT
// The job line: the path of a modelling call through the COM worker, from the call's first step to the
// outcome its awaiter gets. Calls reach the worker one at a time, in the order they started; a call's
// time-out counts from its hand-over, so a call waiting behind a slow one has its whole time.
//
// A call's states, and who delivers its outcome in each (every outcome is recorded with the dataset
// logger first; all of them are touched with the GIL held, but for the wait gate):
//   quick and awake -- handed over at once by its own loop's first step, the outcome came within the
//                      short wait awake: the worker's completion claims it through the gate and leaves
//                      it with the call; the first step itself delivers it, the future never yielded and
//                      no timer ever set.
//   handed over     -- with the worker, its future yielded (handed over later, or the wait awake gave up):
//                      the completion delivers it through call_soon_threadsafe, cancelling the timer on
//                      the loop just before; then the line's next waiting call is handed over.
//   timed out       -- the timer on the call's loop fired first: it delivers TimeoutError (recorded as a
//                      failed call) and moves the line on; the job still runs to its end and its outcome,
//                      arriving at a settled call, is dropped.
//   cancelled       -- before the hand-over: the call is skipped and its job never runs, nobody delivers;
//                      after it: the job runs to its end and its outcome, arriving at a cancelled future
//                      or a closed loop, is dropped (it is still recorded).
// The worker asks, as the job ends, whether the call is still `awaited` (not cancelled, its loop open,
// not settled): a call that timed out, was cancelled or lost its loop receives nothing, so a host loss in
// its outcome is kept by the worker for the next call.
//
// A worker object put in kompas_worker's place is not the COM worker: the server's one job thread hands
// each job to its execute() in order and delivers the outcome through call_soon_threadsafe.
#pragma once

#include <pybind11/pybind11.h>

#include "calls.h"
#include "catalogue.h"

namespace orvela::server {

namespace py = pybind11;

// Queues a modelling tool's job with `args` for the worker: the future its outcome completes, with the
// wait awake when the call was handed over at once. Needs a running loop.
Pending::Started start_on_worker(const OfferedTool& tool, const py::dict& args);

}  // namespace orvela::server
