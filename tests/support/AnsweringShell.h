// A shell whose dialogs the test answers: file, question and print dialogs
// take their answers from queues, messages are recorded, and every other call
// goes on to the shell underneath (the real one in end-to-end tests, a
// recording one in unit tests).
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ForwardingShell.h"

namespace kelvarin::testing {

struct ShownMessage {
    std::string text;
    platform::MessageIcon icon;
    std::string caption;
};

class AnsweringShell : public platform::ForwardingShell {
  public:
    explicit AnsweringShell(platform::IShell& inner) : ForwardingShell(inner) {}

    // Answers of the next file dialogs, in order; nothing (cancel) when empty.
    std::deque<std::optional<std::string>> fileAnswers;
    // Answers of the next questions (button indexes), in order; the cancel
    // button when empty.
    std::deque<int> questionAnswers;
    // The answer of every print dialog; nothing: cancel.
    std::optional<platform::PrintSetup> printAnswer;
    // Runs inside the next file dialog, as a nested event would.
    std::function<void()> duringFileDialog;

    std::vector<ShownMessage> messages;
    std::vector<platform::FileDialogRequest> fileDialogs;
    std::vector<platform::Question> questions;
    int printDialogs = 0;
    std::vector<std::string> printFileNames;  // the file name each print dialog offered

    void ShowMessage(const std::string& text, platform::MessageIcon icon,
                     const std::string& caption) override {
        messages.push_back({text, icon, caption});
    }
    int AskQuestion(const platform::Question& question) override;
    std::optional<std::string> RunFileDialog(const platform::FileDialogRequest& request) override;
    std::optional<platform::PrintSetup> RunPrintDialog(const std::string& fileName) override {
        ++printDialogs;
        printFileNames.push_back(fileName);
        return printAnswer;
    }
};

}  // namespace kelvarin::testing
