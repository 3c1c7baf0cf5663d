#include "frame/MainFrame.h"

#include "host/CommandTable.h"
#include "res/Resources.h"

namespace kelvarin {

CMainFrame::~CMainFrame() {
    // The view lets go of the browser control before the window that owns it goes.
    m_view.reset();
}

bool CMainFrame::Create(platform::IDesktop& desktop, const std::string& title,
                        std::function<std::string()> executableFolder,
                        const ShellDecorator& decorateShell) {
    platform::MainWindowDescription description;
    description.title = title;
    description.iconName = kIconName;
    description.iconFiles = GetIconFiles(executableFolder());
    description.menus = BuildMainMenu();
    m_window = desktop.CreateMainWindow(description, *this);
    if (!m_window) {
        return false;
    }
    m_shell = &m_window->Shell();
    if (decorateShell) {
        m_decoratedShell = decorateShell(*m_shell);
        m_shell = m_decoratedShell.get();
    }
    m_view =
        std::make_unique<CKelvarinView>(m_window->Browser(), *m_shell, std::move(executableFolder));
    return true;
}

void CMainFrame::OnCommand(int commandId, int argument) {
    if (commandId == ID_APP_EXIT || commandId == ID_FILE_CLOSE) {
        // The application's exit: close the main window as its close button would.
        m_shell->CloseMainWindow();
        return;
    }
    if (m_view) {
        m_view->OnCommand(commandId, argument);
    }
}

bool CMainFrame::OnCloseRequest() {
    return !m_view || m_view->OnCloseRequest();
}

}  // namespace kelvarin
