// Where the program keeps its per-user files. Nothing is cached: each call
// asks GLib again and repeats the folder creation (mode 0700, every missing parent).
#pragma once

#include <string>

namespace kelvarin {

// The user data folder followed by "/Ostrowen/Kelvarin", created; "." when
// GLib gives no user data folder (then nothing is created).
std::string GetDataFolder();

// GetDataFolder() followed by "/Drivers", after an attempt to create it.
std::string GetDriversFolder();

// GetDataFolder() followed by "/medical-examiner-defaults.json". The file
// itself is neither created nor looked for.
std::string GetExaminerDefaultsPath();

// GetDataFolder() followed by "/Recovery"; the folder is not created here.
std::string GetRecoveryFolder();

// The file-name part of path: everything after its last "/", extension included.
std::string FileNameOf(const std::string& path);

// folder and name joined by one "/", as GLib builds file names.
std::string PathIn(const std::string& folder, const std::string& name);

// The folder of the reference forms beside the executable.
inline constexpr const char kReferenceFormsFolder[] = "Reference Forms";

// The folder part of path: everything before its last "/"; "/" for a file
// in the root folder and "." for a bare file name.
std::string FolderOf(const std::string& path);

// The folder of the running executable (from /proc/self/exe), "" when it
// cannot be found.
std::string GetExecutableFolder();

// GetDataFolder() for a given user data folder: what GetDataFolder does with
// GLib's answer, which GLib reads once per process. Null or empty gives "."
// and creates nothing; trailing separators of userDataFolder are dropped. An
// existing folder of the user's with a wider mode is tightened to 0700.
std::string DataFolderIn(const char* userDataFolder);

}  // namespace kelvarin
