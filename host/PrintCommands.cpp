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
    // For the answer "Name missing\n\nDate wrong" the list is "• Name missing\n• Date wrong":
    // blank lines are skipped, and no newline follows the last item.
    for (const std::string& line : Lines(lines)) {
        if (!line.empty()) {
            list += (list.empty() ? "\u2022 " : "\n\u2022 ") + line;
        }
    }
    return list;
}

}  // namespace

Task<void> CKelvarinView::PreparePrint(PrintPart part) {
    // Laying out the packet takes longer the longer the form's texts are.
    const LargeExchange bound(m_browser);
    const char* script = part == PrintPart::kCertificate ? scripts::kPrepareCertificatePacket
                                                         : scripts::kPreparePrintPacket;
    co_await m_page.Run(script);
}

// Offers only going to the first problem or closing. There is no button to go on, because the
// caller has already given up on printing.
Task<void> CKelvarinView::RefuseWithProblems(const char* text, std::string problems) {
    platform::Question question;
    question.text = text;
    question.detail = BulletList(problems);
    question.buttons = {strings::kGoToFirstProblem, strings::kButtonClose};
    question.defaultButton = 0;
    question.cancelButton = 1;
    // Index 0 is the go-to button; cancelButton 1 makes a dismissal count as Close.
    if (m_shell.AskQuestion(question) == 0) {
        co_await m_page.Run(scripts::kShowFirstPrintProblem);
    }
}

Task<bool> CKelvarinView::ConfirmPrint(PrintPart part) {
    const bool certificate = part == PrintPart::kCertificate;
    // A certificate that should not exist is never printed, whatever the answer.
    if (certificate) {
        std::optional<std::string> refusal = co_await m_page.Ask(scripts::kCertificateRefusal);
        // No answer and an empty answer both mean no refusal, so the certificate goes on to the
        // ordinary problem check.
        if (refusal && !refusal->empty()) {
            co_await RefuseWithProblems(strings::kCertificateRefused, std::move(*refusal));
            co_return false;
        }
    }
    const std::optional<std::string> problems = co_await m_page.Ask(
        certificate ? scripts::kPrintProblemsOfCertificate : scripts::kPrintProblemsOfPacket);
    // When the page cannot answer, printing goes ahead without a question.
    if (!problems || problems->empty()) {
        co_return true;
    }
    platform::Question question;
    question.text =
        certificate ? strings::kCertificateProblemsQuestion : strings::kPrintProblemsQuestion;
    question.detail = BulletList(*problems);
    question.buttons = {strings::kGoToFirstProblem, strings::kPrintAnyway};
    question.defaultButton = 0;
    // Default and cancel are both button 0, so only an explicit choice of Print anyway prints;
    // dismissing the question goes to the first problem.
    question.cancelButton = 0;
    if (m_shell.AskQuestion(question) == 1) {
        co_return true;
    }
    co_await m_page.Run(scripts::kShowFirstPrintProblem);
    co_return false;
}

Task<std::string> CKelvarinView::PrintFileName(PrintPart part) {
    // The certificate adds its own kind to the proposed name; the packet adds none.
    return ProposedFileName(strings::kPdfExtension,
                            part == PrintPart::kCertificate ? strings::kCertificateFileKind : "");
}

Task<bool> CKelvarinView::ConfirmPrintAndDates(PrintPart part) {
    // Unaccepted dates are asked about before print problems, and declining either one ends the
    // command before anything is laid out.
    const bool datesAccepted = co_await ConfirmDates(DateUse::kPrint);
    if (!datesAccepted) {
        co_return false;
    }
    co_return co_await ConfirmPrint(part);
}

Task<void> CKelvarinView::Print(PrintPart part) {
    const bool confirmed = co_await ConfirmPrintAndDates(part);
    if (!confirmed) {
        co_return;
    }
    // Laid out after confirmation and before the dialog, so what is printed or previewed is the
    // form as it was confirmed.
    co_await PreparePrint(part);
    const std::string fileName = co_await PrintFileName(part);
    const auto setup = m_shell.RunPrintDialog(fileName);
    // A dialog that returns nothing is a cancellation and ends the command without a message.
    if (!setup) {
        co_return;
    }
    // setup is captured by reference and stays valid while this frame waits; the engine's error
    // text comes back in the reply.
    const platform::PageReply printed = co_await Answer<platform::PageReply>(
        m_alive, [this, &setup](auto done) { m_browser.Print(*setup, std::move(done)); });
    if (!printed.ok) {
        m_shell.ShowMessage(std::string(strings::kPrintFailed) + "\n\n" + printed.error,
                            MessageIcon::kError, kAppTitle);
    }
}

Task<void> CKelvarinView::PrintPreview(PrintPart part) {
    const bool confirmed = co_await ConfirmPrintAndDates(part);
    if (!confirmed) {
        co_return;
    }
    co_await PreparePrint(part);
    const std::string fileName = co_await PrintFileName(part);
    const platform::PageReply shown =
        co_await Answer<platform::PageReply>(m_alive, [this, &fileName](auto done) {
            m_browser.PrintPreview(m_shell, fileName, std::move(done));
        });
    if (!shown.ok) {
        m_shell.ShowMessage(std::string(strings::kPreviewFailed) + "\n\n" + shown.error,
                            MessageIcon::kError, kAppTitle);
    }
}

Task<void> CKelvarinView::FillTestData() {
    // With no answer from the page the form is taken as empty, so test data is filled in without a
    // question.
    const bool holdsEntries = co_await m_page.AskYesNo(scripts::kAskHoldsEntries, false);
    if (holdsEntries) {
        platform::Question question;
        question.text = strings::kReplaceWithTestData;
        question.detail = strings::kReplaceWithTestDataDetail;
        question.buttons = {strings::kButtonReplace, strings::kButtonCancel};
        question.defaultButton = 1;
        // Cancel is the default; anything but the first button, a dismissal included, leaves the
        // form as it is.
        if (m_shell.AskQuestion(question) != 0) {
            co_return;
        }
    }
    co_await m_page.Run(scripts::kFillTestData);
}

Task<void> CKelvarinView::ValidateForm() {
    co_await m_page.Run(scripts::kValidateForm);
}

void CKelvarinView::OpenReferenceForms() {
    kelvarin::OpenReferenceForms(m_shell, m_executableFolder());
}

void CKelvarinView::ShowAboutBox() {
    kelvarin::ShowAboutBox(m_shell);
}

void OpenReferenceForms(platform::IShell& shell, const std::string& executableFolder) {
    // An empty executable folder does nothing and shows no message.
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
    // Empty entries become blank lines; lines are joined by single newlines, with none at the end.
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
