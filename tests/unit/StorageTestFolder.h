// A scratch folder for file-system tests, and small helpers to look at files
// without going through the code under test.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarin::storage_test {

// A fresh folder under the system temporary folder, removed with everything
// in it when the object goes away.
class StorageTestFolder {
  public:
    StorageTestFolder() {
        std::string pattern = std::string(g_get_tmp_dir()) + "/kelvarin-storage-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a scratch folder");
        }
        path_ = pattern;
    }
    ~StorageTestFolder() { RemoveTree(path_); }
    StorageTestFolder(const StorageTestFolder&) = delete;
    StorageTestFolder& operator=(const StorageTestFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

    static void RemoveTree(const std::string& root) {
        nftw(
            root.c_str(),
            [](const char* name, const struct stat*, int, FTW*) {
                remove(name);
                return 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
    }

  private:
    std::string path_;
};

// The bytes of the file at path, nothing when it cannot be read.
inline std::optional<std::string> FileBytes(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    if (got < 0) {
        return std::nullopt;
    }
    return bytes;
}

// Creates or truncates path and writes bytes to it; the file is then grown to
// sizeTo with a hole when sizeTo is larger, which costs no disk space.
inline bool PutFile(const std::string& path, std::string_view bytes, mode_t mode = 0600,
                    off_t sizeTo = 0) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        return false;
    }
    bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (ok && sizeTo > static_cast<off_t>(bytes.size())) {
        ok = ftruncate(fd, sizeTo) == 0;
    }
    ok = close(fd) == 0 && ok;
    return ok && chmod(path.c_str(), mode) == 0;
}

// The names in folder, sorted, without "." and "..".
inline std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The permission bits of path, -1 when it does not exist.
inline int ModeOf(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        return -1;
    }
    return static_cast<int>(info.st_mode & 07777);
}

}  // namespace kelvarin::storage_test
