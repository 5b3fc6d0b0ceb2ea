// The desktop program: `zerun` with no command opens the station window, and
// `zerun --play FILE` opens it playing a WAV or recording file.
#pragma once

namespace zerun::desktop {

// Runs the window until it is closed; returns the exit status. Where there is
// no display it says so in one line (and, for --play, decodes the file on the
// terminal instead).
int RunDesktop(int argc, char** argv);

}  // namespace zerun::desktop
