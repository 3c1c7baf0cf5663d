// The settings the application keeps between runs: the recently opened files
// and the driver register's further folders, in a key file under the user's
// config folder.
#pragma once

#include <string>
#include <vector>

#include "records/Status.h"

namespace kelvarin {

class CAppSettings {
  public:
    // path: the key file, e.g. $XDG_CONFIG_HOME/Ostrowen/Kelvarin.conf.
    explicit CAppSettings(std::string path);

    // Creates the file's folder and reads the file, creating it when missing.
    // A file that cannot be parsed is set aside (renamed with a ".bad" suffix)
    // and the defaults are used: the settings are always usable afterwards.
    // The Status says why a missing or set-aside file could not be written
    // anew (then nothing will be kept). The recent-file list is neither read
    // nor kept when keepRecent is false.
    Status Load(bool keepRecent, int maxRecent);

    // Puts path first in the recent-file list (no-op when the list is not kept).
    void AddToRecentFileList(const std::string& path);

    // Rewrites the file atomically; on failure the file is as it was and the
    // Status says why. Another instance may have saved since this one loaded:
    // the register's folders it added are kept (and taken into this object),
    // while a folder this instance removed stays removed.
    Status Save();

    // The folders the driver register lists besides the drivers folder.
    const std::vector<std::string>& RegisterFolders() const { return m_registerFolders; }
    void SetRegisterFolders(std::vector<std::string> folders) {
        m_registerFolders = std::move(folders);
    }

    // Reads only the register's folders from the key file at path, changing
    // nothing on disk: none when the file is missing or cannot be parsed.
    static std::vector<std::string> ReadRegisterFolders(const std::string& path);

    bool Loaded() const { return m_loaded; }
    const std::vector<std::string>& RecentFiles() const { return m_recent; }
    // The form's zoom (1 for the page's own size).
    double Zoom() const { return m_zoom; }
    void SetZoom(double zoom) { m_zoom = zoom; }
    const std::string& Path() const { return m_path; }

    // The default location of the key file.
    static std::string DefaultPath();

  private:
    std::string m_path;
    bool m_loaded = false;
    bool m_keepRecent = false;
    int m_maxRecent = 0;
    std::vector<std::string> m_recent;
    double m_zoom = 1;
    std::vector<std::string> m_registerFolders;
    // The register's folders as the file held them at the last load or save.
    std::vector<std::string> m_knownFolders;
};

}  // namespace kelvarin
