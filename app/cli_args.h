// Option helpers for the command-line tools, on the program's CLI11 parser:
// numbers with a range and choices from a list, each refused with a message
// that names the option and says what it takes.
#pragma once

#include <CLI/App.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "io/sound_backend.h"

namespace zerun::cli {

// Empty when text is a finite number from lo to hi; otherwise why not
// ("\"abc\" is not a number", "20 is out of range (50 to 5000)").
std::string CheckNumber(const std::string& text, double lo, double hi);

// "--name TYPE": a number from lo to hi, stored in *out when given (the last
// one given counts). The option's count() says whether it was given.
CLI::Option* AddNumber(CLI::App& cmd, const std::string& name, double lo, double hi, double* out,
                       const std::string& type, const std::string& help);

// "--name a|b|c": one of choices, its index stored in *index when given.
CLI::Option* AddChoice(CLI::App& cmd, const std::string& name, std::vector<std::string> choices,
                       int* index, const std::string& help);

// "--speed slow|normal|fast": the speed (kSlow, kNormal, kFast), stored in
// *speedSel when given.
CLI::Option* AddSpeed(CLI::App& cmd, int* speedSel, const std::string& help);

// "--shift-mult F": the transmit tone spacing factor, stored in *out when
// given. Above 0; CheckShiftMult says whether the speed and centre take it.
CLI::Option* AddShiftMult(CLI::App& cmd, double* out);
// Empty when the transmitter takes the factor at that speed and centre
// (every tone between 10 and 5500 Hz, as the window's dialog allows);
// otherwise why not, with the largest factor there.
std::string CheckShiftMult(double factor, int speedSel, double centreHz);

// "--audio pulse|portaudio|auto": the sound back end, stored in *out when given.
CLI::Option* AddAudioBackend(CLI::App& cmd, AudioBackend* out);

// Whether two paths name one existing file (the same device and inode).
bool SameFile(const std::string& a, const std::string& b);

// A usage error of a command: "zerun: MISTAKE" and where its options are
// told, on standard error; the exit status 2.
int UsageError(const char* command, const std::string& mistake);

// Now plus seconds; no deadline (the far future) for seconds <= 0.
std::chrono::steady_clock::time_point DeadlineAfter(double seconds);

}  // namespace zerun::cli
