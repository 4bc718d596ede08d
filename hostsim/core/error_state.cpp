// SPDX-License-Identifier: MIT
#include "core/error_state.h"

#include "core/error_codes.h"

namespace hostsim {

// Overwrites one or both error slots on a refusal and empties each on its own; a description
// passed as an empty string is kept, since only nullopt falls back to errc::description.
void ErrorState::refuse(int code, std::optional<std::string> description, ErrorSide side) {
  if (side == ErrorSide::Api7 || side == ErrorSide::Both) {
    api7_code_ = code;
    api7_description_ = description ? *description : errc::description(code);
  }
  if (side == ErrorSide::Api5 || side == ErrorSide::Both) api5_code_ = code;
}

void ErrorState::clear_api7() {
  api7_code_ = 0;
  api7_description_.clear();
}

int ErrorState::take_api5() {
  int c = api5_code_;
  api5_code_ = 0;
  return c;
}

}  // namespace hostsim
