#include "app/KelvarinApp.h"

#include <glib.h>

#include <algorithm>
#include <set>

#include "base/GLibPtr.h"
#include "host/Format.h"
#include "host/ReportingReminder.h"
#include "records/AtomicFile.h"
#include "records/StorageLocations.h"
#include "res/Resources.h"
#include "res/Strings.h"

namespace kelvarin {
namespace {

// How many records File > Recent Records lists.
constexpr int kRecentRecords = 10;

}  // namespace

CKelvarinApp::CKelvarinApp(std::unique_ptr<platform::IDesktop> desktop, Hooks hooks)
    : m_desktop(std::move(desktop)),
      m_hooks(std::move(hooks)),
      m_settings(CAppSettings::DefaultPath()) {
    if (!m_hooks.executableFolder) {
        m_hooks.executableFolder = GetExecutableFolder;
    }
}

CKelvarinApp::~CKelvarinApp() = default;

int CKelvarinApp::Run(int argc, char** argv) {
    if (const auto status = RunWithoutWindow(argc, argv, m_settings.Path(), m_cmdInfo)) {
        return *status;
    }
    std::string error;
    // Without a display or a web engine nothing can be shown; nothing is written either.
    if (!m_desktop->Open(error)) {
        m_desktop->ReportStartupFailure(strings::kBrowserInitFailed, kAppTitle);
        return 1;
    }
    m_desktop->Run([this] {
        m_started = InitInstance();
        if (m_started && m_hooks.started) {
            m_hooks.started(*this);
        }
        return m_started;
    });
    const int status = ExitInstance();
    return m_started ? status : 1;
}

bool CKelvarinApp::InitInstance() {
    // The settings are read (and their file created) before any window exists.
    const Status settingsMade = m_settings.Load(m_desktop->RecentFilesEnabled(), kRecentRecords);
    RemoveAbandonedSaves();
    if (!CreateMainWindow()) {
        return false;
    }
    TellSettingsFailure(settingsMade);
    m_frame->Window().ShowMaximized();
    return true;
}

void CKelvarinApp::RemoveAbandonedSaves() const {
    // A save killed before its rename leaves a temporary copy of the record
    // beside it; these are the folders records are known to be saved in. A
    // recovery copy's write killed the same way leaves one in its folder.
    std::set<std::string> folders{GetDataFolder(), GetDriversFolder(), GetRecoveryFolder()};
    for (const std::string& file : m_settings.RecentFiles()) {
        folders.insert(GCharPtr(g_path_get_dirname(file.c_str())).get());
    }
    for (const std::string& folder : m_settings.RegisterFolders()) {
        folders.insert(folder);
    }
    for (const std::string& folder : folders) {
        // Nothing the examiner can act on at start-up: a folder of a recent
        // record may be on a disk not mounted now. Said on the terminal.
        int removed = 0;
        if (const Status status = RemoveAbandonedTemporaryFiles(folder, removed); !status.ok()) {
            g_printerr("kelvarin: %s\n", status.ToString().c_str());
        }
    }
}

bool CKelvarinApp::CreateMainWindow() {
    m_frame = std::make_unique<CMainFrame>();
    if (!m_frame->Create(*m_desktop, strings::kStartupTitle, m_hooks.executableFolder,
                         m_hooks.decorateShell)) {
        m_frame.reset();
        m_desktop->ReportStartupFailure(strings::kBrowserInitFailed, kAppTitle);
        return false;
    }
    CKelvarinView::SettingsHooks hooks;
    hooks.registerFolders = [this] { return m_settings.RegisterFolders(); };
    hooks.addRegisterFolder = [this](const std::string& folder) {
        std::vector<std::string> folders = m_settings.RegisterFolders();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
            m_settings.SetRegisterFolders(std::move(folders));
            SaveSettings();
        }
    };
    hooks.recordUsed = [this](const std::string& path) { m_settings.AddToRecentFileList(path); };
    hooks.recentRecords = [this] { return m_settings.RecentFiles(); };
    hooks.zoomChanged = [this](double zoom) { m_settings.SetZoom(zoom); };
    m_frame->View().SetSettingsHooks(std::move(hooks));
    m_frame->View().UpdateRecentMenu();
    m_frame->View().SetZoom(m_settings.Zoom());
    // A record named on the command line joins the recent list only once it
    // has opened, as every other record does.
    // The reminder reads the register's folders as they are at start.
    m_frame->View().SetReportingCheck(
        [folders =
             reg::RegisterFolders(m_settings.RegisterFolders())](const std::atomic<bool>& cancel) {
            return CheckReporting(reg::DefaultIndexPath(), folders, reg::TodayIso(), &cancel);
        });
    m_frame->View().OnInitialUpdate(m_cmdInfo.fileName);
    return true;
}

int CKelvarinApp::ExitInstance() {
    m_frame.reset();
    if (m_settings.Loaded()) {
        SaveSettings();
    }
    return 0;
}

void CKelvarinApp::SaveSettings() {
    TellSettingsFailure(m_settings.Save());
}

void CKelvarinApp::TellSettingsFailure(const Status& saved) {
    if (saved.ok() || m_settingsFailureTold) {
        return;
    }
    m_settingsFailureTold = true;
    const std::string message = Format(strings::kSettingsSaveFailedFormat, saved.ToString());
    if (m_frame) {
        m_frame->Shell().ShowMessage(message, platform::MessageIcon::kWarning, kAppTitle);
    } else {
        g_printerr("kelvarin: %s\n", message.c_str());
    }
}

}  // namespace kelvarin
