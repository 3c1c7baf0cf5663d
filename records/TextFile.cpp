#include "records/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fmt/format.h>

#include "records/AtomicFile.h"
#include "res/Strings.h"
#include "text/JsonSyntax.h"
#include "text/Utf8.h"

namespace kelvarin {
namespace {

constexpr std::string_view kMark = "\xEF\xBB\xBF";

constexpr std::string_view kReading = "Reading";
constexpr std::string_view kWriting = "Writing";
constexpr std::string_view kTooLargeReason = "it is larger than the 32 MiB a record file may hold";

// Files are read in pieces this size: few enough system calls for a large
// file, and small enough that each piece is checked for UTF-8 while it is
// still in the cache the kernel copied it into.
constexpr std::size_t kReadChunk = 1024 * 1024;

// One read through env: the count, or -1 with errno set.
ssize_t ReadSome(Env& env, int fd, iovec* pieces, int count) {
    std::size_t got = 0;
    if (const int error = env.Read(fd, pieces, count, got); error != 0) {
        errno = error;
        return -1;
    }
    return static_cast<ssize_t>(got);
}

// How much of the buffer the next read asks for: the last piece takes the
// rest of the buffer, the spare byte included, so that its short count
// already shows the end; fileBytes read so far hold the size limit.
std::size_t NextReadSize(std::size_t room, std::uint64_t fileBytes) {
    const std::size_t want = room <= kReadChunk + kReadChunk / 4 ? room : kReadChunk;
    return std::min<std::uint64_t>(want, kMaxTextFileBytes + 1 - fileBytes);
}

// Reads the open file into text, which the caller empties on false.
//
// The bytes go straight into text's buffer, whose old content is overwritten
// rather than cleared, so a string reused from call to call costs no
// zero-filling. The first read puts the three bytes where a mark would be in
// a side buffer and the rest into text, in one system call: a mark there is
// simply dropped, and only a file without one pays for moving its first
// piece. (Reading the three bytes on their own is simpler, but one system
// call more costs a fifth of the time of a small record.) Each piece is
// checked for UTF-8 right after it is read, while it is still in the cache.
bool ReadOpenFile(Env& env, int fd, std::string& text, TextFileReadReport& report) {
    struct stat info;
    if (const int error = env.Stat(fd, info); error != 0) {
        report.error = error;
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        report.error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // A regular file reads the same with O_NONBLOCK as without (it never makes
    // a read wait), so the flag it was opened with stays.
    const auto reported = static_cast<std::uint64_t>(info.st_size);
    if (reported > kMaxTextFileBytes) {
        report.failure = TextFileReadReport::Failure::kTooLarge;
        return false;
    }
    // Room for one byte more than fstat promised, so that the end of the file
    // is seen without growing the buffer, and a file that grew shows.
    text.resize(static_cast<std::size_t>(reported) + 1 + kMark.size());

    char head[kMark.size()];
    std::size_t want = NextReadSize(text.size() - kMark.size(), kMark.size());
    iovec first[] = {{head, kMark.size()}, {text.data(), want}};
    ssize_t got = ReadSome(env, fd, first, 2);
    if (got < 0) {
        report.error = errno;
        return false;
    }
    // Counted in file bytes, mark included, to hold the size limit; a file
    // that grows while it is read is followed up to one byte past the limit.
    std::uint64_t fileBytes = static_cast<std::uint64_t>(got);
    std::size_t headSize = std::min(static_cast<std::size_t>(got), kMark.size());
    std::size_t filled = static_cast<std::size_t>(got) - headSize;
    // A file that ended before the mark's three bytes did, or gave them slowly.
    while (got > 0 && headSize < kMark.size()) {
        iovec rest{head + headSize, kMark.size() - headSize};
        got = ReadSome(env, fd, &rest, 1);
        if (got < 0) {
            report.error = errno;
            return false;
        }
        headSize += static_cast<std::size_t>(got);
        fileBytes += static_cast<std::uint64_t>(got);
    }
    const bool marked = std::string_view(head, headSize) == kMark;
    if (!marked) {
        std::memmove(text.data() + headSize, text.data(), filled);
        std::memcpy(text.data(), head, headSize);
        filled += headSize;
    }

    std::size_t checked = 0;
    bool wellFormed = true;
    // A regular file that has given all fstat promised and then came up short
    // is at its end. Files that report no size, such as those under /proc,
    // are read until read() returns nothing.
    auto more = [&](std::size_t asked) {
        return got > 0 &&
               (static_cast<std::size_t>(got) == asked || reported == 0 || fileBytes < reported);
    };
    bool reading = more(kMark.size() + want);
    while (true) {
        if (fileBytes > kMaxTextFileBytes) {
            report.failure = TextFileReadReport::Failure::kTooLarge;
            return false;
        }
        if (wellFormed) {
            checked +=
                WellFormedUtf8Prefix(std::string_view(text).substr(checked, filled - checked));
            // A sequence is at most four bytes: with four or more left
            // unchecked the stop was an error, not the end of this piece.
            wellFormed = filled - checked < 4;
        }
        if (!reading) {
            break;
        }
        if (filled == text.size()) {
            text.resize(std::min<std::size_t>(std::max<std::size_t>(2 * text.size(), 64 * 1024),
                                              kMaxTextFileBytes + 1));
        }
        want = NextReadSize(text.size() - filled, fileBytes);
        iovec piece{text.data() + filled, want};
        got = ReadSome(env, fd, &piece, 1);
        if (got < 0) {
            report.error = errno;
            return false;
        }
        fileBytes += static_cast<std::uint64_t>(got);
        filled += static_cast<std::size_t>(got);
        reading = more(want);
    }
    text.resize(filled);
    if (wellFormed) {
        checked += WellFormedUtf8Prefix(std::string_view(text).substr(checked));
        if (checked == filled) {
            return true;
        }
    }
    report.firstInvalidByte = checked + (marked ? kMark.size() : 0) + 1;
    text = DecodeUtf8Lossy(text);
    return true;
}

}  // namespace

bool FitsTextFile(std::string_view text) {
    return text.size() <= kMaxTextFileBytes - kMark.size();
}

Status WriteUtf8TextFile(const std::string& path, std::string_view text, Env& env) {
    try {
        std::string repaired;
        if (!IsWellFormedUtf8(text)) {
            repaired = DecodeUtf8Lossy(text);
            text = repaired;
        }
        if (!FitsTextFile(text)) {
            return Status::Refused(kWriting, path, kTooLargeReason);
        }
        const std::string_view pieces[] = {kMark, text};
        return WriteFileAtomically(path, pieces, 0600, env);
    } catch (const std::bad_alloc&) {
        return Status::FromError(kWriting, path, ENOMEM);
    }
}

Status ReadUtf8TextFile(const std::string& path, std::string& text, TextFileReadReport* report,
                        Env& env) {
    TextFileReadReport found;
    // text is not cleared up front: its bytes are read over, which saves
    // zero-filling a reused buffer; every way out with a failure clears it.
    int fd = -1;
    bool ok = false;
    if (const int error = env.OpenForReading(path, fd); error != 0) {
        found.error = error;
    } else {
        try {
            ok = ReadOpenFile(env, fd, text, found);
        } catch (const std::bad_alloc&) {
            found.error = ENOMEM;
            ok = false;
        }
        (void)env.Close(fd);
    }
    if (!ok && found.failure == TextFileReadReport::Failure::kNone) {
        found.failure = TextFileReadReport::Failure::kCannotRead;
    }
    if (report != nullptr) {
        *report = found;
    }
    if (ok) {
        return Status::Ok();
    }
    text.clear();
    text.shrink_to_fit();
    if (found.failure == TextFileReadReport::Failure::kTooLarge) {
        return Status::Refused(kReading, path, kTooLargeReason);
    }
    if (found.error == EINVAL) {
        return Status::Refused(kReading, path, "it is not a regular file");
    }
    return Status::FromError(kReading, path, found.error);
}

std::string NotUtf8Reason(std::string_view text, std::uint64_t firstInvalidByte) {
    return FindJsonSyntaxError(text) ? fmt::format(strings::kFileNotTextFormat, firstInvalidByte)
                                     : fmt::format(strings::kRecordNotUtf8Format, firstInvalidByte);
}

}  // namespace kelvarin
