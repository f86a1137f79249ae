#pragma once
// The playing time of a recording of any format the recording writes (AVI, MP4, WebM), read
// from the file's headers and index boxes without decoding anything, so the recordings already
// in the output folder are listed with their durations at once. No Qt; any thread.

#include <optional>
#include <string>

namespace vidorra {

// Seconds of the file, told apart by its first bytes (not its name): ReadAviSeconds,
// ReadMp4Seconds or ReadWebmSeconds; nullopt for anything else.
std::optional<double> ReadMediaSeconds(const std::string& path);

// An MP4: the end of the video track's last sample (of the longest track without video). A
// fragmented file (a recording's) is timed by its last fragment that holds whole samples, so
// a file cut short by a crash gives the length it plays; an ordinary file by its track header.
// nullopt when the file cannot be read, is no MP4, or holds no timed sample.
std::optional<double> ReadMp4Seconds(const std::string& path);

// A WebM (Matroska): the segment's duration when written; otherwise (a recording cut short)
// the end of the last whole video block (of any block without video) in the file's clusters.
// nullopt when the file cannot be read, is no WebM, or holds no block.
std::optional<double> ReadWebmSeconds(const std::string& path);

}  // namespace vidorra
