// The operating system as storage uses it: the calls that create, write,
// flush, rename, lock, list and remove files and folders, and read them back.
// Storage reaches the disk only through an Env, so that a test can make any of these calls
// fail, or cut a write short, and see what the caller leaves behind.
//
// Every call returns 0 on success or the system's error number (errno) on
// failure, after retrying what a signal interrupted; failure leaves nothing
// open and nothing created. The caller owns each descriptor it is given and
// gives it back with Close. An Env holds no state of its own and may be used
// from any thread.
#pragma once

#include <sys/stat.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvarin {

// What a folder entry is, as the entry itself says: a symbolic link is a
// link, whatever it leads to.
enum class FileType { kRegular, kFolder, kLink, kOther };

// One entry of a folder listing.
struct FolderEntry {
    std::string name;  // the name alone, never "." or ".."
    FileType type = FileType::kOther;
};

class Env {
  public:
    virtual ~Env() = default;

    // The operating system itself.
    static Env& Default();

    // Creates and opens a new, empty file (mode 0600, close-on-exec) from
    // pathTemplate, whose last six characters are "XXXXXX" and are replaced
    // in place by the name's unique part.
    virtual int CreateTemporaryFile(std::string& pathTemplate, int& fd) = 0;
    // Opens path for reading, close-on-exec and without waiting: opening a
    // FIFO or a device returns at once.
    virtual int OpenForReading(const std::string& path, int& fd) = 0;
    // The same, but fails (ELOOP) when path itself is a symbolic link.
    virtual int OpenForReadingNoFollow(const std::string& path, int& fd) = 0;
    // Opens path for reading and writing, creating it (mode 0600) when it is
    // not there, to hold a lock on; fails (ELOOP) when path is a symbolic link.
    virtual int OpenLockFile(const std::string& path, int& fd) = 0;
    // Takes the exclusive advisory lock (flock) on fd; EWOULDBLOCK when
    // another holds it and wait is false.
    virtual int Lock(int fd, bool wait) = 0;
    // Writes the pieces at fd's position, once: written may be less than
    // their sum (a short write) and is then not an error.
    virtual int Write(int fd, const iovec* pieces, int count, std::size_t& written) = 0;
    // Reads into the pieces from fd's position, once: got is 0 at the end.
    virtual int Read(int fd, const iovec* pieces, int count, std::size_t& got) = 0;
    // What fstat says of fd.
    virtual int Stat(int fd, struct stat& info) = 0;
    // What stat says of path, or lstat when followLinks is false.
    virtual int StatPath(const std::string& path, struct stat& info, bool followLinks) = 0;
    // 0 when this process may write path (access W_OK), else why not.
    virtual int CheckWritable(const std::string& path) = 0;
    // Sets fd's permission bits exactly (fchmod).
    virtual int SetMode(int fd, mode_t mode) = 0;
    // Sets path's permission bits exactly (chmod).
    virtual int SetPathMode(const std::string& path, mode_t mode) = 0;
    // Gives fd's file to owner and group (fchown).
    virtual int SetOwner(int fd, uid_t owner, gid_t group) = 0;
    // Flushes fd's content and metadata to the disk (fsync).
    virtual int Sync(int fd) = 0;
    // Closes fd; it is closed even when an error is returned.
    virtual int Close(int fd) = 0;
    // Renames from to to, replacing to atomically.
    virtual int Rename(const std::string& from, const std::string& to) = 0;
    // Removes the file at path (unlink).
    virtual int Remove(const std::string& path) = 0;
    // Creates the folder path with mode (mkdir, which the umask narrows);
    // EEXIST when something is there already.
    virtual int CreateFolder(const std::string& path, mode_t mode) = 0;
    // The target of the symbolic link at path, of any length (readlink).
    virtual int ReadLink(const std::string& path, std::string& target) = 0;
    // The path of the running program's executable.
    virtual int ExecutablePath(std::string& path) = 0;
    // Flushes the folder's entries, so that a rename in it lasts a crash.
    virtual int SyncFolder(const std::string& folder) = 0;
    // Replaces entries with the folder's entries, in the order the system
    // gives them. An entry removed while the folder is read may be left out;
    // on failure entries is empty.
    virtual int ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) = 0;
};

}  // namespace kelvarin
