#include "records/Env.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace kelvarin {
namespace {

// The result of a call that returns -1 with errno, retried after signals.
template <class Call>
int Retry(Call call) {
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
    int CreateTemporaryFile(std::string& pathTemplate, int& fd) override {
        return Retry([&] { return fd = mkostemp(pathTemplate.data(), O_CLOEXEC); });
    }

    int OpenForReading(const std::string& path, int& fd) override {
        return Retry(
            [&] { return fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
    }

    int Lock(int fd, bool wait) override {
        return Retry([&] { return flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB); });
    }

    int Write(int fd, const iovec* pieces, int count, std::size_t& written) override {
        ssize_t result = 0;
        const int error =
            Retry([&] { return result = writev(fd, pieces, std::min(count, IOV_MAX)); });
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
};

}  // namespace

Env& Env::Default() {
    static PosixEnv env;
    return env;
}

}  // namespace kelvarin
