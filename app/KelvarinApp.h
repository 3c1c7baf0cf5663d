// CKelvarinApp: the application object. Start-up, the main loop and shutdown.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/AppSettings.h"
#include "app/CommandLine.h"
#include "frame/MainFrame.h"
#include "platform/Desktop.h"

namespace kelvarin {

class CKelvarinApp {
  public:
    // Ways for automated tests to reach into a real run.
    struct Hooks {
        CMainFrame::ShellDecorator decorateShell;
        std::function<std::string()> executableFolder;  // default: the running executable's
        std::function<void(CKelvarinApp&)> started;     // runs once start-up is complete
    };

    explicit CKelvarinApp(std::unique_ptr<platform::IDesktop> desktop, Hooks hooks = {});
    ~CKelvarinApp();
    CKelvarinApp(const CKelvarinApp&) = delete;
    CKelvarinApp& operator=(const CKelvarinApp&) = delete;

    // The whole run: the command line, start-up, the main loop, shutdown.
    // Returns the process's exit status.
    int Run(int argc, char** argv);

    bool InitInstance();
    int ExitInstance();

    CMainFrame* GetMainFrame() { return m_frame.get(); }
    CAppSettings& Settings() { return m_settings; }

  private:
    // Creates the main window with its view, ties the view to the settings and
    // starts loading the form (with the record named on the command line).
    // False when the window cannot be made.
    bool CreateMainWindow();
    // Removes what saves killed before their end left in the known record
    // folders and in the recovery copies' folder, however the last run ended.
    void RemoveAbandonedSaves() const;
    // Writes the settings file. The first failure of a run is told: in a
    // message while the window is open, on standard error after it closed.
    void SaveSettings();
    // Tells a failed write of the settings file, unless one was told already.
    void TellSettingsFailure(const Status& saved);

    std::unique_ptr<platform::IDesktop> m_desktop;
    Hooks m_hooks;
    CCommandLineInfo m_cmdInfo;
    CAppSettings m_settings;
    std::unique_ptr<CMainFrame> m_frame;
    bool m_started = false;
    bool m_settingsFailureTold = false;
};

}  // namespace kelvarin
