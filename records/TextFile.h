// Record text files: UTF-8 behind a byte-order mark, read and written whole.
//
// Neither function shows anything; each returns a Status naming what failed
// and why, and the caller decides what the user is told.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/Env.h"
#include "records/Status.h"

namespace kelvarin {

// The largest file, mark included, that ReadUtf8TextFile accepts.
inline constexpr std::uint64_t kMaxTextFileBytes = 33554432;

// Whether text, written with its mark, stays within kMaxTextFileBytes, so that
// ReadUtf8TextFile can read it back.
bool FitsTextFile(std::string_view text);

// Replaces the file at path with the byte-order mark EF BB BF followed by text
// (taken as UTF-8; ill-formed sequences are written as U+FFFD), atomically as
// WriteFileAtomically (records/AtomicFile.h) does: on failure the previous
// file is left exactly as it was. A new file is created 0600. Text that would
// not fit (FitsTextFile) is refused, and nothing is written.
Status WriteUtf8TextFile(const std::string& path, std::string_view text, Env& env = Env::Default());

// What ReadUtf8TextFile found out about a file besides its text.
struct TextFileReadReport {
    enum class Failure { kNone, kCannotRead, kTooLarge };
    Failure failure = Failure::kNone;
    int error = 0;  // the system's error number with kCannotRead
    // Where the first byte that is not well-formed UTF-8 is in the file,
    // counted from 1 (the mark included); 0 when every byte is well-formed.
    std::uint64_t firstInvalidByte = 0;
};

// Reads the whole file at path into text, dropping one leading byte-order mark.
// Malformed UTF-8 becomes U+FFFD (maximal subparts), so text is always valid
// UTF-8. Fails (text empty) when the file cannot be opened or read, is not a
// regular file (a FIFO, a device, a socket, a folder), or is longer than
// kMaxTextFileBytes; its content is then not read. The open never waits for a
// writer or a device. report, when not null, says why it failed, or where the
// first malformed byte was.
Status ReadUtf8TextFile(const std::string& path, std::string& text,
                        TextFileReadReport* report = nullptr, Env& env = Env::Default());

// Why a file whose text (as ReadUtf8TextFile read it) has a byte that is not
// UTF-8 at firstInvalidByte is refused: read, each such byte would have
// become U+FFFD, and a save would have written that in its place. A text
// that is otherwise a sound record is named as one in another encoding.
std::string NotUtf8Reason(std::string_view text, std::uint64_t firstInvalidByte);

}  // namespace kelvarin
