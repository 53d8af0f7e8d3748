/*
 * Joins prefix, message and newline first, so one fputs writes the line.
 */
#include "base/log.h"

#include <cstdio>

namespace kestrane {

void logLine(const std::string& message) {
  const std::string line = "kestrane: " + message + "\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace kestrane
