/*
 * Wraps the default Env so that each call is first noted in m_calls and then either fails with the
 * injected error or goes on to the system. Most methods go through Passed, which asks Injected and
 * calls the lambda only when no error is returned. Write, Read, ListFolder and Close spell the
 * same steps out because they also reset outputs, cap the bytes written, or still close the
 * descriptor. Only one kind of call fails at a time, and a later Fail replaces the earlier one.
 */
#include "fakes/FaultInjectingEnv.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace kelvarin::testing {

int FaultInjectingEnv::Injected(Call call) {
    m_calls.push_back(call);
    // A result of 0 means the call is let through, so Fail with error 0 lets every call pass.
    return m_failingSet && m_failing == call ? m_error : 0;
}

template <class SystemCall>
int FaultInjectingEnv::Passed(Call call, SystemCall system) {
    if (const int error = Injected(call)) {
        return error;
    }
    return system();
}

int FaultInjectingEnv::CreateTemporaryFile(std::string& pathTemplate, int& fd) {
    return Passed(Call::kCreateTemporaryFile,
                  [&] { return m_system.CreateTemporaryFile(pathTemplate, fd); });
}

int FaultInjectingEnv::OpenForReading(const std::string& path, int& fd) {
    return Passed(Call::kOpenForReading, [&] { return m_system.OpenForReading(path, fd); });
}

int FaultInjectingEnv::OpenForReadingNoFollow(const std::string& path, int& fd) {
    return Passed(Call::kOpenForReadingNoFollow,
                  [&] { return m_system.OpenForReadingNoFollow(path, fd); });
}

int FaultInjectingEnv::Lock(int fd, bool wait) {
    return Passed(Call::kLock, [&] { return m_system.Lock(fd, wait); });
}

int FaultInjectingEnv::Write(int fd, const iovec* pieces, int count, std::size_t& written) {
    // Reset first so that a caller that is refused sees no bytes written.
    written = 0;
    if (const int error = Injected(Call::kWrite)) {
        return error;
    }
    // Bytes still allowed under the limit; min keeps this from wrapping if m_written is over the
    // limit. The default limit is the largest size_t, so room is effectively unbounded.
    const std::size_t room = m_writeLimit - std::min(m_written, m_writeLimit);
    // ENOSPC only once nothing fits; the write that reaches the limit returns short instead.
    if (room == 0) {
        return ENOSPC;
    }
    // Only the part that fits goes to the system, the first piece's bytes first.
    std::vector<iovec> fitting;
    // For example, with a limit of 10, 6 already written and pieces of 3 and 5 bytes, room is 4
    // and the system gets pieces of 3 and 1 bytes.
    std::size_t left = room;
    for (int i = 0; i < count && left > 0; ++i) {
        const std::size_t take = std::min(left, pieces[i].iov_len);
        fitting.push_back({pieces[i].iov_base, take});
        left -= take;
    }
    const int error = m_system.Write(fd, fitting.data(), static_cast<int>(fitting.size()), written);
    // Counts what the system actually wrote, which may be less than what was offered.
    m_written += written;
    return error;
}

int FaultInjectingEnv::Read(int fd, const iovec* pieces, int count, std::size_t& got) {
    // Reset first so that an injected failure reports no bytes read.
    got = 0;
    if (const int error = Injected(Call::kRead)) {
        return error;
    }
    return m_system.Read(fd, pieces, count, got);
}

int FaultInjectingEnv::Stat(int fd, struct stat& info) {
    return Passed(Call::kStat, [&] { return m_system.Stat(fd, info); });
}

int FaultInjectingEnv::Sync(int fd) {
    return Passed(Call::kSync, [&] { return m_system.Sync(fd); });
}

int FaultInjectingEnv::Close(int fd) {
    if (const int error = Injected(Call::kClose)) {
        // As the system's close, the descriptor is gone even when it fails.
        m_system.Close(fd);
        return error;
    }
    return m_system.Close(fd);
}

int FaultInjectingEnv::Rename(const std::string& from, const std::string& to) {
    return Passed(Call::kRename, [&] { return m_system.Rename(from, to); });
}

int FaultInjectingEnv::Remove(const std::string& path) {
    return Passed(Call::kRemove, [&] { return m_system.Remove(path); });
}

int FaultInjectingEnv::SyncFolder(const std::string& folder) {
    return Passed(Call::kSyncFolder, [&] { return m_system.SyncFolder(folder); });
}

int FaultInjectingEnv::ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
    // Cleared first so that an injected failure leaves an empty list.
    entries.clear();
    if (const int error = Injected(Call::kListFolder)) {
        return error;
    }
    return m_system.ListFolder(folder, entries);
}

int FaultInjectingEnv::OpenLockFile(const std::string& path, int& fd) {
    return Passed(Call::kOpenLockFile, [&] { return m_system.OpenLockFile(path, fd); });
}

int FaultInjectingEnv::StatPath(const std::string& path, struct stat& info, bool followLinks) {
    return Passed(Call::kStatPath, [&] { return m_system.StatPath(path, info, followLinks); });
}

int FaultInjectingEnv::CheckWritable(const std::string& path) {
    return Passed(Call::kCheckWritable, [&] { return m_system.CheckWritable(path); });
}

int FaultInjectingEnv::SetMode(int fd, mode_t mode) {
    return Passed(Call::kSetMode, [&] { return m_system.SetMode(fd, mode); });
}

int FaultInjectingEnv::SetPathMode(const std::string& path, mode_t mode) {
    return Passed(Call::kSetPathMode, [&] { return m_system.SetPathMode(path, mode); });
}

int FaultInjectingEnv::SetOwner(int fd, uid_t owner, gid_t group) {
    return Passed(Call::kSetOwner, [&] { return m_system.SetOwner(fd, owner, group); });
}

int FaultInjectingEnv::CreateFolder(const std::string& path, mode_t mode) {
    return Passed(Call::kCreateFolder, [&] { return m_system.CreateFolder(path, mode); });
}

int FaultInjectingEnv::ReadLink(const std::string& path, std::string& target) {
    return Passed(Call::kReadLink, [&] { return m_system.ReadLink(path, target); });
}

int FaultInjectingEnv::ExecutablePath(std::string& path) {
    return Passed(Call::kExecutablePath, [&] { return m_system.ExecutablePath(path); });
}

}  // namespace kelvarin::testing
