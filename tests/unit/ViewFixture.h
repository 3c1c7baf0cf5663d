// A view on the fake browser control and shell, with an installed form page in
// a temporary executable folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/FakeBrowserControl.h"
#include "fakes/FakeShell.h"
#include "host/KelvarinView.h"

namespace kelvarin::testing {

// The result of a workflow that has ended: the fake page answers within
// each call unless it holds its answers. A workflow still waiting fails the test.
template <class T>
T Ended(Task<T> task) {
    EXPECT_TRUE(task.Done()) << "the workflow still waits on the page";
    return task.Done() ? std::move(task.Result()) : T{};
}

class ViewTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the page as start-up does; pageExists false leaves html/ out.
    void StartView(bool pageExists = true);
    // What the fakes saw, one line per event: scripts (without the view's
    // questions to the page), prints, dialogs, questions, messages.
    std::string Effects() const;
    void ClearEffects();
    // The scripts run in the page, without the view's questions to it.
    std::vector<std::string> PageScripts() const;
    // The file URL of the installed page.
    std::string FormUrl() const;

    std::string m_exeFolder;
    // What the page's checks before printing answer, one problem per line.
    std::string m_printProblems;
    // What the page answers when asked for the dates it did not accept, one a line.
    std::string m_unacceptedDates;
    // Why the page refuses to print the certificate alone, one reason per line.
    std::string m_certificateRefusal;
    FakeBrowserControl m_browser;
    FakeShell m_shell;
    std::unique_ptr<CKelvarinView> m_view;
};

}  // namespace kelvarin::testing
