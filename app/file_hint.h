// One line for the command line after the station refused a file: why it
// could not be read (the system's reason), or what the file was found to be,
// what the station needs and, for sound that sox reads, how to convert it.
#pragma once

#include <string>

namespace zerun::cli {

// "zerun: <path> is ...; zerun needs ... Convert it with: sox ..." (no line
// feed), said in place of the station's message; empty when the station's
// message says all there is (a recording file whose header is damaged).
// recording: the file was taken for a recording file. Reads only the file's
// first bytes.
std::string DescribeUnplayableFile(const std::string& path, bool recording);

}  // namespace zerun::cli
