#include "records/StorageLocations.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "records/Env.h"

namespace kelvarin {
namespace {

constexpr int kFolderMode = 0700;

// Creates folder with its parents, and takes back from group and others what
// an existing folder of ours still gave them.
// A folder that cannot be made is not reported here: writing a file into it
// fails then, and says why.
void MakePrivateFolder(const std::string& folder) {
    Env& env = Env::Default();
    // Each parent in turn, then the folder itself.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (part.back() != '/') {
            // EEXIST for a folder that is there already.
            (void)env.CreateFolder(part, kFolderMode);
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat info;
    if (env.StatPath(folder, info, false) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == geteuid() && (info.st_mode & 07777) != kFolderMode) {
        (void)env.SetPathMode(folder, kFolderMode);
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

std::string GetExecutableFolder() {
    std::string executable;
    if (Env::Default().ExecutablePath(executable) != 0 || executable.empty()) {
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
