#pragma once
// The playing time of an AVI file, read from its headers without decoding anything, so the
// recordings already in the output folder are listed with their durations at once. No Qt;
// any thread.

#include <optional>
#include <string>

namespace vidorra {

// Seconds of the file's video stream (its stream header's length × scale / rate), else of the
// main header (frames × microseconds per frame); nullopt when the file cannot be read, is no
// AVI, or its headers give no length (a recording cut off before its end was written).
std::optional<double> ReadAviSeconds(const std::string& path);

}  // namespace vidorra
