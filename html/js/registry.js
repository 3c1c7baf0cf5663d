// Kelvarin form page: the examination's results as the National Registry's
// results form (MCSA-5850) asks for them, each with a copy button, and the
// time they were reported.
//
// The results are due by midnight (local time) at the end of the day after
// the examination (rules.json, registry), whatever the result. The reporting
// time is kept in the record as "nationalRegistry.reportedAt" (see record.js).
//
// [K] The captions other than those of rules.json and the order of the items
// are not confirmed on a copy of the Registry's form.
'use strict';

const KelvarinRegistry = (() => {
    const St = KelvarinStandards;
    const el = KelvarinDom.el;

    // The result each determination reports, and the restrictions and
    // variances with the determination sections each belongs to (rules.json).
    const RESULTS = Object.freeze(Object.fromEntries(
        KelvarinRules.determinations.list.map((d) => [d.value, d.result])));
    const RESTRICTIONS = KelvarinRules.registry.restrictions.map((r) => [r.key, r.caption, r.sections]);

    const yesNo = (value) => (value === 'yes' ? 'Yes' : value === 'no' ? 'No' : '');

    // The items of the results form for the form's values v, in its order:
    // [{caption, value, group}] ('' for a value the form does not hold).
    function rows(v) {
        const outcome = St.outcome(v);
        const list = [
            {caption: "Medical Examiner's National Registry Number", value: v['examiner.registryNumber']},
            {caption: 'Examination Date', value: St.formatUs(v['exam.date'])},
            {caption: 'Last Name', value: v['driver.lastName'], group: 'Driver'},
            {caption: 'First Name', value: v['driver.firstName'], group: 'Driver'},
            {caption: 'Middle Initial', value: v['driver.middleInitial'], group: 'Driver'},
            {caption: 'Date of Birth', value: St.formatUs(v['driver.dateOfBirth']), group: 'Driver'},
            {caption: "Driver's License Number", value: v['driver.licenseNumber'], group: 'Driver'},
            {caption: 'Issuing State', value: v['driver.licenseState'], group: 'Driver'},
            {caption: 'CLP/CDL Applicant/Holder', value: yesNo(v['driver.clpCdl']), group: 'Driver'},
            {caption: 'Result', value: outcome ? RESULTS[outcome.value] : ''},
        ];
        if (St.qualifies(v)) {
            list.push({caption: "Medical Examiner's Certificate Expiration Date",
                       value: St.formatUs(v['certificate.expirationDate'])});
            for (const [key, caption, sections] of RESTRICTIONS) {
                const checked = sections.includes(outcome.section) && v[`${outcome.section}.q.${key}`] === true;
                list.push({caption, value: checked ? 'Yes' : 'No', group: 'Restrictions or Variances'});
            }
        }
        return list;
    }

    // What a report to the Registry tells of the examination, as the record
    // keeps it with each report: the result, the certificate's expiration
    // date and the restrictions or variances ("" and [] unless qualified).
    function reportedValues(v) {
        const outcome = St.outcome(v);
        const qualified = St.qualifies(v);
        return {
            result: outcome ? RESULTS[outcome.value] : '',
            expirationDate: qualified ? St.parseDate(v['certificate.expirationDate']) ?
                v['certificate.expirationDate'] : '' : '',
            qualifiers: qualified ? RESTRICTIONS.filter(([key, , sections]) =>
                sections.includes(outcome.section) && v[`${outcome.section}.q.${key}`] === true).map(([key]) => key) :
                [],
        };
    }

    // The values of report r (as the record keeps it) that differ from now's
    // (reportedValues): [] when nothing changed, or when r does not say
    // what was reported (a report kept before they were).
    function changesSince(r, now) {
        if (!r || typeof r.result !== 'string') {
            return [];
        }
        const before = {result: r.result, expirationDate: typeof r.expirationDate === 'string' ? r.expirationDate : '',
                        qualifiers: Array.isArray(r.qualifiers) ? [...r.qualifiers].map(String).sort() : []};
        const changes = [];
        if (before.result !== now.result) {
            changes.push(`the result is now "${now.result || 'no determination'}" (reported: ` +
                         `"${before.result || 'no determination'}")`);
        }
        if (before.expirationDate !== now.expirationDate) {
            const date = (iso) => St.formatUs(iso) || 'none';
            changes.push(`the certificate expires ${date(now.expirationDate)} (reported: ` +
                         `${date(before.expirationDate)})`);
        }
        if (JSON.stringify(before.qualifiers) !== JSON.stringify([...now.qualifiers].sort())) {
            const names = (keys) => keys.map((key) => (RESTRICTIONS.find(([k]) => k === key) || [key, key])[1])
                .join(', ') || 'none';
            changes.push(`the restrictions or variances are now: ${names(now.qualifiers)} (reported: ` +
                         `${names(before.qualifiers)})`);
        }
        return changes;
    }

    // The last report of the record open in the form, or null.
    function lastReport() {
        const list = KelvarinRecord.reports();
        return list.length ? list[list.length - 1] : null;
    }

    // The last day the results can be reported on ({y, m, d}), or null
    // without an exam date.
    function lastDay(v) {
        const exam = St.parseDate(v['exam.date']);
        return exam ? St.addDays(exam, KelvarinRules.registry.reportDaysAfterExam) : null;
    }

    // Whether the results can be reported: an exam date and a determination.
    const reportable = (v) => Boolean(St.parseDate(v['exam.date']) && St.outcome(v));

    // A reporting time ("YYYY-MM-DDTHH:MM:SS+HH:MM") as the examiner reads
    // it in the local zone: "12/17/2026 at 14:05"; the text itself when it
    // is not such a time.
    function formatReported(iso) {
        const time = new Date(iso);
        if (!/^\d{4}-\d{2}-\d{2}T/.test(iso) || Number.isNaN(time.getTime())) {
            return iso;
        }
        const pad = (n) => String(n).padStart(2, '0');
        return `${pad(time.getMonth() + 1)}/${pad(time.getDate())}/${time.getFullYear()} at ` +
               `${pad(time.getHours())}:${pad(time.getMinutes())}`;
    }

    // The local time now with its offset from UTC, as the record keeps it.
    function localIsoNow(now = new Date()) {
        const pad = (n) => String(n).padStart(2, '0');
        const offset = -now.getTimezoneOffset();
        const sign = offset < 0 ? '-' : '+';
        return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}T` +
               `${pad(now.getHours())}:${pad(now.getMinutes())}:${pad(now.getSeconds())}` +
               `${sign}${pad(Math.floor(Math.abs(offset) / 60))}:${pad(Math.abs(offset) % 60)}`;
    }

    // Where the reporting stands: "Reported ...", what changed since the
    // last report (report, as the record keeps it) when anything did, or
    // the deadline.
    function statusText(v, reportedAt, today, report = null) {
        if (reportedAt) {
            const changes = changesSince(report, reportedValues(v));
            if (changes.length) {
                return `Changed since reported to the National Registry on ${formatReported(reportedAt)}: ` +
                       `${changes.join('; ')}. Report the examination again: the most recent report takes ` +
                       'precedence.';
            }
            return `Reported to the National Registry on ${formatReported(reportedAt)}.`;
        }
        const last = lastDay(v);
        if (!last) {
            return 'Not reported. Enter the date of examination: the results are due by midnight of the next day.';
        }
        const due = St.formatUs(St.formatIso(last));
        return St.compareDates(today, last) > 0 ?
            `Not reported: OVERDUE. The results were due by midnight at the end of ${due}.` :
            `Not reported. Due by midnight at the end of ${due}.`;
    }

    // The value the last copy button asked for, until the host takes it.
    let pendingCopy = null;

    // The line above the form, for the form's values v (read when not given).
    function showStatusLine(v = null) {
        const reportedAt = KelvarinRecord.reportedAt();
        const line = document.getElementById('registryStatus');
        line.textContent = reportedAt ?
            statusText(v || KelvarinForm.values(), reportedAt, St.today(), lastReport()) : '';
        line.hidden = !reportedAt;
    }

    function render() {
        const v = KelvarinForm.values();
        const body = document.getElementById('registryBody');
        const table = el('table', {className: 'registry-values'});
        let group = null;
        rows(v).forEach((row, index) => {
            if (row.group && row.group !== group) {
                table.append(el('tr', {}, [el('th', {colspan: 3, scope: 'colgroup', className: 'group',
                                                     text: row.group})]));
            }
            group = row.group || null;
            const id = `registry-value-${index}`;
            table.append(el('tr', {className: row.value ? null : 'missing'}, [
                el('th', {scope: 'row', id: `${id}-caption`, text: row.caption}),
                el('td', {id, text: row.value || 'not in the form'}),
                el('td', {}, [row.value ?
                    el('a', {href: 'kelvarin:registry-copy', className: 'button copy', 'data-copy': index,
                             'aria-describedby': `${id}-caption`, text: 'Copy'}) : null]),
            ]));
        });
        const canReport = reportable(v);
        const reportedAt = KelvarinRecord.reportedAt();
        const again = Boolean(reportedAt);
        const parts = [
            el('p', {className: 'hint',
                     text: 'Enter these on the results form of your National Registry account (MCSA-5850). ' +
                           'Every result is reported: qualified, not qualified, pending and incomplete.'}),
            el('p', {id: 'registryReportStatus', className: 'status', role: 'status',
                     text: statusText(v, reportedAt, St.today(), lastReport())}),
            table,
            St.qualifies(v) ? null :
                el('p', {className: 'hint', text: 'The certificate expiration date and the restrictions or ' +
                                                  'variances are asked only for a medically qualified driver.'}),
            el('div', {className: 'dialog-buttons'}, [
                canReport ?
                    el('a', {href: 'kelvarin:mark-reported', className: 'button', id: 'registryMarkReported',
                             text: again ? 'Mark Reported Again' : 'Mark Reported'}) :
                    el('span', {className: 'hint', text: 'A date of examination and a determination are ' +
                                                         'needed before the results can be reported.'}),
                el('button', {type: 'button', id: 'registryClose', text: 'Close'}),
            ]),
        ];
        // Only elements: a missing part must not become the text "null".
        body.replaceChildren(...parts.filter((part) => part != null));
    }

    function show() {
        render();
        const dialog = document.getElementById('registryDialog');
        if (!dialog.open) {
            dialog.showModal();
        }
        document.getElementById('registryTitle').focus();
    }

    function close() {
        const dialog = document.getElementById('registryDialog');
        if (dialog.open) {
            dialog.close();
        }
    }

    // The reporting time, and whether the form held changes, before the
    // last Mark Reported, while the host saves.
    let beforeMark = {reportedAt: '', reports: [], modified: false};

    function refresh() {
        showStatusLine();
        if (document.getElementById('registryDialog').open) {
            render();
        }
    }

    // Stores the reporting time in the form; the host saves the record next.
    function markReported() {
        if (!reportable(KelvarinForm.values())) {
            throw new Error('The results cannot be reported without a date of examination and a determination.');
        }
        const v = KelvarinForm.values();
        beforeMark = {reportedAt: KelvarinRecord.reportedAt(), reports: KelvarinRecord.reports(),
                      modified: KelvarinChanges.isModified()};
        const now = localIsoNow();
        KelvarinRecord.setReportedAt(now);
        KelvarinRecord.setReports([...beforeMark.reports, {reportedAt: now, ...reportedValues(v)}]);
        KelvarinChanges.changed();
        refresh();
    }

    // Takes back the last Mark Reported, which the host could not save.
    function undoMarkReported() {
        KelvarinRecord.setReportedAt(beforeMark.reportedAt);
        KelvarinRecord.setReports(beforeMark.reports);
        if (!beforeMark.modified) {
            KelvarinChanges.reset();
        }
        refresh();
    }

    // The value of the copy button last used; '' when there is none.
    function takeCopy() {
        return pendingCopy == null ? '' : pendingCopy.value;
    }

    // The host has put the value on the clipboard: say so beside the button.
    function copied() {
        if (pendingCopy == null) {
            return;
        }
        const button = document.querySelector(`#registryBody a[data-copy="${pendingCopy.index}"]`);
        pendingCopy = null;
        if (button) {
            button.textContent = 'Copied';
            window.setTimeout(() => {
                button.textContent = 'Copy';
            }, 2000);
        }
    }

    // The host's reminder of results overdue or due today, until dismissed.
    function showNotice(text) {
        document.getElementById('reportingNoticeText').textContent = String(text);
        document.getElementById('reportingNotice').hidden = false;
    }

    function onClick(event) {
        const copy = event.target.closest('#registryBody a[data-copy]');
        if (copy) {
            const index = Number(copy.dataset.copy);
            pendingCopy = {index, value: rows(KelvarinForm.values())[index].value};
            return;  // the link asks the host to copy it
        }
        if (event.target.closest('#registryClose')) {
            close();
        }
        if (event.target.closest('#reportingNoticeClose')) {
            document.getElementById('reportingNotice').hidden = true;
        }
    }

    document.addEventListener('click', onClick);
    // However the dialog closes, the host takes the values copied from it off the clipboard.
    document.getElementById('registryDialog').addEventListener('close', () => {
        const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kelvarinForm;
        if (handler) {
            handler.postMessage('registry-closed');
        }
    });

    return Object.freeze({rows, reportedValues, changesSince, lastDay, statusText, formatReported, localIsoNow, show,
                          close, markReported,
                          undoMarkReported, takeCopy, copied, showStatusLine, showNotice});
})();

// The names the host calls.
function showRegistryResults() {
    KelvarinRegistry.show();
}
function markReported() {
    KelvarinRegistry.markReported();
}
function undoMarkReported() {
    KelvarinRegistry.undoMarkReported();
}
function showReportingNotice(text) {
    KelvarinRegistry.showNotice(text);
}
function takeRegistryCopy() {
    return KelvarinRegistry.takeCopy();
}
function registryCopied() {
    KelvarinRegistry.copied();
}
