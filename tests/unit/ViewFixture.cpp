#include "ViewFixture.h"

#include <glib.h>
#include <glib/gstdio.h>

#include "TestHome.h"
#include "host/Scripts.h"
#include "records/StorageLocations.h"

namespace kelvarin::testing {

void ViewTest::SetUp() {
    gchar* dir = g_dir_make_tmp("kelvarin-exe-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    m_exeFolder = dir;
    g_free(dir);
    RemoveTree(TestDataHome());
}

void ViewTest::TearDown() {
    m_view.reset();
    RemoveTree(m_exeFolder);
    RemoveTree(TestDataHome());
}

void ViewTest::StartView(bool pageExists) {
    if (pageExists) {
        const std::string html = m_exeFolder + "/html";
        g_mkdir_with_parents(html.c_str(), 0700);
        ASSERT_TRUE(
            g_file_set_contents((html + "/kelvarin.html").c_str(), "<html></html>", -1, nullptr));
    }
    for (const char* check :
         {scripts::kPrintProblemsOfPacket, scripts::kPrintProblemsOfCertificate}) {
        m_browser.scriptEffects[check] = [this](std::string& buffer) { buffer = m_printProblems; };
    }
    m_browser.scriptEffects[scripts::kAskUnacceptedDates] = [this](std::string& buffer) {
        buffer = m_unacceptedDates;
    };
    m_browser.scriptEffects[scripts::kCertificateRefusal] = [this](std::string& buffer) {
        buffer = m_certificateRefusal;
    };
    m_view = std::make_unique<CKelvarinView>(m_browser, m_shell, [this] { return m_exeFolder; });
    m_view->OnInitialUpdate();
}

std::string ViewTest::FormUrl() const {
    gchar* uri = g_filename_to_uri((m_exeFolder + "/html/kelvarin.html").c_str(), nullptr, nullptr);
    std::string result(uri);
    g_free(uri);
    return result;
}

namespace {

// What the view asks the page before it acts: it changes nothing there.
bool IsQuestionToThePage(const std::string& script) {
    for (const char* asked :
         {"formModified()", "formHoldsEntries()", "recordNameParts()", "unacceptedDates()"}) {
        if (script.rfind(std::string("document.getElementById('nativeBuffer').value=") + asked,
                         0) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::string> ViewTest::PageScripts() const {
    std::vector<std::string> scripts;
    for (const std::string& script : m_browser.scripts) {
        if (!IsQuestionToThePage(script)) {
            scripts.push_back(script);
        }
    }
    return scripts;
}

std::string ViewTest::Effects() const {
    std::string out;
    for (const std::string& entry : m_browser.log) {
        if (!IsQuestionToThePage(entry)) {
            out += entry + "\n";
        }
    }
    for (const auto& dialog : m_shell.fileDialogs) {
        out += dialog.kind == platform::FileDialogKind::kOpen ? "open dialog\n" : "save dialog\n";
    }
    for (const auto& question : m_shell.questions) {
        out += "question: " + question.text + "\n";
    }
    for (const auto& message : m_shell.messages) {
        out += "message: " + message.caption + "\n";
    }
    for (const auto& folder : m_shell.openedFolders) {
        out += "folder: " + FileNameOf(folder) + "\n";
    }
    if (m_shell.closeRequests > 0) {
        out += "close\n";
    }
    return out;
}

void ViewTest::ClearEffects() {
    m_browser.log.clear();
    m_browser.scripts.clear();
    m_shell.fileDialogs.clear();
    m_shell.messages.clear();
    m_shell.questions.clear();
    m_shell.openedFolders.clear();
    m_shell.closeRequests = 0;
}

}  // namespace kelvarin::testing
