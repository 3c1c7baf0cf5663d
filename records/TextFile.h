// Whole-file text storage: UTF-8 behind a byte-order mark.
//
// Neither function shows anything; each returns a success flag and the caller
// decides what the user is told.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvarin {

// The largest file, mark included, that ReadUtf8TextFile accepts.
inline constexpr std::uint64_t kMaxTextFileBytes = 33554432;

// Replaces the file at path with the byte-order mark EF BB BF followed by text
// (taken as UTF-8; ill-formed sequences are written as U+FFFD). The new content
// is written to a temporary file in the same folder, flushed and renamed over
// path, so on false the previous file is left exactly as it was and no
// temporary file remains. A replaced file keeps its permission bits; a new one
// is created 0600.
// When path is a symbolic link the file it leads to is replaced, not the link.
// An existing target that is not a regular file, or that the caller may not
// write (access W_OK), is refused, so a read-only record is never replaced.
// The folder must exist already; it is never created.
bool WriteUtf8TextFile(const std::string& path, std::string_view text);

// Reads the whole file at path into text, dropping one leading byte-order mark.
// Malformed UTF-8 becomes U+FFFD (maximal subparts), so text is always valid
// UTF-8. False (text empty) when the file cannot be opened or read, or is
// longer than kMaxTextFileBytes; its content is then not read.
bool ReadUtf8TextFile(const std::string& path, std::string& text);

// Replaces path with bytes atomically, as WriteUtf8TextFile does, without the
// mark or any conversion. newFileMode applies, exactly (no umask), when path
// does not exist yet.
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         unsigned newFileMode = 0600);

// Turns bytes into valid UTF-8, replacing each maximal subpart of an ill-formed
// sequence by U+FFFD (EF BF BD), as the WHATWG decoder does.
std::string DecodeUtf8Lossy(std::string_view bytes);

}  // namespace kelvarin
