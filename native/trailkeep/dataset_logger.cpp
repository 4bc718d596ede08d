// SPDX-License-Identifier: MIT
// Records are built, and their time taken, before the lock is taken, so the lock covers only the list and
// the file; two calls that race may therefore be written in the opposite order of their times. Lines are
// serialised before the lock as well: the text of a record never changes once built, and a record that
// cannot be written still has its file opened (and created) first, so the errors come in the order a
// caller expects: folder, file, then the record itself.
#include "trailkeep/dataset_logger.h"

#include "common/platform.h"
#include "common/pycompat.h"
#include "common/pypath.h"
#include "trailkeep/append_file.h"
#include "trailkeep/json_writer.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <exception>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace orvela::trailkeep {

namespace {

#ifdef _WIN32
constexpr std::string_view kLineEnd = "\r\n";  // the file is text written in the platform's text mode
#else
constexpr std::string_view kLineEnd = "\n";
#endif

constexpr const char* kCallsFileName = "mcp_tool_calls.jsonl";
constexpr const char* kTrajectoriesFileName = "qwen_qlora_trajectories.jsonl";

struct UtcTime {
  int64_t sec = 0;
  int64_t usec = 0;  // 0..999999, cut, not rounded
  int64_t ms() const { return sec * 1000 + usec / 1000; }
};

UtcTime utc_now() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return {static_cast<int64_t>(ts.tv_sec), static_cast<int64_t>(ts.tv_nsec / 1000)};
}

// datetime.isoformat() of an aware UTC time. Written by hand: it is taken for every tool call.
std::string iso_utc(const UtcTime& t) {
  const time_t sec = static_cast<time_t>(t.sec);
  tm parts{};
  ::gmtime_r(&sec, &parts);
  char buf[40];
  char* p = buf;
  auto digits = [&p](int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) p[i] = static_cast<char>('0' + value % 10);
    p += width;
  };
  digits(parts.tm_year + 1900, 4);
  *p++ = '-';
  digits(parts.tm_mon + 1, 2);
  *p++ = '-';
  digits(parts.tm_mday, 2);
  *p++ = 'T';
  digits(parts.tm_hour, 2);
  *p++ = ':';
  digits(parts.tm_min, 2);
  *p++ = ':';
  digits(parts.tm_sec, 2);
  if (t.usec) {
    *p++ = '.';
    digits(static_cast<int>(t.usec), 6);
  }
  std::memcpy(p, "+00:00", 6);
  p += 6;
  return std::string(buf, p);
}

// The id's millisecond: the current one, or the one after the last handed out when the clock has not
// moved on, so two trajectories saved in one millisecond still get different ids.
int64_t unique_trajectory_ms(int64_t now_ms) {
  static std::atomic<int64_t> last{0};
  int64_t prev = last.load(std::memory_order_relaxed);
  int64_t next;
  do {
    next = now_ms > prev ? now_ms : prev + 1;
  } while (!last.compare_exchange_weak(prev, next, std::memory_order_relaxed));
  return next;
}

}  // namespace

std::string utc_timestamp() { return iso_utc(utc_now()); }

double duration_ms_kept(double ms) { return py_round(ms, 2); }

ToolCallRecord make_tool_call_record(JsonValue tool, JsonValue arguments, JsonValue result, JsonValue success,
                                     JsonValue duration_ms, JsonValue error) {
  ToolCallRecord r;
  r.timestamp = iso_utc(utc_now());
  r.tool = std::move(tool);
  r.arguments = std::move(arguments);
  r.success = std::move(success);
  r.duration_ms = duration_ms.kind() == JsonKind::Float ? JsonValue(duration_ms_kept(duration_ms.as_float()))
                                                        : std::move(duration_ms);
  r.error = std::move(error);
  r.result = result.is_null() ? JsonValue("None") : std::move(result);
  return r;
}

TrajectoryRecord make_trajectory_record(JsonValue messages, std::optional<JsonValue> tools_schema,
                                        std::optional<JsonValue> metadata) {
  const UtcTime now = utc_now();
  TrajectoryRecord r;
  r.id = "traj_" + std::to_string(unique_trajectory_ms(now.ms()));
  r.created_at = iso_utc(now);
  r.metadata = metadata ? std::move(*metadata) : JsonValue(JsonObject{});
  r.tools = tools_schema ? std::move(*tools_schema) : JsonValue(JsonArray{});
  r.messages = std::move(messages);
  return r;
}

std::string tool_call_line(const ToolCallRecord& r) {
  if (!r.line.empty()) return r.line;
  std::string out;
  out.reserve(1024);  // most lines fit, with their line end
  out += "{\"timestamp\": ";
  json_append_string(out, r.timestamp);
  out += ", \"tool\": ";
  json_append(out, r.tool);
  out += ", \"arguments\": ";
  json_append(out, r.arguments);
  out += ", \"success\": ";
  json_append(out, r.success);
  out += ", \"duration_ms\": ";
  json_append(out, r.duration_ms);
  out += ", \"error\": ";
  json_append(out, r.error);
  out += ", \"result\": ";
  json_append(out, r.result);
  out += '}';
  json_check_utf8(out);
  return out;
}

std::string trajectory_line(const TrajectoryRecord& r) {
  std::string out;
  out += "{\"id\": ";
  json_append_string(out, r.id);
  out += ", \"created_at\": ";
  json_append_string(out, r.created_at);
  out += ", \"metadata\": ";
  json_append(out, r.metadata);
  out += ", \"tools\": ";
  json_append(out, r.tools);
  out += ", \"messages\": ";
  json_append(out, r.messages);
  out += '}';
  json_check_utf8(out);
  return out;
}

namespace {

// A folder the user named keeps its mode; when others may enter it, the user is told once a process,
// on the standard error (the tool server's output is its protocol).
void tell_if_open_to_others(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !(st.st_mode & 077)) return;
  static std::mutex told_lock;
  static std::set<std::string> told;
  std::lock_guard<std::mutex> guard(told_lock);
  if (!told.insert(dir).second) return;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  std::fprintf(stderr,
               "Папка данных %s (ORVELA_DATA_DIR) открыта другим пользователям (права %s); её права не "
               "меняются, новые файлы журнала доступны только вам.\n",
               dir.c_str(), mode);
  std::fflush(stderr);
}

}  // namespace

std::string default_data_dir() {
  Dl_info info{};
  std::string lib;
  if (::dladdr(reinterpret_cast<void*>(&default_data_dir), &info) && info.dli_fname) lib = info.dli_fname;
  return py_abspath(py_join(py_join(py_join(py_dirname(lib), ".."), ".."), "data"));
}

DatasetTrajectoryLogger::DatasetTrajectoryLogger(std::optional<std::string> log_dir) {
  if (log_dir && !log_dir->empty())
    log_dir_ = std::move(*log_dir);
  else if (auto env = platform::env("ORVELA_DATA_DIR")) {
    log_dir_ = std::move(*env);
    tell_if_open_to_others(log_dir_);
  } else
    log_dir_ = default_data_dir();
  calls_log_path_ = py_join(log_dir_, kCallsFileName);
  trajectories_path_ = py_join(log_dir_, kTrajectoriesFileName);
}

void DatasetTrajectoryLogger::record_tool_call(ToolCallRecord record) {
  auto rec = std::make_shared<const ToolCallRecord>(std::move(record));
  std::optional<std::string> line;
  try {
    line = tool_call_line(*rec);
    line->append(kLineEnd);
  } catch (const std::exception&) {
    line.reset();  // kept in memory only
  }
  // The record that falls off the list is released after the lock: releasing a caller's object may need
  // the interpreter, and the lock is never held while waiting for it.
  std::shared_ptr<const ToolCallRecord> dropped;
  std::lock_guard<std::mutex> guard(_lock);
  _recent_calls.push_back(std::move(rec));
  if (_recent_calls.size() > kRecentCallsKept) {
    dropped = std::move(_recent_calls.front());
    _recent_calls.pop_front();
  }
  try {
    AppendFile file(log_dir_, calls_log_path_);
    if (line) file.append(*line, calls_end_);
    file.close();
  } catch (const std::exception&) {
    // The logger must never fail the tool call it logs.
  }
}

std::string DatasetTrajectoryLogger::save_verified_trajectory(const TrajectoryRecord& record) {
  std::string line;
  std::exception_ptr encode_error;
  try {
    line = trajectory_line(record);
    line.append(kLineEnd);
  } catch (const std::exception&) {
    encode_error = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> guard(_lock);
    AppendFile file(log_dir_, trajectories_path_);
    if (encode_error) std::rethrow_exception(encode_error);
    file.append(line, trajectories_end_);
    file.close();
  }
  return trajectories_path_;
}

std::vector<std::shared_ptr<const ToolCallRecord>> DatasetTrajectoryLogger::get_recent_calls(int64_t limit) const {
  std::lock_guard<std::mutex> guard(_lock);
  const auto n = static_cast<int64_t>(_recent_calls.size());
  int64_t start = limit == INT64_MIN ? INT64_MAX : -limit;
  if (start < 0) {
    start += n;
    if (start < 0) start = 0;
  } else if (start > n) {
    start = n;
  }
  return {_recent_calls.begin() + start, _recent_calls.end()};
}

}  // namespace orvela::trailkeep
