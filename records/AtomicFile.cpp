#include "records/AtomicFile.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <new>
#include <string_view>
#include <vector>

#include "records/StorageLocations.h"

namespace kelvarin {
namespace {

// More links than this in a row is a loop, as the kernel counts.
constexpr int kMaxLinkHops = 40;

// The steps of a replacement, as the examiner reads them before the path.
constexpr std::string_view kReplacing = "Replacing";
constexpr std::string_view kCreatingTemporary = "Creating a temporary file beside";
constexpr std::string_view kWriting = "Writing";
constexpr std::string_view kFlushing = "Flushing";
constexpr std::string_view kRenaming = "Renaming the new copy over";

// Writes every byte of the pieces, resuming after partial writes.
int WriteAll(Env& env, int fd, iovec* pieces, int count) {
    for (;;) {
        // Empty pieces are dropped first: writev of nothing returns 0, which
        // would read as a file that takes no more.
        while (count > 0 && pieces->iov_len == 0) {
            ++pieces;
            --count;
        }
        if (count == 0) {
            return 0;
        }
        std::size_t written = 0;
        if (const int error = env.Write(fd, pieces, count, written); error != 0) {
            return error;
        }
        if (written == 0) {
            // A regular file that takes nothing would otherwise spin forever.
            return ENOSPC;
        }
        while (count > 0 && written >= pieces->iov_len) {
            written -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<char*>(pieces->iov_base) + written;
            pieces->iov_len -= written;
        }
    }
}

// Follows symbolic links from path to the name that is finally written: a
// link that leads nowhere yet gives the name it leads to. False on a loop or
// an unreadable link.
bool ResolveLinks(Env& env, std::string& path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info;
        if (env.StatPath(path, info, false) != 0 || !S_ISLNK(info.st_mode)) {
            return true;
        }
        std::string target;
        if (env.ReadLink(path, target) != 0 || target.empty()) {
            return false;
        }
        if (target.front() != '/') {
            target = FolderOf(path) + "/" + target;
        }
        path = std::move(target);
    }
    return false;
}

constexpr std::string_view kSuffix = ".XXXXXX";

// The temporary file a replacement is written to: hidden, beside the target,
// and short enough to be a valid name however long the target's name is.
std::string TemporaryTemplate(const std::string& folder, const std::string& name) {
    constexpr std::size_t kMaxName = NAME_MAX;
    const std::size_t keep = std::min(name.size(), kMaxName - 1 - kSuffix.size());
    std::string result = folder;
    result += "/.";
    result.append(name, 0, keep);
    result += kSuffix;
    return result;
}

// Writes the pieces to a new temporary file beside target and flushes it.
// On success fd is closed and the file is complete on disk; on failure the
// temporary file is gone.
Status WriteTemporaryFile(Env& env, const std::string& path, std::string& temporary, iovec* pieces,
                          int count, mode_t mode, const struct stat* old) {
    int fd = -1;
    if (const int error = env.CreateTemporaryFile(temporary, fd); error != 0) {
        return Status::FromError(kCreatingTemporary, path, error);
    }
    // Held until the file is renamed or removed, so that a clean-up of files
    // left by killed writers can tell this one is still being written.
    (void)env.Lock(fd, true);
    if (old != nullptr && (old->st_uid != geteuid() || old->st_gid != getegid())) {
        // Best effort only: an ordinary user may not give files away, and the
        // content matters more than the owner.
        (void)env.SetOwner(fd, old->st_uid, old->st_gid);
    }
    Status status;
    if (const int error = env.SetMode(fd, mode); error != 0) {
        status = Status::FromError(kWriting, path, error);
    } else if (const int error = WriteAll(env, fd, pieces, count); error != 0) {
        status = Status::FromError(kWriting, path, error);
    } else if (const int error = env.Sync(fd); error != 0) {
        status = Status::FromError(kFlushing, path, error);
    }
    if (const int error = env.Close(fd); error != 0 && status.ok()) {
        status = Status::FromError(kWriting, path, error);
    }
    if (!status.ok()) {
        (void)env.Remove(temporary);
    }
    return status;
}

Status WritePiecesAtomically(const std::string& path, iovec* pieces, int count,
                             unsigned newFileMode, Env& env) {
    std::string target = path;
    if (target.empty()) {
        return Status::Refused(kWriting, path, "no file name was given");
    }
    if (!ResolveLinks(env, target)) {
        return Status::FromError(kReplacing, path, ELOOP);
    }
    const std::size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) {
        return Status::FromError(kWriting, path, EISDIR);
    }
    const std::string folder = FolderOf(target);

    struct stat old;
    bool replacing = false;
    mode_t mode = static_cast<mode_t>(newFileMode & 07777);
    if (const int error = env.StatPath(target, old, true); error == 0) {
        // The rename would succeed through the folder's write permission alone,
        // so the file's own is checked to keep read-only records untouched.
        if (!S_ISREG(old.st_mode)) {
            return Status::Refused(kReplacing, path, "it is not a regular file");
        }
        if (const int denied = env.CheckWritable(target); denied != 0) {
            return Status::FromError(kReplacing, path, denied);
        }
        replacing = true;
        mode = old.st_mode & 07777;
    } else if (error != ENOENT) {
        return Status::FromError(kReplacing, path, error);
    }

    std::string temporary = TemporaryTemplate(folder, name);
    if (Status status = WriteTemporaryFile(env, path, temporary, pieces, count, mode,
                                           replacing ? &old : nullptr);
        !status.ok()) {
        return status;
    }
    if (const int error = env.Rename(temporary, target); error != 0) {
        (void)env.Remove(temporary);
        return Status::FromError(kRenaming, path, error);
    }

    // The new content is in place and flushed; this makes the new name
    // durable too. Some file systems cannot flush a folder, and the previous
    // file is gone by now, so a failure here is not reported.
    (void)env.SyncFolder(folder);
    return Status::Ok();
}
// An empty temporary file this many seconds old is no running writer's.
constexpr time_t kEmptyTemporaryAge = 60;

// What a file of ours starts with: the byte-order mark of record texts, or
// the first line of a recovery copy.
constexpr std::string_view kRecordMark = "\xEF\xBB\xBF";
constexpr std::string_view kRecoveryMark = "KELVARIN-RECOVERY ";

// The mark the temporary file name starts with when TemporaryTemplate made
// it for a record file or a recovery copy; "" for any other name.
std::string_view TemporaryMarkOf(std::string_view name) {
    if (name.size() < 2 + kSuffix.size() || name.front() != '.') {
        return {};
    }
    const std::string_view suffix = name.substr(name.size() - kSuffix.size());
    if (suffix.front() != '.') {
        return {};
    }
    for (const char c : suffix.substr(1)) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) {
            return {};
        }
    }
    const std::string_view target = name.substr(1, name.size() - 1 - kSuffix.size());
    if ((target.size() > 9 && target.ends_with(".kelvarin")) ||
        (target.size() > 5 && target.ends_with(".json"))) {
        return kRecordMark;
    }
    if (target.size() > 9 && target.ends_with(".recovery")) {
        return kRecoveryMark;
    }
    return {};
}

// Removes the file at path when it is an abandoned temporary file that
// starts with mark.
bool RemoveIfAbandoned(Env& env, const std::string& path, std::string_view mark) {
    int fd = -1;
    if (env.OpenForReadingNoFollow(path, fd) != 0) {
        return false;
    }
    bool abandoned = false;
    struct stat info;
    if (env.Stat(fd, info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
        env.Lock(fd, false) == 0) {
        // A writer locks its file before it writes the mark, so a marked file
        // nobody locks is abandoned. An empty one may be a writer's that has
        // not taken its lock yet, unless it is older than any such moment.
        if (info.st_size == 0) {
            abandoned = info.st_mtime + kEmptyTemporaryAge < time(nullptr);
        } else {
            char head[kRecoveryMark.size()];
            iovec piece{head, mark.size()};
            std::size_t got = 0;
            abandoned = env.Read(fd, &piece, 1, got) == 0 && got == mark.size() &&
                        std::string_view(head, got) == mark;
        }
    }
    // Removed while the lock is held, so no writer can be between its check and ours.
    const bool removed = abandoned && env.Remove(path) == 0;
    (void)env.Close(fd);
    return removed;
}

}  // namespace

Status RemoveAbandonedTemporaryFiles(const std::string& folder, int& removed, Env& env) {
    removed = 0;
    std::vector<FolderEntry> entries;
    if (const int error = env.ListFolder(folder, entries); error != 0) {
        // A folder that is not there holds nothing left behind.
        return error == ENOENT
                   ? Status::Ok()
                   : Status::FromError("Looking for unfinished saves in", folder, error);
    }
    for (const FolderEntry& entry : entries) {
        const std::string_view mark = TemporaryMarkOf(entry.name);
        if (!mark.empty() && entry.type == FileType::kRegular &&
            RemoveIfAbandoned(env, folder + "/" + entry.name, mark)) {
            ++removed;
        }
    }
    return Status::Ok();
}

// Running out of memory while the pieces are gathered is reported like any
// other failure, not as an exception.
Status WriteFileAtomically(const std::string& path, std::span<const std::string_view> pieces,
                           unsigned newFileMode, Env& env) {
    try {
        std::vector<iovec> vectors;
        vectors.reserve(pieces.size());
        for (const std::string_view piece : pieces) {
            vectors.push_back({const_cast<char*>(piece.data()), piece.size()});
        }
        return WritePiecesAtomically(path, vectors.data(), static_cast<int>(vectors.size()),
                                     newFileMode, env);
    } catch (const std::bad_alloc&) {
        return Status::FromError(kWriting, path, ENOMEM);
    }
}

Status WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned newFileMode,
                           Env& env) {
    return WriteFileAtomically(path, std::span(&bytes, 1), newFileMode, env);
}

}  // namespace kelvarin
