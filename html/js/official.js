// Kelvarin form page: the printed words of the official forms that hold no
// data: headings, notices and the OMB lines. The print packet and the
// certificate take them from here; nothing on screen explains them away.
//
// Sources, with the confidence marks of rules.js:
//   [S] the MCSA-5875 printing marked "Rev 3/27/2025" (OMB expiration
//       03/31/2028), the 2015 printings of MCSA-5875 and the 11/30/2021
//       printing of MCSA-5876 as published copies show them;
//   [K] not seen on a copy of the current form: check against the FMCSA PDF.
'use strict';

const KelvarinOfficial = (() => {
    const R = KelvarinRules;

    // [S] The agency block at the top of both forms.
    const AGENCY = Object.freeze(['U.S. Department of Transportation', 'Federal Motor Carrier Safety Administration']);
    const SUBTITLE = '(for Commercial Driver Medical Certification)';  // [S] both forms

    // [S] The Paperwork Reduction Act burden statement; the forms differ in
    // the minutes per response (MCSA-5875: 25, MCSA-5876: 1) and, since the
    // 3/27/2025 printing of MCSA-5875, in the office that takes comments.
    const burden = (minutes, office) =>
        'A Federal agency may not conduct or sponsor, and a person is not required to respond to, nor shall a ' +
        'person be subject to a penalty for failure to comply with a collection of information subject to the ' +
        'requirements of the Paperwork Reduction Act unless that collection of information displays a current ' +
        `valid OMB Control Number. The OMB Control Number for this information collection is ${R.forms.ombNumber}. ` +
        'Public reporting for this collection of information is estimated to be approximately ' +
        `${minutes} ${minutes === 1 ? 'minute' : 'minutes'} per response, including the time for reviewing ` +
        'instructions, gathering the data needed, and completing and reviewing the collection of information. All ' +
        'responses to this collection of information are mandatory. Send comments regarding this burden estimate ' +
        'or any other aspect of this collection of information, including suggestions for reducing this burden to: ' +
        `${office}, 1200 New Jersey Avenue, SE, Washington, D.C. 20590.`;

    // [S] The printing of MCSA-5875 the report follows, as its footer gives it.
    const REPORT_REVISION = 'Rev 3/27/2025';

    // [S] on MCSA-5875 (in Section 1); [K] its place on MCSA-5876, at the foot.
    const SENSITIVE = 'This document contains sensitive information and is for official use only. Improper ' +
        'handling of this information could negatively affect individuals. Handle and secure this information ' +
        'appropriately to prevent inadvertent disclosure by keeping the documents under the control of authorized ' +
        'persons. Properly dispose of this document when no longer required to be maintained by regulatory ' +
        'requirements.';

    // The form number, OMB number and OMB expiration date, as printed in the
    // top right corner of each form.
    const ombLines = (form) => [`Form ${form}`, `OMB No. ${R.forms.ombNumber}`, `Expiration Date: ${R.forms.ombExpires}`];

    // The heading of a form (report or certificate below): the agency on the
    // left, the title in the middle, the form and OMB lines on the right.
    function heading(form) {
        const el = KelvarinDom.el;
        const lines = (list) => list.map((line) => el('div', {text: line}));
        return el('div', {className: 'form-head'}, [
            el('div', {className: 'form-agency'}, lines(AGENCY)),
            el('div', {className: 'form-titles'}, [
                el('div', {className: 'form-title', text: form.title}),
                el('div', {className: 'form-subtitle', text: SUBTITLE}),
            ]),
            el('div', {className: 'form-omb'}, lines(form.omb)),
        ]);
    }

    return Object.freeze({
        agency: AGENCY,
        subtitle: SUBTITLE,
        report: Object.freeze({
            form: R.forms.report,
            title: 'Medical Examination Report Form',
            burden: burden(25, 'Medical Programs Division, Federal Motor Carrier Safety Administration'),
            omb: ombLines(R.forms.report),
            // [S] The top line of each page of the report, right of the form number.
            ombLine: `OMB No.: ${R.forms.ombNumber} Expiration Date: ${R.forms.ombExpires}`,
            revision: REPORT_REVISION,
        }),
        certificate: Object.freeze({
            form: R.forms.certificate,
            title: 'Medical Examiner\'s Certificate',
            burden: burden(1, 'Information Collection Clearance Officer, Federal Motor Carrier Safety ' +
                                 'Administration, MC-RRA'),
            omb: ombLines(R.forms.certificate),
        }),
        heading,
        sensitive: SENSITIVE,
        burdenTitle: 'Public Burden Statement',
    });
})();
