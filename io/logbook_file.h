// The logbook file: an ADIF file (its text: core/adif.h) that contacts are
// appended to one record at a time, and that is read whole for listing.
//
// Appending: the header once, when the file is new or empty, then one record
// per contact with one write, flushed to the disk (fsync) before AppendAdif
// returns. Nothing already in the file is ever changed, so a crash or a full
// disk loses at most the record being written. A write that fails part way
// is cut back to the file's former length. A damaged file is refused: a
// record after the damage would never be read back.
//
// Plain functions; any thread, one writer per file.
#pragma once

#include <string>

#include "core/adif.h"

namespace zerun {

// Appends the record to the logbook at path, the header (AdifHeaderText)
// first when the file is new or empty. False and the reason in *error (the
// system's reason for a failed open or write: "No space left on device").
bool AppendAdif(const std::string& path, const AdifRecord& record,
                const std::string& programVersion, double nowSeconds, std::string* error);

// Reads a logbook file. False and the reason in *error when it cannot be
// opened; a missing file is an empty log.
bool LoadAdif(const std::string& path, AdifLog* log, std::string* error);

}  // namespace zerun
