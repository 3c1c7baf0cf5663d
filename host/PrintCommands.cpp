// The view's print commands (the packet or the certificate alone, printed or
// previewed, after the page's checks), the page's own tools and the help.
#include <glib.h>

#include <string>

#include "host/Format.h"
#include "host/KelvarinView.h"
#include "host/LargeExchange.h"
#include "host/Scripts.h"
#include "records/StorageLocations.h"
#include "res/Resources.h"
#include "res/Strings.h"

namespace kelvarin {

using platform::MessageIcon;

namespace {

// A bullet list of the page's answer, one item per non-empty line.
std::string BulletList(const std::string& lines) {
    std::string list;
    for (const std::string& line : Lines(lines)) {
        if (!line.empty()) {
            list += (list.empty() ? "\u2022 " : "\n\u2022 ") + line;
        }
    }
    return list;
}

}  // namespace

void CKelvarinView::PreparePrint(PrintPart part) {
    // Laying out the packet takes longer the longer the form's texts are.
    const LargeExchange bound(m_browser);
    m_page.Run(part == PrintPart::kCertificate ? scripts::kPrepareCertificatePacket
                                               : scripts::kPreparePrintPacket);
}

void CKelvarinView::RefuseWithProblems(const char* text, const std::string& problems) {
    platform::Question question;
    question.text = text;
    question.detail = BulletList(problems);
    question.buttons = {strings::kGoToFirstProblem, strings::kButtonClose};
    question.defaultButton = 0;
    question.cancelButton = 1;
    if (m_shell.AskQuestion(question) == 0) {
        m_page.Run(scripts::kShowFirstPrintProblem);
    }
}

bool CKelvarinView::ConfirmPrint(PrintPart part) {
    const bool certificate = part == PrintPart::kCertificate;
    std::string refusal;
    // A certificate that should not exist is never printed, whatever the answer.
    if (certificate && m_page.Ask(scripts::kCertificateRefusal, refusal) && !refusal.empty()) {
        RefuseWithProblems(strings::kCertificateRefused, refusal);
        return false;
    }
    std::string problems;
    if (!m_page.Ask(
            certificate ? scripts::kPrintProblemsOfCertificate : scripts::kPrintProblemsOfPacket,
            problems) ||
        problems.empty()) {
        return true;
    }
    platform::Question question;
    question.text =
        certificate ? strings::kCertificateProblemsQuestion : strings::kPrintProblemsQuestion;
    question.detail = BulletList(problems);
    question.buttons = {strings::kGoToFirstProblem, strings::kPrintAnyway};
    question.defaultButton = 0;
    question.cancelButton = 0;
    if (m_shell.AskQuestion(question) == 1) {
        return true;
    }
    m_page.Run(scripts::kShowFirstPrintProblem);
    return false;
}

std::string CKelvarinView::PrintFileName(PrintPart part) {
    return ProposedFileName(strings::kPdfExtension,
                            part == PrintPart::kCertificate ? strings::kCertificateFileKind : "");
}

void CKelvarinView::Print(PrintPart part) {
    if (!ConfirmDates(DateUse::kPrint) || !ConfirmPrint(part)) {
        return;
    }
    PreparePrint(part);
    if (const auto setup = m_shell.RunPrintDialog(PrintFileName(part))) {
        std::string error;
        if (!m_browser.Print(*setup, &error)) {
            m_shell.ShowMessage(std::string(strings::kPrintFailed) + "\n\n" + error,
                                MessageIcon::kError, kAppTitle);
        }
    }
}

void CKelvarinView::PrintPreview(PrintPart part) {
    if (!ConfirmDates(DateUse::kPrint) || !ConfirmPrint(part)) {
        return;
    }
    PreparePrint(part);
    std::string error;
    if (!m_browser.PrintPreview(m_shell, PrintFileName(part), &error)) {
        m_shell.ShowMessage(std::string(strings::kPreviewFailed) + "\n\n" + error,
                            MessageIcon::kError, kAppTitle);
    }
}

void CKelvarinView::FillTestData() {
    if (m_page.AskYesNo(scripts::kAskHoldsEntries, false)) {
        platform::Question question;
        question.text = strings::kReplaceWithTestData;
        question.detail = strings::kReplaceWithTestDataDetail;
        question.buttons = {strings::kButtonReplace, strings::kButtonCancel};
        question.defaultButton = 1;
        if (m_shell.AskQuestion(question) != 0) {
            return;
        }
    }
    m_page.Run(scripts::kFillTestData);
}

void CKelvarinView::ValidateForm() {
    m_page.Run(scripts::kValidateForm);
}

void CKelvarinView::OpenReferenceForms() {
    kelvarin::OpenReferenceForms(m_shell, m_executableFolder());
}

void CKelvarinView::ShowAboutBox() {
    kelvarin::ShowAboutBox(m_shell);
}

void OpenReferenceForms(platform::IShell& shell, const std::string& executableFolder) {
    if (executableFolder.empty()) {
        return;
    }
    const std::string path = PathIn(executableFolder, kReferenceFormsFolder);
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        shell.ShowMessage(strings::kReferenceFormsMissing, MessageIcon::kError, kAppTitle);
        return;
    }
    if (!shell.OpenFolder(path)) {
        shell.ShowMessage(Format(strings::kReferenceFormsNotOpenedFormat, path),
                          MessageIcon::kError, kAppTitle);
    }
}

std::string AboutText() {
    const std::string lines[] = {
        kAppTitle,
        std::string("Software Version ") + kVersionText,
        "",
        kCompanyName,
        strings::kMakerWebAddress,
        strings::kMakerTelephone,
        "",
        strings::kAboutTechnology,
        strings::kAboutWorkflow,
        strings::kAboutPrivacy,
    };
    std::string text = lines[0];
    for (std::size_t i = 1; i < std::size(lines); ++i) {
        text += '\n';
        text += lines[i];
    }
    return text;
}

void ShowAboutBox(platform::IShell& shell) {
    shell.ShowMessage(AboutText(), MessageIcon::kInformation, strings::kAboutCaption);
}

}  // namespace kelvarin
