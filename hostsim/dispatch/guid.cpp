// SPDX-License-Identifier: MIT
#include "dispatch/guid.h"

#include <cstdint>
#include <cstdio>

namespace hostsim::server {
namespace {

// Hashes a name twice with FNV-1a from different starting values, mixes both hashes and prints
// them as one GUID; separately brings GUID text into the same form. Bytes are hashed as unsigned,
// so non-ASCII names do not depend on the signedness of char.
uint64_t fnv1a(const std::string& s, uint64_t basis) {
  uint64_t h = basis;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

// The splitmix64 finaliser: spreads every input bit over the whole word.
uint64_t mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

std::string derive_guid(const std::string& seed) {
  uint64_t hi = mix(fnv1a(seed, 0xcbf29ce484222325ULL));
  uint64_t lo = mix(fnv1a(seed, 0x84222325cbf29ce4ULL) ^ hi);
  // The digit set here opens the third printed group; the next line fixes the top two bits of lo,
  // so the fourth group opens with 8, 9, A or B.
  hi = (hi & ~0xF000ULL) | 0x8000ULL;                          // version 8
  lo = (lo & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;   // variant 10xx
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(hi >> 32),
                static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
  return buf;
}

std::string canonical_guid(const std::string& text) {
  std::string g;
  for (char c : text) g += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  // 36 characters is a GUID without braces: 32 digits and 4 hyphens.
  if (g.size() == 36) g = "{" + g + "}";
  return g;
}

}  // namespace hostsim::server
