/*
 * Gives RecordingShell a register window that writes everything it is handed into the record's
 * RegisterWindowState, where the test reads it back.
 */
#include "fakes/FakeShell.h"

#include <utility>

namespace kelvarin::testing {

namespace {

class FakeRegisterWindow final : public platform::IRegisterWindow {
  public:
    // Every window shares the one state, so destroying any window sets alive to false.
    explicit FakeRegisterWindow(RegisterWindowState& state) : m_state(state) {
        m_state.alive = true;
    }
    ~FakeRegisterWindow() override { m_state.alive = false; }
    // Rows are copied out so the test can read them after the shared rows are released; listings
    // counts each call.
    void SetRows(std::shared_ptr<const platform::IRegisterRows> rows) override {
        ++m_state.listings;
        m_state.rows.clear();
        for (std::size_t i = 0; i < rows->Count(); ++i) {
            m_state.rows.push_back(rows->Row(i));
        }
    }
    void SetProgress(std::optional<double> fraction, const std::string&) override {
        // Counts only changes from no bar to a bar: 0.2 then 0.5 counts once, and 0.2, then none,
        // then 0.3 counts twice.
        if (fraction && !m_state.progress) {
            ++m_state.progressShown;
        }
        m_state.progress = fraction;
    }
    void SetStatus(const std::string& text) override { m_state.status = text; }
    void SetFilter(int index) override {
        m_state.filter = index;
        // Depends on events having been set by CreateRegisterWindow before the window was made.
        m_state.events->OnFilterChanged(index);
    }
    void Present() override { ++m_state.presented; }

  private:
    RegisterWindowState& m_state;
};

}  // namespace

std::unique_ptr<platform::IRegisterWindow> RecordingShell::CreateRegisterWindow(
    const platform::RegisterWindowDescription& description, platform::IRegisterEvents& events) {
    m_record.registerWindow.description = description;
    m_record.registerWindow.events = &events;
    return std::make_unique<FakeRegisterWindow>(m_record.registerWindow);
}

}  // namespace kelvarin::testing
