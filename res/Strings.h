// Every text the program itself shows. The form page has its own.
#pragma once

namespace kelvarin::strings {

// The caption at startup, longer than the bare application name in kAppTitle.
inline constexpr const char kStartupTitle[] = "Kelvarin - DOT Driver Medical Records";
inline constexpr const char kBrowserInitFailed[] =
    "The system could not initialize the browser component required by Kelvarin.";
// {}: the full path of the page that was looked for.
inline constexpr const char kPageMissingFormat[] =
    "The Kelvarin HTML interface could not be found:\n\n{}\n\n"
    "Rebuild the project so the html folder is copied beside kelvarin.";

// Plain messages like this one take no arguments, while each name ending in Format has {}
// placeholders that are filled in order.
inline constexpr const char kOpenFailed[] =
    "Could not open the selected DOT driver medical record.";
inline constexpr const char kCollectFailed[] =
    "Could not collect the DOT medical examination information from the form.";
// {}: what failed and why, as a storage Status says it.
inline constexpr const char kSaveFailedFormat[] =
    "Could not save the DOT driver medical record. {}.";
// Gives no reason, unlike kDefaultsWriteFailedFormat, which starts with the same sentence and then
// adds one.
inline constexpr const char kDefaultsSaveFailed[] = "Could not save the medical examiner defaults.";
// {}: what failed and why.
inline constexpr const char kSettingsSaveFailedFormat[] =
    "Kelvarin could not keep its settings (the recent records and the register's folders). {}.";
// {}: what failed and why.
inline constexpr const char kDefaultsWriteFailedFormat[] =
    "Could not save the medical examiner defaults. {}.";
// The question before printing a form with problems; its buttons are
// kGoToFirstProblem (the default, and what Escape gives) and kPrintAnyway.
inline constexpr const char kPrintProblemsQuestion[] =
    "The determination or the certificate needs a look before printing.";
// The counterpart of kPrintProblemsQuestion when only the certificate is checked.
inline constexpr const char kCertificateProblemsQuestion[] =
    "The certificate needs a look before printing.";
// A statement with no question, so it offers no choice to print anyway.
inline constexpr const char kCertificateRefused[] =
    "No certificate can be printed for this examination.";
// An underscore before a letter marks the GTK mnemonic: that letter, pressed with Alt, chooses the
// button.
inline constexpr const char kGoToFirstProblem[] = "_Go to the First Problem";
inline constexpr const char kButtonClose[] = "_Close";
inline constexpr const char kPrintAnyway[] = "_Print Anyway";

// The record's size, then the limit, in MiB.
inline constexpr const char kTooLargeFormat[] =
    "The DOT driver medical record was not saved: at {:.1f} MiB it is larger than the {:.0f} MiB "
    "a record file may hold, and could not be opened again. The file on disk was not changed.";
// Tells the user that nothing was read from or written to the page, and that the form is loaded
// again.
inline constexpr const char kForeignDocument[] =
    "The window is not showing the Kelvarin form, so nothing was exchanged with it. The form is "
    "loaded again.";
inline constexpr const char kDropNotFile[] =
    "Only driver record files can be dropped onto the form. Web pages and links are not opened "
    "here.";
// Warns that the reloaded form may lack the last seconds of typing, so it asks for a check before
// saving.
inline constexpr const char kEngineEnded[] =
    "The part of Kelvarin that shows the form stopped unexpectedly. The form has been loaded "
    "again with its content as last kept: the last few seconds of typing may be missing. "
    "Check the form before you save.";
// The fallback when the reload after kEngineEnded fails: the form is left empty and bound to no
// file.
inline constexpr const char kEngineRestoreFailed[] =
    "The form could not be restored after the part of Kelvarin that shows it stopped. The form "
    "is empty and bound to no file; open the record again.";
inline constexpr const char kNewExaminationFailed[] =
    "Could not start a new examination from the DOT driver medical record.";
// The blank line, written \n\n, sets the menu hint apart from the reason.
inline constexpr const char kNewExaminationNeedsDriver[] =
    "New Examination from This Record needs a driver's record: the form holds no driver's "
    "name.\n\nOpen the driver's earlier record first (File > Open Driver Record... or File > "
    "Drivers...).";
// Names the two fields a record needs before it can be marked reported.
inline constexpr const char kMarkReportedRefused[] =
    "The results cannot be marked reported yet: the form needs the date of examination and a "
    "determination.";
// {}: the help page's full path.
inline constexpr const char kHelpMissingFormat[] =
    "The help page installed with Kelvarin could not be found:\n\n{}";
// Takes the same full path as kHelpMissingFormat, but covers a page that exists yet could not be
// opened.
inline constexpr const char kHelpNotOpenedFormat[] =
    "The help page could not be opened:\n\n{}\n\nNo web browser could be started.";
inline constexpr const char kReferenceFormsMissing[] =
    "The included FMCSA Reference Forms folder could not be found.";
// {}: the folder's full path.
inline constexpr const char kReferenceFormsNotOpenedFormat[] =
    "The included FMCSA Reference Forms folder could not be opened:\n\n{}\n\n"
    "No application for showing folders could be started.";
inline constexpr const char kPrintFailed[] = "The examination packet could not be printed.";
inline constexpr const char kPreviewFailed[] = "The print preview could not be shown.";
inline constexpr const char kDefaultsApplyFailed[] =
    "Could not apply the medical examiner defaults.";
// Points to the Tools menu item that saves defaults, so the user can make this message go away.
inline constexpr const char kNoDefaultsSaved[] =
    "No medical examiner defaults are saved yet.\n\nFill in the medical examiner section and "
    "choose Tools > Save Medical Examiner Defaults to keep them for every new form.";

// Why a record file (or the defaults file) could not be used.
inline constexpr const char kFileTooLarge[] =
    "The file is larger than 32 MiB, far too large for a driver record.";
// {}: the system's reason.
inline constexpr const char kFileUnreadableFormat[] = "The file cannot be read: {}.";
// Where the first bad byte is, counted from 1.
inline constexpr const char kFileNotTextFormat[] =
    "The file is not text: it has invalid UTF-8 at byte {}.";
// A record whose text is otherwise sound. {}: where the first bad byte is, from 1.
inline constexpr const char kRecordNotUtf8Format[] =
    "The record is not in UTF-8, the encoding of Kelvarin records: byte {} is not UTF-8 "
    "(the file may have been written in another encoding, such as Latin-1). It was not "
    "opened, since saving it would replace such characters.";
// Used when a file is text but is not a driver record.
inline constexpr const char kFileNotRecord[] = "The file is not a Kelvarin driver record.";
// Line and column.
inline constexpr const char kRecordDamagedFormat[] =
    "The record is damaged: it stops being valid JSON at line {}, column {}.";
// Covers a file that passed every check above but was still not taken by the form.
inline constexpr const char kFormRefusedText[] = "The form could not take the file's text.";

// Unsaved changes. {}: "Lastname, Firstname".
inline constexpr const char kSaveChangesForFormat[] =
    "Save changes to the record for {} before closing?";
// Used in place of kSaveChangesForFormat when the record has no driver name to show.
inline constexpr const char kSaveChangesUnnamed[] =
    "Save changes to this driver record before closing?";
inline constexpr const char kSaveChangesDetail[] =
    "If you don't save, the changes you made to the form are lost.";
// The three answers to the unsaved-changes question; each has its own access key: s, d and c.
inline constexpr const char kButtonSave[] = "_Save";
inline constexpr const char kButtonDontSave[] = "_Don't Save";
inline constexpr const char kButtonCancel[] = "_Cancel";
// A short reason, with no placeholder, for why leaving the session is held up.
inline constexpr const char kLogoutReason[] = "A driver record has unsaved changes.";

// Closing while a command still runs and the form holds unsaved changes.
inline constexpr const char kCloseWhileBusy[] =
    "Close Kelvarin while the last command is still running?";
// kCloseWhileBusy takes one of two details: this one when a recovery copy holds the changes,
// kCloseWhileBusyLostDetail when it does not.
inline constexpr const char kCloseWhileBusyKeptDetail[] =
    "The command is stopped. The form's unsaved changes are kept in a recovery copy, "
    "which Kelvarin offers the next time it starts.";
inline constexpr const char kCloseWhileBusyLostDetail[] =
    "The command is stopped. The form's latest changes are not in a recovery copy yet, "
    "and they will be lost.";
// Its access key is l, so it differs from the c of kButtonClose and kButtonCancel.
inline constexpr const char kButtonCloseNow[] = "C_lose Now";
inline constexpr const char kButtonKeepWorking[] = "_Keep Working";

// Paired with kReplaceWithTestDataDetail, which warns that the examiner's own details are
// overwritten too.
inline constexpr const char kReplaceWithTestData[] =
    "Replace everything in the form with fictional test data?";
inline constexpr const char kReplaceWithTestDataDetail[] =
    "Every field is overwritten with an invented driver and examiner, your own examiner details "
    "included.";
inline constexpr const char kButtonReplace[] = "_Replace";

inline constexpr const char kReplaceDefaults[] =
    "Replace your saved medical examiner defaults with the examiner details in this form?";
// {}: what will be saved; {}: what is saved now.
inline constexpr const char kReplaceDefaultsDetailFormat[] =
    "Every new form will carry these details:\n{}\n\nSaved now:\n{}";
// The confirming button of kReplaceDefaults.
inline constexpr const char kButtonSaveDefaults[] = "_Save Defaults";

// {}: the record's file name.
inline constexpr const char kChangedOnDiskFormat[] =
    "The record file \"{}\" has been changed by someone else since you opened or last saved it.";
// Offers two ways on: Save Anyway overwrites the other changes, and Save As keeps both files.
inline constexpr const char kChangedOnDiskDetail[] =
    "Saving anyway replaces their changes with this form. Save As keeps both.";
// Its access key is n, so it differs from the a of kButtonSaveAs shown beside it.
inline constexpr const char kButtonSaveAnyway[] = "Save A_nyway";
inline constexpr const char kButtonSaveAs[] = "Save _As...";

// A date whose text was not accepted, before a save or a print; the detail
// lists each such date, what is wrong and what the record keeps instead.
inline constexpr const char kDateNotAccepted[] = "A date in the form was not accepted.";
// The plural of kDateNotAccepted, for more than one rejected date.
inline constexpr const char kDatesNotAccepted[] = "Dates in the form were not accepted.";
// One of these two lines follows the heading, depending on whether the user is saving or printing.
inline constexpr const char kDateNotAcceptedSave[] =
    "Saving now keeps the date each had before, not the text shown.";
inline constexpr const char kDateNotAcceptedPrint[] =
    "Printing now prints the date each had before, not the text shown.";
// Each action offers Go to the Date, plus a button that goes on without the rejected text: one for
// saving, one for printing.
inline constexpr const char kButtonGoToDate[] = "_Go to the Date";
inline constexpr const char kButtonSaveWithoutIt[] = "Save _Without It";
inline constexpr const char kButtonPrintWithoutIt[] = "Print _Without It";

// A save onto another record's file. {}: the file name.
inline constexpr const char kReplaceRecordFormat[] =
    "A record named \"{}\" already exists. Replace it with this form?";
// Says what Cancel and Save As do, so the user can keep the existing file.
inline constexpr const char kReplaceRecordDetail[] =
    "It may hold another examination, which would be lost. Cancel keeps it; Save As gives this "
    "form a file of its own.";

// {}: the record's file name or kRecoveryUnsaved; {}: when the copy was kept.
inline constexpr const char kRecoveryFoundFormat[] =
    "Kelvarin kept unsaved changes to {} when it last ended unexpectedly ({}).";
// Fills the first placeholder of kRecoveryFoundFormat when the form was never saved to a file.
inline constexpr const char kRecoveryUnsaved[] = "a record that was never saved";
inline constexpr const char kRecoveryDetail[] =
    "Restore puts them into the form, bound to the same file, still unsaved. Discard deletes "
    "them. Keep for Later asks again next time.";
// The three answers to kRecoveryFoundFormat, matching the actions kRecoveryDetail describes.
inline constexpr const char kButtonRestore[] = "_Restore";
inline constexpr const char kButtonDiscard[] = "_Discard";
inline constexpr const char kButtonKeepForLater[] = "_Keep for Later";
// {}: the recovery folder.
inline constexpr const char kRecoveryWriteFailedFormat[] =
    "Kelvarin cannot keep a recovery copy of your unsaved changes: {}. You can go on "
    "working; save the record to keep your changes.";
// Shown when restoring a kept copy fails.
inline constexpr const char kRecoveryRestoreFailed[] =
    "The kept changes could not be put into the form.";

// Each filter name shows its file pattern in parentheses as part of its text.
inline constexpr const char kRecordFilterName[] = "DOT Driver Medical Record (*.kelvarin)";
inline constexpr const char kJsonFilterName[] = "JSON Files (*.json)";
inline constexpr const char kAllFilesFilterName[] = "All Files (*.*)";
// Written without a leading dot, as is kPdfExtension.
inline constexpr const char kRecordExtension[] = "kelvarin";
// The file name offered when no other name is given.
inline constexpr const char kDefaultFileBaseName[] = "DOT-Driver";
inline constexpr const char kPdfExtension[] = "pdf";
// Before the extension of the certificate printed alone, so that it never
// takes the packet's name.
inline constexpr const char kCertificateFileKind[] = "certificate";

// Finalizing and amending.
inline constexpr const char kButtonFinalize[] = "_Finalize";
// The same command that kLockedDetail and several status texts name, here as a button.
inline constexpr const char kButtonNewExaminationFrom[] = "_New Examination from This Record";
inline constexpr const char kButtonGoToReason[] = "_Go to the Reason";
// {}, {}: the driver's last and first names.
inline constexpr const char kFinalizeQuestionFormat[] =
    "Finalize the examination of {}, {}? The report can no longer be changed.";
// Lists what finalizing writes into the record, and notes that reporting to the National Registry
// is still possible afterwards.
inline constexpr const char kFinalizeQuestionDetail[] =
    "Kelvarin saves the record with the time, your name, licence and National Registry "
    "number and a digest of its content. Reporting to the National Registry stays "
    "possible; a later change needs a new examination (File > New Examination from This "
    "Record).";
// Finalizing is refused with no determination, refused while it is pending (kFinalizePending), and
// refused when problems would make the report wrong (kFinalizeRefused).
inline constexpr const char kFinalizeNoDetermination[] =
    "The examination cannot be finalized: no determination has been made. Finalize it "
    "once the driver meets the standards, does not meet them, or the examination is "
    "incomplete.";
inline constexpr const char kFinalizePending[] =
    "The examination cannot be finalized while its determination is pending. Make the "
    "final determination first.";
inline constexpr const char kFinalizeRefused[] =
    "The examination cannot be finalized: these would make the report or the certificate "
    "wrong.";
// {}: when it was finalized, "12/17/2026 14:05".
inline constexpr const char kLockedFinalizedFormat[] =
    "This examination was finalized on {} and can no longer be changed.";
// Shown when a finalized record's content no longer matches what was finalized.
inline constexpr const char kLockedChanged[] =
    "This record was changed after it was finalized: it no longer holds what was "
    "finalized, so it cannot be saved or changed in Kelvarin.";
// {}: the days a determination may stay pending.
inline constexpr const char kLockedPastDaysFormat[] =
    "This determination has been pending for more than {} days: FMCSA's instructions allow "
    "no amendment and no final determination of it any more.";
// Follows the locked messages and names the command that starts the driver's next examination.
inline constexpr const char kLockedDetail[] =
    "The driver needs a new examination: New Examination from This Record starts it with "
    "the driver's details.";
// {}: the days a determination may stay pending.
inline constexpr const char kAmendPastDaysFormat[] =
    "The record cannot be saved: its determination has been pending for more than {} days, "
    "and FMCSA's instructions allow no amendment after that. File > New Examination from "
    "This Record starts a new examination.";
// Names the form field that must hold the reason for an amendment before the save can go on.
inline constexpr const char kAmendReasonNeeded[] =
    "Saving amends the pending examination: give the reason in \"Medical Examination Report "
    "amended (specify reason)\" first.";
// {}, {}: how many fields changed, "field" or "fields".
inline constexpr const char kAmendReasonDetailFormat[] =
    "Each amendment keeps its reason, its time and the fields it changed ({} {} this "
    "time).";
// The status above the form. {}: the days, {}: "day" or "days".
inline constexpr const char kStatusPendingFormat[] = "Determination pending: {} {} left to amend.";
// Used instead of kStatusPendingFormat when no days can be counted.
inline constexpr const char kStatusPendingUndated[] = "Determination pending.";
// Shown below the pending status to say that each later save is recorded as an amendment.
inline constexpr const char kStatusPendingReason[] =
    "Each save after the first records an amendment, with its reason and the fields it "
    "changed.";
// {}: the days a determination may stay pending.
inline constexpr const char kStatusPastDaysFormat[] =
    "Determination pending for more than {} days.";
// Explains kStatusPastDaysFormat and points to the only way forward, a new examination.
inline constexpr const char kStatusPastDaysReason[] =
    "The report can no longer be amended or finalized: File > New Examination from This "
    "Record starts a new examination.";
// {}: when, {}: by whom.
inline constexpr const char kStatusFinalizedFormat[] = "Finalized {} by {}.";
// Explains kStatusFinalizedFormat.
inline constexpr const char kStatusFinalizedReason[] =
    "The report can no longer be changed. File > New Examination from This Record starts "
    "the driver's next examination.";
// The short status that goes with kStatusChangedReasonFormat, which adds when the record was
// finalized and by whom.
inline constexpr const char kStatusChanged[] = "Changed after finalizing.";
// {}: when, {}: by whom.
inline constexpr const char kStatusChangedReasonFormat[] =
    "This record was finalized {} by {}, but its content no longer matches what was "
    "finalized: it was changed outside Kelvarin. It cannot be edited here, and it prints "
    "only with this warning on every page.";

// The caption of the About box, which also shows the texts below.
inline constexpr const char kAboutCaption[] = "About Kelvarin";
inline constexpr const char kMakerWebAddress[] = "https://www.ostrowen.example";
inline constexpr const char kMakerTelephone[] = "+1 555 0100";
// Names the GTK toolkit and the embedded WebKit view that shows the form.
inline constexpr const char kAboutTechnology[] =
    "Kelvarin is a native desktop application built on GTK that shows its examination form "
    "in an embedded WebKit HTML view.";
inline constexpr const char kAboutWorkflow[] =
    "Includes the DOT/FMCSA medical examination workflow and bundled FMCSA reference forms.";
inline constexpr const char kAboutPrivacy[] =
    "Driver data stays on this computer or a location selected by the user.";

}  // namespace kelvarin::strings
