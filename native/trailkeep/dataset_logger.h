// SPDX-License-Identifier: MIT
// The dataset logger: training data for fine-tuning a local model, kept as two JSON Lines files in one
// folder, one record per executed tool call ("mcp_tool_calls.jsonl") and one per conversation the user
// confirmed as successful ("qwen_qlora_trajectories.jsonl"). The newest 200 tool-call records of the
// process are also kept in memory for the tool server to show.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "trailkeep/json_value.h"

namespace orvela::trailkeep {

inline constexpr size_t kRecentCallsKept = 200;

// One line of the tool-call file; the members are its keys in file order.
struct ToolCallRecord {
  // When not empty, the whole record as its line, written straight from the caller's values; the
  // members below then stay empty.
  std::string line;
  std::string timestamp;  // UTC, "2025-01-31T12:00:00.123456+00:00" (no fraction at zero microseconds)
  JsonValue tool;
  JsonValue arguments;
  JsonValue success;
  JsonValue duration_ms;
  JsonValue error;
  JsonValue result;
};

// One line of the trajectory file; the members are its keys in file order.
struct TrajectoryRecord {
  std::string id;  // "traj_" + milliseconds since the Unix epoch, never the same twice in a process
  std::string created_at;
  JsonValue metadata;
  JsonValue tools;
  JsonValue messages;
};

// The time now as a record's timestamp.
std::string utc_timestamp();

// A float duration as a record keeps it: rounded to two decimals, exact halves to the even digit.
double duration_ms_kept(double ms);

// Builds a tool-call record timestamped now. A float `duration_ms` is rounded to two decimals (exact halves
// to the even digit); other numbers stay as they are. A null `result` is stored as the text "None"; the
// caller has already replaced any other value outside the JSON types by its display text.
ToolCallRecord make_tool_call_record(JsonValue tool, JsonValue arguments, JsonValue result, JsonValue success,
                                     JsonValue duration_ms, JsonValue error);

// Builds a trajectory record stamped now; absent metadata becomes {} and absent tool schemas [].
TrajectoryRecord make_trajectory_record(JsonValue messages, std::optional<JsonValue> tools_schema,
                                        std::optional<JsonValue> metadata);

// The line of a record without its line end, as json.dumps(record, ensure_ascii=False) writes it.
// Throws JsonEncodeError.
std::string tool_call_line(const ToolCallRecord& r);
std::string trajectory_line(const TrajectoryRecord& r);

// The folder of both files when the caller names none: the "data" folder of the installation root, two
// levels above the folder holding this library (the package folder src/orvela), absolute and normalised.
std::string default_data_dir();

class DatasetTrajectoryLogger {
 public:
  // `log_dir` when given and not empty, else $ORVELA_DATA_DIR when set (even empty), else
  // default_data_dir(). Only the default is made absolute. Touches no file.
  explicit DatasetTrajectoryLogger(std::optional<std::string> log_dir);

  const std::string& log_dir() const { return log_dir_; }
  const std::string& calls_log_path() const { return calls_log_path_; }
  const std::string& trajectories_path() const { return trajectories_path_; }

  // Keeps the record among the recent calls and appends its line to calls_log_path(). Every error of the
  // output (folder, open, a value that cannot be written, the write) is swallowed: the record then stays
  // in memory only.
  void record_tool_call(ToolCallRecord record);

  // Appends the record's line to trajectories_path() and returns that path. Throws OsError or
  // JsonEncodeError; a record that cannot be written leaves no line (the file is still created).
  std::string save_verified_trajectory(const TrajectoryRecord& record);

  // The last `limit` recent calls, oldest first, cut as Python's list[-limit:] cuts: 0 gives them all, a
  // negative -n all but the first n.
  std::vector<std::shared_ptr<const ToolCallRecord>> get_recent_calls(int64_t limit) const;

 private:
  std::string log_dir_;
  std::string calls_log_path_;
  std::string trajectories_path_;
  // Guards _recent_calls and both files within the process; never held while calling out.
  mutable std::mutex _lock;
  std::deque<std::shared_ptr<const ToolCallRecord>> _recent_calls;
  // Where each file ended after this logger's last line in it, a guess that spares a call per record.
  off_t calls_end_ = 0;
  off_t trajectories_end_ = 0;
};

}  // namespace orvela::trailkeep
