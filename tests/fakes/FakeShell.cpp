#include "fakes/FakeShell.h"

#include <utility>

namespace kelvarin::testing {

int FakeShell::AskQuestion(const platform::Question& question) {
    questions.push_back(question);
    if (questionAnswers.empty()) {
        return question.CancelIndex();
    }
    const int answer = questionAnswers.front();
    questionAnswers.pop_front();
    return answer;
}

std::optional<std::string> FakeShell::RunFileDialog(const platform::FileDialogRequest& request) {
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

namespace {

class FakeRegisterWindow final : public platform::IRegisterWindow {
  public:
    explicit FakeRegisterWindow(FakeShell::RegisterWindowState& state) : m_state(state) {
        m_state.alive = true;
    }
    ~FakeRegisterWindow() override { m_state.alive = false; }
    void SetRows(const std::vector<platform::RegisterRowView>& rows) override {
        m_state.rows = rows;
    }
    void SetProgress(std::optional<double> fraction, const std::string&) override {
        m_state.progress = fraction;
    }
    void SetStatus(const std::string& text) override { m_state.status = text; }
    void Present() override { ++m_state.presented; }

  private:
    FakeShell::RegisterWindowState& m_state;
};

}  // namespace

std::unique_ptr<platform::IRegisterWindow> FakeShell::CreateRegisterWindow(
    const platform::RegisterWindowDescription& description, platform::IRegisterEvents& events) {
    registerWindow.description = description;
    registerWindow.events = &events;
    return std::make_unique<FakeRegisterWindow>(registerWindow);
}

void FakeShell::RunPosted() {
    while (!posted.empty()) {
        auto task = std::move(posted.front());
        posted.pop_front();
        task();
    }
}

}  // namespace kelvarin::testing
