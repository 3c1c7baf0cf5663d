// Recovery copies: while the form holds unsaved changes the program keeps the
// record text, and the file it is bound to, in a folder of its own, so a
// crash or a kill loses nothing. Each running instance holds a lock on its own
// copy; a copy whose lock is free was left by an instance that is gone.
//
// Nothing here shows anything; every call returns whether it worked, and a
// write that failed says why. Every file is reached through an Env.
#pragma once

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "records/Env.h"
#include "records/Status.h"

namespace kelvarin {

// What identifies one state of a file: a save by someone else changes at least one.
struct FileStamp {
    long long size = -1;  // -1: no file, or not known
    long long mtimeNs = 0;
    std::string contentHash;
    bool operator==(const FileStamp&) const = default;
};

// One recovery copy as read back.
struct RecoveryCopy {
    std::string id;         // names the copy in its folder
    std::string boundPath;  // the record file the form was bound to, "" for none
    std::string text;       // the record text
    // The bound file as the form last opened or saved it, when the copy was
    // written; size -1 when there was none (or the copy is of an older kind).
    FileStamp stamp;
    std::time_t savedAt = 0;
};

class CRecoveryStore {
  public:
    // folder: where the copies live (created 0700 on the first write; its
    // parent must exist). Its files are reached through env.
    explicit CRecoveryStore(std::string folder, Env& env = Env::Default());
    ~CRecoveryStore();
    CRecoveryStore(const CRecoveryStore&) = delete;
    CRecoveryStore& operator=(const CRecoveryStore&) = delete;

    const std::string& Folder() const { return m_folder; }

    // Replaces this instance's copy atomically (a 0600 file), with the stamp
    // of the bound file as the form last opened or saved it. False when it
    // could not be written, with the reason; an earlier copy is then left as
    // it was.
    Status Write(const std::string& boundPath, const std::string& text,
                 const FileStamp& stamp = {});
    // Removes this instance's copy, if any. The instance's lock stays.
    void Remove();
    // Whether this instance has a copy on disk.
    bool HasCopy() const;

    // The ids of the copies left by instances that are no longer running,
    // oldest first. Leftover locks of such instances without a copy are removed.
    std::vector<std::string> ListOrphans();
    // Takes an orphan's lock, so no other instance offers it meanwhile, and
    // reads it. False when another instance holds it or it cannot be read.
    bool Claim(const std::string& id, RecoveryCopy& copy);
    // Gives up a claimed copy: removed when remove is true, else kept for later.
    void Release(const std::string& id, bool remove);

    // Ends this instance's use of the folder: its copy and its lock file go.
    void RemoveAll();

  private:
    Status TakeOwnLock();
    std::string PathOf(const std::string& id, const char* extension) const;

    std::string m_folder;
    Env& m_env;
    std::string m_id;   // this instance's id
    int m_lockFd = -1;  // this instance's lock, once taken
    bool m_hasCopy = false;
    std::map<std::string, int> m_claims;  // claimed orphans' locks
};

// The bytes of a recovery copy file and back. Parse is false for anything
// that is not such a file; it reads copies written before stamps were kept
// too (their stamp has size -1).
std::string FormatRecoveryCopy(const std::string& boundPath, const std::string& text,
                               const FileStamp& stamp = {});
bool ParseRecoveryCopy(const std::string& bytes, std::string& boundPath, std::string& text,
                       FileStamp* stamp = nullptr);

// The stamp of the file at path with content text (as read); false when it
// cannot be looked at.
bool StampFile(const std::string& path, const std::string& text, FileStamp& stamp,
               Env& env = Env::Default());
// The stamp of the file at path as it is now, read whole; false when it is not there or unreadable.
bool CurrentStamp(const std::string& path, FileStamp& stamp, Env& env = Env::Default());

}  // namespace kelvarin
