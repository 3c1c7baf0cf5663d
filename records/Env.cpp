/*
 * Supplies the POSIX implementation of Env that the atomic file code goes through, handed out as
 * one static instance by Env::Default. Most operations wrap a call returning -1 with errno in
 * Retry, so callers get 0 or an errno value and never see EINTR; the opened descriptors are
 * close-on-exec. ReadLink and ListFolder fill their output argument in place and leave it empty on
 * failure.
 */
#include "records/Env.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string_view>
#include <utility>

namespace kelvarin {
namespace {

// Starting size for ReadLink's buffer, which doubles from here (256, 512, 1024…) until a target
// fits.
constexpr std::size_t kFirstLinkBuffer = 256;

// The type of a folder entry, asking the file system only when the entry
// does not say; kOther for an entry gone meanwhile.
FileType TypeOf(int folderFd, const dirent& entry) {
    mode_t mode = 0;
    switch (entry.d_type) {
        case DT_REG:
            return FileType::kRegular;
        case DT_DIR:
            return FileType::kFolder;
        case DT_LNK:
            return FileType::kLink;
        // Some file systems leave d_type unfilled; fstatat relative to the folder, without
        // following links, lets a link still report as kLink.
        case DT_UNKNOWN: {
            struct stat info;
            if (fstatat(folderFd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                return FileType::kOther;
            }
            mode = info.st_mode;
            break;
        }
        default:
            return FileType::kOther;
    }
    return S_ISREG(mode)   ? FileType::kRegular
           : S_ISDIR(mode) ? FileType::kFolder
           : S_ISLNK(mode) ? FileType::kLink
                           : FileType::kOther;
}

// The result of a call that returns -1 with errno, retried after signals.
template <class Call>
int Retry(Call call) {
    // Any non-negative result counts as success and is dropped, so callers that need the value
    // store it inside the lambda, as fd = or result = below.
    for (;;) {
        if (call() >= 0) {
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
}

class PosixEnv final : public Env {
  public:
    // mkostemp rewrites the trailing XXXXXX of pathTemplate in place, so afterwards the caller's
    // string names the file actually created.
    int CreateTemporaryFile(std::string& pathTemplate, int& fd) override {
        return Retry([&] { return fd = mkostemp(pathTemplate.data(), O_CLOEXEC); });
    }

    int OpenForReading(const std::string& path, int& fd) override {
        return Retry(
            [&] { return fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
    }

    // O_NOFOLLOW makes a symbolic link fail to open instead of being followed; O_NONBLOCK keeps an
    // open of a FIFO from blocking.
    int OpenForReadingNoFollow(const std::string& path, int& fd) override {
        return Retry([&] {
            return fd = open(path.c_str(),
                             O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
        });
    }

    int OpenLockFile(const std::string& path, int& fd) override {
        return Retry([&] {
            return fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        });
    }

    // Without wait, a lock held elsewhere comes back as EWOULDBLOCK at once; RemoveIfAbandoned
    // reads that as a file still being written.
    int Lock(int fd, bool wait) override {
        return Retry([&] { return flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB); });
    }

    int Write(int fd, const iovec* pieces, int count, std::size_t& written) override {
        ssize_t result = 0;
        // At most IOV_MAX pieces go to one writev; written counts only those, and WriteAll's loop
        // sends the rest on its next pass.
        const int error =
            Retry([&] { return result = writev(fd, pieces, std::min(count, IOV_MAX)); });
        // On failure written is 0, so a caller never advances past bytes it cannot count.
        written = error == 0 ? static_cast<std::size_t>(result) : 0;
        return error;
    }

    int Read(int fd, const iovec* pieces, int count, std::size_t& got) override {
        ssize_t result = 0;
        const int error =
            Retry([&] { return result = readv(fd, pieces, std::min(count, IOV_MAX)); });
        got = error == 0 ? static_cast<std::size_t>(result) : 0;
        return error;
    }

    int Stat(int fd, struct stat& info) override {
        return Retry([&] { return fstat(fd, &info); });
    }

    int StatPath(const std::string& path, struct stat& info, bool followLinks) override {
        return Retry(
            [&] { return followLinks ? stat(path.c_str(), &info) : lstat(path.c_str(), &info); });
    }

    int CheckWritable(const std::string& path) override {
        return Retry([&] { return access(path.c_str(), W_OK); });
    }

    int SetMode(int fd, mode_t mode) override {
        return Retry([&] { return fchmod(fd, mode); });
    }

    int SetPathMode(const std::string& path, mode_t mode) override {
        return Retry([&] { return chmod(path.c_str(), mode); });
    }

    int SetOwner(int fd, uid_t owner, gid_t group) override {
        return Retry([&] { return fchown(fd, owner, group); });
    }

    int Sync(int fd) override {
        return Retry([&] { return fsync(fd); });
    }

    int Close(int fd) override {
        // Linux releases the descriptor even when close reports EINTR, so it
        // is never retried and EINTR is no failure.
        if (close(fd) != 0 && errno != EINTR) {
            return errno;
        }
        return 0;
    }

    int Rename(const std::string& from, const std::string& to) override {
        return Retry([&] { return rename(from.c_str(), to.c_str()); });
    }

    int Remove(const std::string& path) override {
        return Retry([&] { return unlink(path.c_str()); });
    }

    int CreateFolder(const std::string& path, mode_t mode) override {
        return Retry([&] { return mkdir(path.c_str(), mode); });
    }

    int ReadLink(const std::string& path, std::string& target) override {
        target.clear();
        // Link targets are usually short; the buffer doubles until one fits.
        std::string buffer(kFirstLinkBuffer, '\0');
        for (;;) {
            ssize_t length = 0;
            // readlink adds no terminating NUL and returns only the byte count, which is why the
            // buffer is resized to length.
            if (const int error = Retry(
                    [&] { return length = readlink(path.c_str(), buffer.data(), buffer.size()); });
                error != 0) {
                return error;
            }
            // A target that fills the buffer may have been cut short.
            if (static_cast<std::size_t>(length) < buffer.size()) {
                buffer.resize(static_cast<std::size_t>(length));
                target = std::move(buffer);
                return 0;
            }
            // A length equal to the buffer size may be a cut target, so the read is repeated with
            // twice the room.
            buffer.resize(buffer.size() * 2);
        }
    }

    int ExecutablePath(std::string& path) override { return ReadLink("/proc/self/exe", path); }

    // The folder itself is flushed so that a rename inside it, which changes only the folder's
    // entries, survives a crash.
    int SyncFolder(const std::string& folder) override {
        int fd = -1;
        if (const int error = Retry(
                [&] { return fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
            error != 0) {
            return error;
        }
        const int error = Sync(fd);
        close(fd);
        return error;
    }

    int ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) override {
        entries.clear();
        int fd = -1;
        if (const int error = Retry(
                [&] { return fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
            error != 0) {
            return error;
        }
        // On success the DIR owns fd, and closedir releases it; only on failure is fd closed
        // directly.
        DIR* dir = fdopendir(fd);
        if (dir == nullptr) {
            const int error = errno;
            close(fd);
            return error;
        }
        int error = 0;
        for (;;) {
            // readdir returns null both at the end and on error, so errno is cleared first and
            // read afterwards to tell the two apart.
            errno = 0;
            const dirent* entry = readdir(dir);
            if (entry == nullptr) {
                error = errno;
                break;
            }
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            // fd stays valid under the DIR until closedir, so TypeOf can fstatat relative to it.
            entries.push_back({std::string(name), TypeOf(fd, *entry)});
        }
        closedir(dir);
        // An error partway through gives no partial list, matching the empty result of a folder
        // that could not be opened.
        if (error != 0) {
            entries.clear();
        }
        return error;
    }
};

}  // namespace

// The function-local static is built once on the first call and shared by every caller afterwards.
Env& Env::Default() {
    static PosixEnv env;
    return env;
}

}  // namespace kelvarin
