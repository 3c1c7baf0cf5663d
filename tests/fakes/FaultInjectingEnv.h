// An Env that passes every call on to the operating system, except the ones
// a test tells it to fail: one kind of call with a chosen error number, or
// writes cut off after a number of bytes (the rest refused with ENOSPC, as
// on a full disk). It also keeps the order of the calls it saw.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "records/Env.h"

namespace kelvarin::testing {

class FaultInjectingEnv final : public Env {
  public:
    enum class Call {
        kCreateTemporaryFile,
        kOpenForReading,
        kOpenForReadingNoFollow,
        kLock,
        kWrite,
        kRead,
        kStat,
        kSync,
        kClose,
        kRename,
        kRemove,
        kSyncFolder,
        kListFolder,
        kOpenLockFile,
        kStatPath,
        kCheckWritable,
        kSetMode,
        kSetPathMode,
        kSetOwner,
        kCreateFolder,
        kReadLink,
        kExecutablePath,
    };

    // Every call of kind `call` fails with `error` (no effect on disk).
    void Fail(Call call, int error) {
        m_failing = call;
        m_error = error;
        m_failingSet = true;
    }
    // Writes take this many bytes in all; the write that reaches the limit is
    // short, and every later one fails with ENOSPC.
    void CutWritesAfter(std::size_t bytes) { m_writeLimit = bytes; }

    // The calls made so far, in order, failed ones included.
    const std::vector<Call>& Calls() const { return m_calls; }

    int CreateTemporaryFile(std::string& pathTemplate, int& fd) override;
    int OpenForReading(const std::string& path, int& fd) override;
    int OpenForReadingNoFollow(const std::string& path, int& fd) override;
    int Lock(int fd, bool wait) override;
    int Write(int fd, const iovec* pieces, int count, std::size_t& written) override;
    int Read(int fd, const iovec* pieces, int count, std::size_t& got) override;
    int Stat(int fd, struct stat& info) override;
    int Sync(int fd) override;
    int Close(int fd) override;
    int Rename(const std::string& from, const std::string& to) override;
    int Remove(const std::string& path) override;
    int SyncFolder(const std::string& folder) override;
    int ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) override;
    int OpenLockFile(const std::string& path, int& fd) override;
    int StatPath(const std::string& path, struct stat& info, bool followLinks) override;
    int CheckWritable(const std::string& path) override;
    int SetMode(int fd, mode_t mode) override;
    int SetPathMode(const std::string& path, mode_t mode) override;
    int SetOwner(int fd, uid_t owner, gid_t group) override;
    int CreateFolder(const std::string& path, mode_t mode) override;
    int ReadLink(const std::string& path, std::string& target) override;
    int ExecutablePath(std::string& path) override;

  private:
    // Notes the call; its injected error, or 0 to go on to the system.
    int Injected(Call call);
    // The injected error of call, or what the system's call gives.
    template <class SystemCall>
    int Passed(Call call, SystemCall system);

    Env& m_system = Env::Default();
    std::vector<Call> m_calls;
    Call m_failing = Call::kCreateTemporaryFile;
    int m_error = 0;
    bool m_failingSet = false;
    std::size_t m_writeLimit = static_cast<std::size_t>(-1);
    std::size_t m_written = 0;
};

}  // namespace kelvarin::testing
