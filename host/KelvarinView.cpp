// The view's commands and dispatch: the command queue, which runs one
// command at a time once the page has taken the input given before it, and
// closing the window, also while a command runs.
#include "host/KelvarinView.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <utility>

#include "host/CommandTable.h"
#include "res/Resources.h"
#include "res/Strings.h"

namespace kelvarin {
namespace {

// Opening or saving a record of up to 32 MiB makes and frees several texts of
// its size. The C library keeps what they leave for later blocks, which keeps
// those copies cheap while the command runs, but afterwards it would go on
// holding well over the record's size: once the commands have ended, the
// memory it holds free goes back to the system.
void ReturnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace

CKelvarinView::CKelvarinView(platform::IBrowserControl& browser, platform::IShell& shell,
                             std::function<std::string()> executableFolder)
    : m_browser(browser),
      m_shell(shell),
      m_page(browser, m_shell, [this] { Defer([this] { LoadFormPage(); }); }),
      m_executableFolder(std::move(executableFolder)),
      m_alive(std::make_shared<char>()) {
    m_browser.SetEvents(this);
}

void CKelvarinView::Shell::ShowMessage(const std::string& text, platform::MessageIcon icon,
                                       const std::string& caption) {
    if (!closing) {
        ForwardingShell::ShowMessage(text, icon, caption);
    }
}

int CKelvarinView::Shell::AskQuestion(const platform::Question& question) {
    return closing ? question.CancelIndex() : ForwardingShell::AskQuestion(question);
}

std::optional<std::string> CKelvarinView::Shell::RunFileDialog(
    const platform::FileDialogRequest& request) {
    return closing ? std::nullopt : ForwardingShell::RunFileDialog(request);
}

std::optional<platform::PrintSetup> CKelvarinView::Shell::RunPrintDialog(
    const std::string& fileName) {
    return closing ? std::nullopt : ForwardingShell::RunPrintDialog(fileName);
}

CKelvarinView::~CKelvarinView() {
    // A command still waiting on the page is freed where it waits.
    m_running.Stop();
    m_reminderCancel = true;
    if (m_reminder.joinable()) {
        m_reminder.join();
    }
    m_register.reset();
    m_browser.SetEvents(nullptr);
}

void CKelvarinView::DispatchCommand(const std::string& name) {
    if (const CommandRow* row = FindCommandByName(name); row != nullptr && row->run != nullptr) {
        RunCommand(*row, 0);
    }
}

void CKelvarinView::OnCommand(int commandId, int argument) {
    if (const CommandRow* row = FindCommandById(commandId); row != nullptr) {
        RunCommand(*row, argument);
    }
}

void CKelvarinView::RunCommand(const CommandRow& row, int argument) {
    if (row.immediate) {
        Task<void> asked = row.run(*this);  // it only asks for something: it ends at once
        return;
    }
    Execute([this, row = &row, argument] {
        if (row->run != nullptr) {
            return row->run(*this);
        }
        return row->runItem != nullptr ? row->runItem(*this, argument) : Ready();
    });
}

void CKelvarinView::Execute(Command op) {
    m_queue.push_back({std::move(op)});
    if (!m_state.Busy()) {
        RunQueue();
    }
    // Else the command that is running, or waiting, picks it up when it ends.
}

void CKelvarinView::RunQueue() {
    m_state.RunCommand();
    while (!m_queue.empty()) {
        if (!m_queue.front().inputTaken) {
            // The page takes keys and clicks in a queue of its own, which a
            // command's scripts would overtake: the command starts once the
            // page has handled every one given before it. The answer comes
            // from the main loop; meanwhile the view waits, running nothing.
            auto answered = std::make_shared<bool>(false);
            auto waiting = std::make_shared<bool>(false);
            m_browser.AfterPendingInput(
                [this, alive = std::weak_ptr<char>(m_alive), answered, waiting] {
                    if (alive.expired() || *answered) {
                        return;
                    }
                    *answered = true;
                    if (*waiting) {
                        if (!m_queue.empty()) {
                            m_queue.front().inputTaken = true;
                        }
                        RunQueue();
                    }
                });
            if (!*answered) {
                *waiting = true;
                m_state.WaitForInput();
                return;  // still busy: the answer goes on from here
            }
            m_queue.front().inputTaken = true;
        }
        Command next = std::move(m_queue.front().op);
        m_queue.pop_front();
        m_state.RunCommand();
        m_page.BeginCommand();
        TakeCloseRequest();
        Task<void> command = next();
        if (!command.Done()) {
            // The command waits on the page. The view stays running, so no
            // command, deferred work or close starts meanwhile; the queue goes
            // on from the main loop once the command's last step has ended.
            m_running = Then(std::move(command), [this] { RunQueue(); });
            return;
        }
    }
    m_state.CommandsDone();
    TakeCloseRequest();
    AfterCommands();
}

void CKelvarinView::TakeCloseRequest() {
    // Looked at again from the main loop: while the command runs (and waits
    // on the page), or once it has ended.
    if (m_state.TakeCloseRequest()) {
        Post([this] { OnCloseRequested(); });
    }
}

void CKelvarinView::AfterCommands() {
    ReturnFreedMemory();
    if (m_state.TakePendingClose()) {
        m_shell.CloseMainWindow();
    }
    // What was deferred while the commands ran goes back to the main loop, in order.
    for (std::function<void()>& op : std::exchange(m_afterCommands, {})) {
        Defer(std::move(op));
    }
}

void CKelvarinView::Post(std::function<void()> op) {
    m_shell.EventLoop().Post([alive = std::weak_ptr<char>(m_alive), op = std::move(op)] {
        if (!alive.expired()) {
            op();
        }
    });
}

void CKelvarinView::Defer(std::function<void()> op) {
    Post([this, op = std::move(op)] {
        if (m_state.Busy()) {
            m_afterCommands.push_back(op);  // never inside a command
            return;
        }
        op();
    });
}

void CKelvarinView::Later(Command op) {
    // Queued at once, also while a command runs: it keeps its place among
    // the commands asked for meanwhile, and only runs after the running one.
    Post([this, op = std::move(op)] { Execute(op); });
}

bool CKelvarinView::OnCloseRequest() {
    if (m_state.CloseApproved()) {
        return true;
    }
    // The question about unsaved changes runs its dialog between commands, not
    // inside the window's signal; the window closes once it has been answered.
    // Posted, not deferred: a command that runs is stopped, not waited for.
    Post([this] { OnCloseRequested(); });
    return false;
}

void CKelvarinView::OnCloseRequested() {
    if (m_state.Running()) {
        CloseWhileBusy();
        return;
    }
    if (m_state.WaitingForInput()) {
        // The command has not begun: once it has, the close either stops it
        // or, when it has ended by then, waits its turn as any other.
        m_state.RequestCloseOnStart();
        return;
    }
    Execute([this] { return CloseBetweenCommands(); });
}

Task<void> CKelvarinView::CloseBetweenCommands() {
    if (m_state.CloseApproved()) {
        co_return;
    }
    const bool discard = co_await ConfirmDiscard();
    if (!discard) {
        co_return;
    }
    m_state.ApproveClose();
    ForgetCopiedValues();
    if (m_recovery) {
        m_recovery->RemoveAll();  // a clean end leaves nothing to recover
    }
    m_shell.InhibitLogout(false, {});
    m_shell.CloseMainWindow();
}

void CKelvarinView::CloseWhileBusy() {
    if (m_state.CloseApproved() || m_state.AskingToStop()) {
        return;
    }
    // The page may be busy for minutes (a huge packet): the form cannot be
    // collected now, so there is no saving it. Its unsaved changes are in the
    // recovery copy, which is kept for the next start.
    if (m_modified) {
        platform::Question question;
        question.text = strings::kCloseWhileBusy;
        question.detail = m_state.RecoveryCurrent() ? strings::kCloseWhileBusyKeptDetail
                                                    : strings::kCloseWhileBusyLostDetail;
        question.buttons = {strings::kButtonCloseNow, strings::kButtonKeepWorking};
        question.defaultButton = 1;
        question.cancelButton = 1;
        m_state.AskToStop();
        const bool closeNow = m_shell.AskQuestion(question) == 0;
        if (m_state.CloseApproved()) {
            return;  // closed another way while the question was up
        }
        m_state.KeepWorking();
        if (!closeNow) {
            return;
        }
    }
    ForgetCopiedValues();
    m_shell.InhibitLogout(false, {});
    if (!m_state.Busy()) {
        m_state.ApproveClose();
        m_shell.CloseMainWindow();  // the command ended while the question was up
        return;
    }
    // The command unwinds at once, in silence; the window closes when it has.
    m_state.ApproveCloseAfterCommand();
    m_shell.closing = true;
    m_browser.StopWaiting();
}

void CKelvarinView::Exit() {
    m_shell.CloseMainWindow();
}

}  // namespace kelvarin
