// What the view is doing: one value for each of its activities (loading the
// form page, running commands, closing, starting up, keeping the recovery
// copy), changed only through the named transitions below.
#pragma once

#include <utility>

namespace kelvarin {

class ViewState {
  public:
    // The program's own load of the form page: asked for, then let through
    // and committing. Any other load is a document the program did not ask for.
    enum class PageLoad { kNone, kRequested, kCommitting };
    // The command queue: idle, waiting for the page to handle the input given
    // before the next command, or running a command.
    enum class Commands { kIdle, kWaitingForInput, kRunning };
    // Closing the window: open; asked for while the next command waited for
    // the page's input, looked at again once it starts; the question whether
    // to stop the running command is up; the close is approved; or approved,
    // carried out once the running command has unwound.
    enum class Closing { kOpen, kRequested, kAskingToStop, kApproved, kApprovedAfterCommand };
    // Whether the first load's work (recovery copies, the record named on the
    // command line) is still to come.
    enum class Startup { kPending, kDone };
    // The recovery copy against the form: behind the form's last change,
    // holding the form as the page last reported it, or failing to be written
    // (the examiner has been told).
    enum class Recovery { kBehind, kCurrent, kFailing };

    // --- The form page's loading.
    void RequestFormLoad() { m_pageLoad = PageLoad::kRequested; }
    // A navigation to the form page that is not a jump: true when it is the
    // program's own load, which then commits.
    bool LetOwnLoadThrough() {
        return Move(m_pageLoad, PageLoad::kRequested, PageLoad::kCommitting);
    }
    // A document has committed: true when it was the program's own load.
    bool TakeOwnCommit() { return Move(m_pageLoad, PageLoad::kCommitting, PageLoad::kNone); }

    // --- Commands.
    bool Busy() const { return m_commands != Commands::kIdle; }
    bool WaitingForInput() const { return m_commands == Commands::kWaitingForInput; }
    // A command runs (not only waits for the page's input).
    bool Running() const { return m_commands == Commands::kRunning; }
    void WaitForInput() { m_commands = Commands::kWaitingForInput; }
    void RunCommand() { m_commands = Commands::kRunning; }
    void CommandsDone() { m_commands = Commands::kIdle; }

    // --- Closing.
    bool CloseApproved() const {
        return m_closing == Closing::kApproved || m_closing == Closing::kApprovedAfterCommand;
    }
    bool AskingToStop() const { return m_closing == Closing::kAskingToStop; }
    void RequestCloseOnStart() { Move(m_closing, Closing::kOpen, Closing::kRequested); }
    // A command starts, or the queue ends: true when a close was asked for meanwhile.
    bool TakeCloseRequest() { return Move(m_closing, Closing::kRequested, Closing::kOpen); }
    void AskToStop() { m_closing = Closing::kAskingToStop; }
    // The question whether to stop was answered Keep Working.
    void KeepWorking() { Move(m_closing, Closing::kAskingToStop, Closing::kOpen); }
    void ApproveClose() { m_closing = Closing::kApproved; }
    void ApproveCloseAfterCommand() { m_closing = Closing::kApprovedAfterCommand; }
    // The commands have ended: true when the window is now to close.
    bool TakePendingClose() {
        return Move(m_closing, Closing::kApprovedAfterCommand, Closing::kApproved);
    }

    // --- Start-up: true the first time only.
    bool FinishStartup() { return std::exchange(m_startup, Startup::kDone) == Startup::kPending; }

    // --- The recovery copy.
    bool RecoveryCurrent() const { return m_recovery == Recovery::kCurrent; }
    // The form changed since the copy was written.
    void FormChanged() { Move(m_recovery, Recovery::kCurrent, Recovery::kBehind); }
    void RecoveryWritten() { m_recovery = Recovery::kCurrent; }
    // A copy could not be written: true when the examiner is yet to be told.
    bool RecoveryFailed() {
        return std::exchange(m_recovery, Recovery::kFailing) != Recovery::kFailing;
    }

  private:
    // Moves value from one state to the next; false when it was not in from.
    template <class State>
    static bool Move(State& value, State from, State to) {
        if (value != from) {
            return false;
        }
        value = to;
        return true;
    }

    PageLoad m_pageLoad = PageLoad::kNone;
    Commands m_commands = Commands::kIdle;
    Closing m_closing = Closing::kOpen;
    Startup m_startup = Startup::kPending;
    Recovery m_recovery = Recovery::kBehind;
};

}  // namespace kelvarin
