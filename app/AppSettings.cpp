/*
 * Keeps the application's settings in a GLib key file: numbered recent-file keys, an optional zoom
 * and a string list of register folders. Load puts every member back to its default, then reads
 * the file; a missing file is written anew and an unparsable one is renamed aside first. Save
 * merges in folders another writer added, then writes the whole file atomically. m_knownFolders
 * holds the folder list as the file had it at the last load or successful save, which lets the
 * merge tell a folder added elsewhere from one removed here.
 */
#include "app/AppSettings.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>

#include "base/GLibPtr.h"
#include "records/AtomicFile.h"
#include "res/Resources.h"

namespace kelvarin {
namespace {

constexpr char kRecentGroup[] = "Recent File List";
constexpr char kSettingsGroup[] = "Settings";
constexpr char kZoomKey[] = "Zoom";
constexpr char kRegisterGroup[] = "Driver Register";
constexpr char kRegisterFoldersKey[] = "Folders";

// Keys are numbered from 1 ("File1" for index 1), matching the loop bounds in Load and the i + 1
// in Save.
std::string RecentKey(int index) {
    return "File" + std::to_string(index);
}

// A missing group or key gives a null list and so an empty vector; empty entries are dropped.
std::vector<std::string> RegisterFoldersOf(GKeyFile* file) {
    std::vector<std::string> folders;
    const GStrvPtr list(
        g_key_file_get_string_list(file, kRegisterGroup, kRegisterFoldersKey, nullptr, nullptr));
    for (gchar** each = list.get(); each != nullptr && *each != nullptr; ++each) {
        if (**each != '\0') {
            folders.emplace_back(*each);
        }
    }
    return folders;
}

}  // namespace

CAppSettings::CAppSettings(std::string path) : m_path(std::move(path)) {}

std::string CAppSettings::DefaultPath() {
    GCharPtr path(g_build_filename(g_get_user_config_dir(), kCompanyName,
                                   (std::string(kAppTitle) + ".conf").c_str(), nullptr));
    return path.get();
}

Status CAppSettings::Load(bool keepRecent, int maxRecent) {
    // Set before anything can fail, so Loaded() is true even when the file could be neither read
    // nor written.
    m_loaded = true;
    m_keepRecent = keepRecent;
    m_maxRecent = maxRecent;
    // Every member is reset first, so a second Load carries nothing over from the first.
    m_recent.clear();
    m_zoom = 1;
    m_registerFolders.clear();
    m_knownFolders.clear();

    GCharPtr folder(g_path_get_dirname(m_path.c_str()));
    // The folder is made owner-only; the result is not checked here.
    g_mkdir_with_parents(folder.get(), 0700);

    GKeyFilePtr file(g_key_file_new());
    GError* error = nullptr;
    if (!g_key_file_load_from_file(file.get(), m_path.c_str(), G_KEY_FILE_NONE, &error)) {
        // Only a missing file is told apart; any other load error counts as corrupt and the file
        // is renamed aside.
        const bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
        g_clear_error(&error);
        if (!missing) {
            // Unreadable or corrupt: keep it for the user to look at, start afresh.
            g_rename(m_path.c_str(), (m_path + ".bad").c_str());
        }
        // Writes a fresh file holding the defaults just set; the returned Status is the only sign
        // that this failed.
        return Save();
    }
    if (m_keepRecent) {
        // Keys File1 to FilemaxRecent are read in order and missing or empty ones are skipped, so
        // gaps close up: with File1 and File3 set, m_recent holds two entries. Keys past maxRecent
        // are ignored.
        for (int i = 1; i <= m_maxRecent; ++i) {
            GCharPtr value(
                g_key_file_get_string(file.get(), kRecentGroup, RecentKey(i).c_str(), nullptr));
            if (value != nullptr && *value != '\0') {
                m_recent.emplace_back(value.get());
            }
        }
    }
    // A missing or non-numeric key reads as 0; that, and any negative value, fall back to 1.
    const double zoom = g_key_file_get_double(file.get(), kSettingsGroup, kZoomKey, nullptr);
    m_zoom = zoom > 0 ? zoom : 1;
    m_registerFolders = RegisterFoldersOf(file.get());
    // The snapshot Save compares against to see which folders another writer added.
    m_knownFolders = m_registerFolders;
    return Status::Ok();
}

// Any load failure gives no folders; unlike Load, nothing on disk is created or renamed.
std::vector<std::string> CAppSettings::ReadRegisterFolders(const std::string& path) {
    GKeyFilePtr file(g_key_file_new());
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        return {};
    }
    return RegisterFoldersOf(file.get());
}

void CAppSettings::AddToRecentFileList(const std::string& path) {
    if (!m_keepRecent || m_maxRecent <= 0) {
        return;
    }
    // Erasing first keeps each path once, so opening the second entry again moves it to the front;
    // the resize then drops the oldest beyond the limit.
    std::erase(m_recent, path);
    m_recent.insert(m_recent.begin(), path);
    if (m_recent.size() > static_cast<std::size_t>(m_maxRecent)) {
        m_recent.resize(static_cast<std::size_t>(m_maxRecent));
    }
}

Status CAppSettings::Save() {
    // Folders another instance added since this one last read the file.
    std::vector<std::string> folders = m_registerFolders;
    // A folder on disk is added only if this object had not seen it at its last load or save and
    // does not hold it already. With known {A,B}, held {A} after B was removed here, and disk
    // {A,B,C}, the result is {A,C}.
    for (std::string& each : ReadRegisterFolders(m_path)) {
        if (std::ranges::find(m_knownFolders, each) == m_knownFolders.end() &&
            std::ranges::find(folders, each) == folders.end()) {
            folders.push_back(std::move(each));
        }
    }
    // The merged list is taken into the object even when the write below fails.
    m_registerFolders = std::move(folders);

    // An empty key file is built, so any key not set below disappears from disk.
    GKeyFilePtr file(g_key_file_new());
    for (std::size_t i = 0; i < m_recent.size(); ++i) {
        g_key_file_set_string(file.get(), kRecentGroup, RecentKey(static_cast<int>(i) + 1).c_str(),
                              m_recent[i].c_str());
    }
    // Zoom 1 is left out; Load reads a missing key back as 1.
    if (m_zoom != 1) {
        g_key_file_set_double(file.get(), kSettingsGroup, kZoomKey, m_zoom);
    }
    if (!m_registerFolders.empty()) {
        // The pointers point into m_registerFolders' strings, which do not change during the call.
        std::vector<const gchar*> list;
        for (const std::string& each : m_registerFolders) {
            list.push_back(each.c_str());
        }
        g_key_file_set_string_list(file.get(), kRegisterGroup, kRegisterFoldersKey, list.data(),
                                   list.size());
    }
    GCharPtr data(g_key_file_to_data(file.get(), nullptr, nullptr));
    std::string text(data.get());
    if (!g_key_file_has_group(file.get(), kSettingsGroup)) {
        // The settings group stays in the file even when it holds no value.
        text += std::string("[") + kSettingsGroup + "]\n";
    }
    Status written = WriteFileAtomically(m_path, text, 0600);
    if (written.ok()) {
        // Updated only after a successful write, so after a failed one the next Save still merges
        // against the older snapshot.
        m_knownFolders = m_registerFolders;
    }
    return written;
}

}  // namespace kelvarin
