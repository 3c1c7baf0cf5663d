#include "records/StorageLocations.h"

#include <glib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace kelvarin {
namespace {

constexpr int kFolderMode = 0700;

// Link targets are usually short; the buffer doubles until one fits.
constexpr std::size_t kFirstLinkBuffer = 256;

// Creates folder with its parents, and takes back from group and others what
// an existing folder of ours still gave them.
void MakePrivateFolder(const std::string& folder) {
    g_mkdir_with_parents(folder.c_str(), kFolderMode);
    struct stat info;
    if (lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
        (info.st_mode & 07777) != kFolderMode) {
        chmod(folder.c_str(), kFolderMode);
    }
}

}  // namespace

std::string DataFolderIn(const char* userDataFolder) {
    if (userDataFolder == nullptr || *userDataFolder == '\0') {
        return ".";
    }
    std::string folder = userDataFolder;
    while (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    folder += "/Ostrowen/Kelvarin";
    MakePrivateFolder(folder);
    return folder;
}

std::string GetDataFolder() {
    return DataFolderIn(g_get_user_data_dir());
}

std::string GetDriversFolder() {
    std::string folder = GetDataFolder() + "/Drivers";
    MakePrivateFolder(folder);
    return folder;
}

std::string GetRecoveryFolder() {
    return GetDataFolder() + "/Recovery";
}

std::string GetExaminerDefaultsPath() {
    return GetDataFolder() + "/medical-examiner-defaults.json";
}

bool ReadLinkTarget(const std::string& linkPath, std::string& target) {
    target.clear();
    std::string buffer(kFirstLinkBuffer, '\0');
    for (;;) {
        const ssize_t length = readlink(linkPath.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            return false;
        }
        // A target that fills the buffer may have been cut short.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            target = std::move(buffer);
            return !target.empty();
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string GetExecutableFolder() {
    std::string executable;
    if (!ReadLinkTarget("/proc/self/exe", executable)) {
        return "";
    }
    const std::size_t slash = executable.rfind('/');
    if (slash == std::string::npos) {
        return "";
    }
    return slash == 0 ? "/" : executable.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

std::string PathIn(const std::string& folder, const std::string& name) {
    gchar* path = g_build_filename(folder.c_str(), name.c_str(), nullptr);
    std::string result(path);
    g_free(path);
    return result;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace kelvarin
