// SPDX-License-Identifier: MIT
// The former name of automation/wire/file_trust.h, kept only while the panel's settings still include it.
#pragma once

#include "automation/wire/file_trust.h"
