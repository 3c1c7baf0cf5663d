// Replacing a whole file so that a reader, or a crash, sees either the old
// content or the new, never a mix. Nothing is shown; the caller decides what
// the user is told, from the Status that names the failed step, the path and
// the reason.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "records/Env.h"
#include "records/Status.h"

namespace kelvarin {

// Replaces the file at path with the pieces, one after the other, as given.
// The new content is written to a temporary file in the same folder, flushed
// and renamed over path, so on failure the previous file is left exactly as
// it was and no temporary file remains. A replaced file keeps its permission
// bits; a new one is created with newFileMode, exactly (no umask).
// When path is a symbolic link the file it leads to is replaced, not the link.
// An existing target that is not a regular file, or that the caller may not
// write (access W_OK), is refused, so a read-only file is never replaced.
// The folder must exist already; it is never created. Every file operation
// goes through env. The failure's path is always path, the file the caller
// named, never the temporary file.
Status WriteFileAtomically(const std::string& path, std::span<const std::string_view> pieces,
                           unsigned newFileMode = 0600, Env& env = Env::Default());

// Removes from folder the temporary files that replacements of record files
// (names ending ".kelvarin" or ".json") and of recovery copies (".recovery")
// left when the process writing them was killed before its rename. A
// temporary file that a running replacement still holds is left alone, as is
// every file that is not plainly one of ours: of another owner, not regular,
// or not starting with a byte-order mark (a recovery copy's first line).
// removed tells how many were removed. A folder that is not there is no
// failure; one that cannot be read is, and nothing is removed from it.
Status RemoveAbandonedTemporaryFiles(const std::string& folder, int& removed,
                                     Env& env = Env::Default());

// The same with one piece.
Status WriteFileAtomically(const std::string& path, std::string_view bytes,
                           unsigned newFileMode = 0600, Env& env = Env::Default());

}  // namespace kelvarin
