#include "fakes/FaultInjectingEnv.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace kelvarin::testing {

int FaultInjectingEnv::Injected(Call call) {
    m_calls.push_back(call);
    return m_failingSet && m_failing == call ? m_error : 0;
}

int FaultInjectingEnv::CreateTemporaryFile(std::string& pathTemplate, int& fd) {
    if (const int error = Injected(Call::kCreateTemporaryFile)) {
        return error;
    }
    return m_system.CreateTemporaryFile(pathTemplate, fd);
}

int FaultInjectingEnv::OpenForReading(const std::string& path, int& fd) {
    if (const int error = Injected(Call::kOpenForReading)) {
        return error;
    }
    return m_system.OpenForReading(path, fd);
}

int FaultInjectingEnv::OpenForReadingNoFollow(const std::string& path, int& fd) {
    if (const int error = Injected(Call::kOpenForReadingNoFollow)) {
        return error;
    }
    return m_system.OpenForReadingNoFollow(path, fd);
}

int FaultInjectingEnv::Lock(int fd, bool wait) {
    if (const int error = Injected(Call::kLock)) {
        return error;
    }
    return m_system.Lock(fd, wait);
}

int FaultInjectingEnv::Write(int fd, const iovec* pieces, int count, std::size_t& written) {
    written = 0;
    if (const int error = Injected(Call::kWrite)) {
        return error;
    }
    const std::size_t room = m_writeLimit - std::min(m_written, m_writeLimit);
    if (room == 0) {
        return ENOSPC;
    }
    // Only the part that fits goes to the system, the first piece's bytes first.
    std::vector<iovec> fitting;
    std::size_t left = room;
    for (int i = 0; i < count && left > 0; ++i) {
        const std::size_t take = std::min(left, pieces[i].iov_len);
        fitting.push_back({pieces[i].iov_base, take});
        left -= take;
    }
    const int error = m_system.Write(fd, fitting.data(), static_cast<int>(fitting.size()), written);
    m_written += written;
    return error;
}

int FaultInjectingEnv::Read(int fd, const iovec* pieces, int count, std::size_t& got) {
    got = 0;
    if (const int error = Injected(Call::kRead)) {
        return error;
    }
    return m_system.Read(fd, pieces, count, got);
}

int FaultInjectingEnv::Stat(int fd, struct stat& info) {
    if (const int error = Injected(Call::kStat)) {
        return error;
    }
    return m_system.Stat(fd, info);
}

int FaultInjectingEnv::Sync(int fd) {
    if (const int error = Injected(Call::kSync)) {
        return error;
    }
    return m_system.Sync(fd);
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
    if (const int error = Injected(Call::kRename)) {
        return error;
    }
    return m_system.Rename(from, to);
}

int FaultInjectingEnv::Remove(const std::string& path) {
    if (const int error = Injected(Call::kRemove)) {
        return error;
    }
    return m_system.Remove(path);
}

int FaultInjectingEnv::SyncFolder(const std::string& folder) {
    if (const int error = Injected(Call::kSyncFolder)) {
        return error;
    }
    return m_system.SyncFolder(folder);
}

int FaultInjectingEnv::ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    if (const int error = Injected(Call::kListFolder)) {
        return error;
    }
    return m_system.ListFolder(folder, entries);
}

}  // namespace kelvarin::testing
