/*
 * Keeps each running instance's recovery copy and lock in one folder, as <id>.recovery and
 * <id>.lock, and treats a copy whose lock can be taken as left by an instance that is gone. Write
 * takes the instance's lock before replacing its copy atomically; taking over another copy goes
 * ListOrphans, then Claim, which keeps that copy's lock open in m_claims, then Release.
 * FormatRecoveryCopy and ParseRecoveryCopy convert a copy to bytes and back, and StampFile and
 * CurrentStamp describe the bound record file.
 */
#include "records/RecoveryStore.h"

#include <glib.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <utility>

#include "records/AtomicFile.h"
#include "records/TextFile.h"

namespace kelvarin {
namespace {

// A copy: the magic line, the bound path's length in bytes on a line, the
// path and a line feed, then (since version 2) a line with the bound file's
// stamp, "<size> <mtime in ns> <SHA-256>" or empty, then the record text.
constexpr std::string_view kMagicV1 = "KELVARIN-RECOVERY 1\n";
// Both magic lines are 20 bytes long, so parsing uses kMagic.size() as the header's end for either
// version.
constexpr std::string_view kMagic = "KELVARIN-RECOVERY 2\n";
constexpr char kCopyExtension[] = ".recovery";
constexpr char kLockExtension[] = ".lock";

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() > end.size() && text.substr(text.size() - end.size()) == end;
}

// Opens (creating) and locks path without waiting, into fd; EWOULDBLOCK when
// another holds it.
int LockFile(Env& env, const std::string& path, int& fd) {
    if (const int error = env.OpenLockFile(path, fd); error != 0) {
        return error;
    }
    // On a failed lock the file is closed and fd reset to -1, so a caller never keeps a descriptor
    // without its lock.
    if (const int error = env.Lock(fd, false); error != 0) {
        (void)env.Close(fd);
        fd = -1;
        return error;
    }
    return 0;
}

std::time_t ModifiedAt(Env& env, const std::string& path) {
    struct stat info;
    return env.StatPath(path, info, true) == 0 ? info.st_mtime : 0;
}

// Reads the whole file at path into bytes, as it is: a recovery copy names
// its record's path, which need not be UTF-8.
int ReadWholeFile(Env& env, const std::string& path, std::string& bytes) {
    bytes.clear();
    int fd = -1;
    if (const int error = env.OpenForReading(path, fd); error != 0) {
        return error;
    }
    struct stat info;
    int error = env.Stat(fd, info);
    if (error == 0 && !S_ISREG(info.st_mode)) {
        error = EINVAL;
    }
    char buffer[65536];
    // Reads until a read returns no bytes, in 64 KiB pieces; the size from Stat is only used to
    // reject non-regular files.
    while (error == 0) {
        iovec piece{buffer, sizeof buffer};
        std::size_t got = 0;
        error = env.Read(fd, &piece, 1, got);
        if (error == 0 && got == 0) {
            break;
        }
        bytes.append(buffer, got);
    }
    (void)env.Close(fd);
    if (error != 0) {
        bytes.clear();
    }
    return error;
}

// Reads "<size> <mtime> <hash>" into stamp; false when line is not that.
bool ParseStamp(std::string_view line, FileStamp& stamp) {
    // Each call takes one run of 1 to 19 decimal digits ended by a space and drops both from line;
    // e.g. "12 34 ab" gives 12, then 34, leaving "ab" for the hash.
    const auto number = [&line](long long& value) {
        const std::size_t end = line.find(' ');
        if (end == 0 || end == std::string_view::npos || end > 19) {
            return false;
        }
        value = 0;
        for (const char c : line.substr(0, end)) {
            if (c < '0' || c > '9') {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        line.remove_prefix(end + 1);
        return true;
    };
    FileStamp read;
    // The rest must be a non-empty run of lowercase hex digits; stamp is assigned only after
    // everything parsed, so a bad line leaves it untouched.
    if (!number(read.size) || !number(read.mtimeNs) || line.empty() ||
        line.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
        return false;
    }
    read.contentHash = std::string(line);
    stamp = std::move(read);
    return true;
}

}  // namespace

std::string FormatRecoveryCopy(const std::string& boundPath, const std::string& text,
                               const FileStamp& stamp) {
    // E.g. boundPath "/a/b.kel", a stamp of size -1 and text "x" give "KELVARIN-RECOVERY
    // 2\n8\n/a/b.kel\n\nx"; the byte count lets the path hold line feeds.
    std::string bytes(kMagic);
    bytes += std::to_string(boundPath.size());
    bytes += '\n';
    bytes += boundPath;
    bytes += '\n';
    // A negative size writes an empty stamp line, which ParseRecoveryCopy reads back as the
    // default stamp of size -1.
    if (stamp.size >= 0) {
        bytes += std::to_string(stamp.size) + " " + std::to_string(stamp.mtimeNs) + " " +
                 stamp.contentHash;
    }
    bytes += '\n';
    bytes += text;
    return bytes;
}

bool ParseRecoveryCopy(const std::string& bytes, std::string& boundPath, std::string& text,
                       FileStamp* stampOut) {
    const bool stamped = bytes.compare(0, kMagic.size(), kMagic) == 0;
    if (!stamped && bytes.compare(0, kMagicV1.size(), kMagicV1) != 0) {
        return false;
    }
    const std::size_t lengthEnd = bytes.find('\n', kMagic.size());
    // The length line must hold 1 to 6 digits, so a path is at most 999999 bytes.
    if (lengthEnd == std::string::npos || lengthEnd == kMagic.size() ||
        lengthEnd - kMagic.size() > 6) {
        return false;
    }
    std::size_t length = 0;
    for (std::size_t i = kMagic.size(); i < lengthEnd; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') {
            return false;
        }
        length = length * 10 + static_cast<std::size_t>(bytes[i] - '0');
    }
    const std::size_t pathStart = lengthEnd + 1;
    // The path must be followed by a line feed inside bytes; in a version 1 copy the text starts
    // right after it.
    if (bytes.size() < pathStart + length + 1 || bytes[pathStart + length] != '\n') {
        return false;
    }
    std::size_t textStart = pathStart + length + 1;
    FileStamp stamp;
    if (stamped) {
        const std::size_t stampEnd = bytes.find('\n', textStart);
        if (stampEnd == std::string::npos) {
            return false;
        }
        const std::string_view line(bytes.data() + textStart, stampEnd - textStart);
        // An empty stamp line leaves stamp at size -1; a non-empty line that is not a stamp
        // rejects the whole copy.
        if (!line.empty() && !ParseStamp(line, stamp)) {
            return false;
        }
        textStart = stampEnd + 1;
    }
    // Outputs are assigned only after every check passed, so a rejected copy leaves them as they
    // were.
    boundPath = bytes.substr(pathStart, length);
    text = bytes.substr(textStart);
    if (stampOut != nullptr) {
        *stampOut = std::move(stamp);
    }
    return true;
}

CRecoveryStore::CRecoveryStore(std::string folder, Env& env)
    : m_folder(std::move(folder)), m_env(env) {
    // Appending a random number keeps the id apart from that of an earlier process that had the
    // same pid.
    m_id = std::to_string(getpid()) + "-" + std::to_string(g_random_int());
}

CRecoveryStore::~CRecoveryStore() {
    // Claimed copies' locks are closed, not removed, so their files stay for a later start.
    for (const auto& [id, fd] : m_claims) {
        (void)m_env.Close(fd);
    }
    if (m_lockFd >= 0) {
        (void)m_env.Close(m_lockFd);  // the lock file stays with a copy, for the next start to find
    }
}

std::string CRecoveryStore::PathOf(const std::string& id, const char* extension) const {
    return m_folder + "/" + id + extension;
}

Status CRecoveryStore::TakeOwnLock() {
    if (m_lockFd >= 0) {
        return Status::Ok();
    }
    const std::string path = PathOf(m_id, kLockExtension);
    if (const int error = LockFile(m_env, path, m_lockFd); error != 0) {
        return Status::FromError("Locking", path, error);
    }
    return Status::Ok();
}

Status CRecoveryStore::Write(const std::string& boundPath, const std::string& text,
                             const FileStamp& stamp) {
    // A folder removed while the program runs is made again; its parent is not.
    if (const int error = m_env.CreateFolder(m_folder, 0700); error != 0 && error != EEXIST) {
        return Status::FromError("Creating the folder", m_folder, error);
    }
    struct stat lockInfo;
    // Checked by path before each write because the folder may have been removed and made again
    // above.
    if (m_lockFd >= 0 && m_env.StatPath(PathOf(m_id, kLockExtension), lockInfo, false) != 0) {
        (void)m_env.Close(m_lockFd);  // the lock file went with the folder: take a new one
        m_lockFd = -1;
    }
    if (Status locked = TakeOwnLock(); !locked.ok()) {
        return locked;
    }
    // The header is formatted with empty text and written with text as a second piece, so the file
    // holds exactly FormatRecoveryCopy(boundPath, text, stamp).
    std::string header = FormatRecoveryCopy(boundPath, "", stamp);
    const std::array<std::string_view, 2> pieces{header, text};
    if (Status written = WriteFileAtomically(PathOf(m_id, kCopyExtension), pieces, 0600, m_env);
        !written.ok()) {
        return written;
    }
    m_hasCopy = true;
    return Status::Ok();
}

void CRecoveryStore::Remove() {
    if (m_hasCopy) {
        (void)m_env.Remove(PathOf(m_id, kCopyExtension));
        m_hasCopy = false;
    }
}

bool CRecoveryStore::HasCopy() const {
    return m_hasCopy;
}

void CRecoveryStore::RemoveAll() {
    Remove();
    if (m_lockFd >= 0) {
        (void)m_env.Remove(PathOf(m_id, kLockExtension));
        (void)m_env.Close(m_lockFd);
        m_lockFd = -1;
    }
}

std::vector<std::string> CRecoveryStore::ListOrphans() {
    std::vector<std::string> copies;
    std::vector<std::string> locks;
    std::vector<FolderEntry> entries;
    // A folder that cannot be read holds no copy that could be offered.
    (void)m_env.ListFolder(m_folder, entries);
    for (const FolderEntry& entry : entries) {
        const std::string_view name = entry.name;
        if (EndsWith(name, kCopyExtension)) {
            copies.emplace_back(name.substr(0, name.size() - (sizeof kCopyExtension - 1)));
        } else if (EndsWith(name, kLockExtension)) {
            locks.emplace_back(name.substr(0, name.size() - (sizeof kLockExtension - 1)));
        }
    }
    std::vector<std::string> orphans;
    // An id counts as running when it is this instance's, already claimed here, or its lock cannot
    // be taken now for any reason; a lock that can be taken is closed at once, so listing claims
    // nothing.
    const auto running = [this](const std::string& id) {
        if (id == m_id || m_claims.count(id) != 0) {
            return true;
        }
        int fd = -1;
        if (LockFile(m_env, PathOf(id, kLockExtension), fd) != 0) {
            return true;
        }
        (void)m_env.Close(fd);
        return false;
    };
    for (const std::string& id : copies) {
        if (!running(id)) {
            orphans.push_back(id);
        }
    }
    for (const std::string& id : locks) {
        // A lock without a copy whose owner is gone is removed; a running instance's lock stays.
        if (std::find(copies.begin(), copies.end(), id) == copies.end() && !running(id)) {
            (void)m_env.Remove(PathOf(id, kLockExtension));
        }
    }
    // Oldest modification first; stable_sort keeps the listing order for equal times.
    std::stable_sort(orphans.begin(), orphans.end(), [this](const auto& a, const auto& b) {
        return ModifiedAt(m_env, PathOf(a, kCopyExtension)) <
               ModifiedAt(m_env, PathOf(b, kCopyExtension));
    });
    return orphans;
}

bool CRecoveryStore::Claim(const std::string& id, RecoveryCopy& copy) {
    // Empty ids, ids with '/', which could reach outside the folder, this instance's own id and
    // ids claimed here already are refused.
    if (id.empty() || id.find('/') != std::string::npos || m_claims.count(id) != 0 || id == m_id) {
        return false;
    }
    int fd = -1;
    if (LockFile(m_env, PathOf(id, kLockExtension), fd) != 0) {
        return false;
    }
    const std::string path = PathOf(id, kCopyExtension);
    std::string bytes;
    if (ReadWholeFile(m_env, path, bytes) != 0 ||
        !ParseRecoveryCopy(bytes, copy.boundPath, copy.text, &copy.stamp)) {
        (void)m_env.Close(fd);
        return false;
    }
    copy.id = id;
    copy.savedAt = ModifiedAt(m_env, path);
    // The lock stays open until Release or the destructor, so other instances count this copy as
    // running and do not list it.
    m_claims[id] = fd;
    return true;
}

void CRecoveryStore::Release(const std::string& id, bool remove) {
    const auto claim = m_claims.find(id);
    if (claim == m_claims.end()) {
        return;
    }
    // The copy and its lock file are removed while the lock is still held, then the lock is
    // closed.
    if (remove) {
        (void)m_env.Remove(PathOf(id, kCopyExtension));
        (void)m_env.Remove(PathOf(id, kLockExtension));
    }
    (void)m_env.Close(claim->second);
    m_claims.erase(claim);
}

bool StampFile(const std::string& path, const std::string& text, FileStamp& stamp, Env& env) {
    struct stat info;
    if (env.StatPath(path, info, true) != 0) {
        return false;
    }
    stamp.size = static_cast<long long>(info.st_size);
    // Seconds and nanoseconds combine into nanoseconds: 12 s and 500 ns give 12000000500.
    stamp.mtimeNs = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL +
                    static_cast<long long>(info.st_mtim.tv_nsec);
    // The hash is over text as passed in, not over the file's bytes on disk.
    gchar* hash = g_compute_checksum_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(text.data()), text.size());
    stamp.contentHash = hash;
    g_free(hash);
    return true;
}

bool CurrentStamp(const std::string& path, FileStamp& stamp, Env& env) {
    std::string text;
    // The hash covers the text ReadUtf8TextFile returns, with a leading byte order mark dropped
    // and invalid UTF-8 replaced; a file that cannot be read gives false.
    return ReadUtf8TextFile(path, text, nullptr, env) && StampFile(path, text, stamp, env);
}

}  // namespace kelvarin
