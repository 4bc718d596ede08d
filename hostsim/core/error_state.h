// SPDX-License-Identifier: MIT
// The host's last-error state, kept twice as KOMPAS-3D keeps it: the API7 error object (code and
// description, cleared by KompasError.Clear()) and the API5 result code (read and cleared by
// ksReturnResult()). A refused operation sets both unless told otherwise; the two are cleared
// independently, and a later success clears neither, so a client can read the error of the operation
// it just saw fail.
#pragma once

#include <optional>
#include <string>

namespace hostsim {

enum class ErrorSide { Api5 = 1, Api7 = 2, Both = 3 };

class ErrorState {
 public:
  // Records a refused operation. Without a description the vocabulary's text for `code` is used.
  void refuse(int code, std::optional<std::string> description = std::nullopt, ErrorSide side = ErrorSide::Both);

  int api7_code() const { return api7_code_; }
  const std::string& api7_description() const { return api7_description_; }
  void clear_api7();

  // The API5 result code, which reading clears.
  int take_api5();

 private:
  int api7_code_ = 0;
  std::string api7_description_;
  int api5_code_ = 0;
};

}  // namespace hostsim
