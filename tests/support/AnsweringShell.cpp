#include "support/AnsweringShell.h"

#include <utility>

namespace kelvarin::testing {

int AnsweringShell::AskQuestion(const platform::Question& question) {
    questions.push_back(question);
    if (questionAnswers.empty()) {
        return question.CancelIndex();
    }
    const int answer = questionAnswers.front();
    questionAnswers.pop_front();
    return answer;
}

std::optional<std::string> AnsweringShell::RunFileDialog(
    const platform::FileDialogRequest& request) {
    fileDialogs.push_back(request);
    if (auto nested = std::exchange(duringFileDialog, nullptr)) {
        nested();
    }
    if (fileAnswers.empty()) {
        return std::nullopt;
    }
    auto answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

}  // namespace kelvarin::testing
