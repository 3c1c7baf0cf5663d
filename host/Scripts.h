// The fixed script texts the program runs in the form page. Data never goes
// into a script text: it travels through the exchange textarea, and a record
// text through the private address the scripts run on a text are given (url).
#pragma once

namespace kelvarin::scripts {

inline constexpr const char kNewRecord[] = "newRecord();";
// Run on a record text (PageChannel::RunOnText).
inline constexpr const char kLoadRecord[] = "return loadRecordAt(url);";
inline constexpr const char kCollectRecord[] =
    "document.getElementById('nativeBuffer').value=collectRecord();";
inline constexpr const char kCollectExaminer[] =
    "document.getElementById('nativeBuffer').value=collectPrefix('examiner.');";
// Run on the examiner's defaults (PageChannel::RunOnText).
inline constexpr const char kApplyPartial[] = "return applyPartial(await offeredText(url));";
inline constexpr const char kToastRecordSaved[] = "showToast('Driver record saved.');";
inline constexpr const char kToastDefaultsSaved[] =
    "showToast('Medical examiner defaults saved.');";
inline constexpr const char kToastDefaultsApplied[] =
    "showToast('Medical examiner defaults applied.');";
inline constexpr const char kFillTestData[] = "fillTestData();";
inline constexpr const char kValidateForm[] = "validateForm();";
inline constexpr const char kPreparePrintPacket[] = "preparePrintPacket();";
inline constexpr const char kPrepareCertificatePacket[] = "prepareCertificatePacket();";
// The problems to look at before printing, one per line ("" for none), into the buffer.
inline constexpr const char kPrintProblemsOfPacket[] =
    "document.getElementById('nativeBuffer').value=printProblems('packet');";
inline constexpr const char kPrintProblemsOfCertificate[] =
    "document.getElementById('nativeBuffer').value=printProblems('certificate');";
// Why the certificate alone may not be printed, one reason per line ("" when it may).
inline constexpr const char kCertificateRefusal[] =
    "document.getElementById('nativeBuffer').value=certificateRefusal();";
inline constexpr const char kShowFirstPrintProblem[] = "showFirstPrintProblem();";
// The dates whose text was not accepted, one a line ("" for none), into the buffer.
inline constexpr const char kAskUnacceptedDates[] =
    "document.getElementById('nativeBuffer').value=unacceptedDates();";
inline constexpr const char kShowUnacceptedDate[] = "showUnacceptedDate();";
// Run on a record text (PageChannel::RunOnText).
inline constexpr const char kNewExaminationFrom[] = "return newExaminationFromRecordAt(url);";
inline constexpr const char kShowRegistryResults[] = "showRegistryResults();";
inline constexpr const char kTakeRegistryCopy[] =
    "document.getElementById('nativeBuffer').value=takeRegistryCopy();";
inline constexpr const char kRegistryCopied[] = "registryCopied();";
inline constexpr const char kMarkReported[] = "markReported();";
inline constexpr const char kUndoMarkReported[] = "undoMarkReported();";
// Finalizing and amending (see html/js/finalize.js); the data comes through the buffer.
inline constexpr const char kShowRecordStatus[] =
    "showRecordStatus(document.getElementById('nativeBuffer').value);";
inline constexpr const char kSetFinalization[] =
    "setFinalization(document.getElementById('nativeBuffer').value);";
inline constexpr const char kTakeBackFinalization[] = "setFinalization('');";
inline constexpr const char kAddAmendment[] =
    "addAmendment(document.getElementById('nativeBuffer').value);";
inline constexpr const char kTakeBackAmendment[] = "takeBackAmendment();";
inline constexpr const char kAskAmendmentReasonField[] =
    "document.getElementById('nativeBuffer').value=amendmentReasonField();";
inline constexpr const char kShowAmendmentReason[] = "showAmendmentReason();";
inline constexpr const char kToastFinalized[] = "showToast('Examination finalized.');";
inline constexpr const char kShowReportingNotice[] =
    "showReportingNotice(document.getElementById('nativeBuffer').value);";

// Unsaved changes: the page's mark, cleared by a save and set by a restored
// recovery copy; the answers below come back through the buffer.
// After a save: the form holds no changes, unless one came after the record was collected.
inline constexpr const char kMarkSaved[] = "markSavedAsCollected();";
inline constexpr const char kMarkModified[] = "markModified();";
inline constexpr const char kApplyDefaults[] = "return applyDefaults(await offeredText(url));";
inline constexpr const char kAskModified[] =
    "document.getElementById('nativeBuffer').value=formModified()?'1':'0';";
inline constexpr const char kAskHoldsEntries[] =
    "document.getElementById('nativeBuffer').value=formHoldsEntries()?'1':'0';";
inline constexpr const char kAskNameParts[] =
    "document.getElementById('nativeBuffer').value=recordNameParts();";
inline constexpr const char kCompareDefaults[] =
    "document.getElementById('nativeBuffer').value="
    "compareDefaults(document.getElementById('nativeBuffer').value);";
inline constexpr const char kToastDefaultsSavedAs[] =
    "showToast('Medical examiner defaults saved. ' + "
    "document.getElementById('nativeBuffer').value);";

}  // namespace kelvarin::scripts
