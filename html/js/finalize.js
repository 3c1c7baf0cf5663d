// Kelvarin form page: a record's status (draft, pending, finalized, changed
// after finalizing), the read-only form of a finalized record and the list of
// amendments.
//
// The record keeps two members of its own for this, beside "fields":
//   "finalized": {"at": "2026-12-17T14:05:00-05:00", "examinerName": ...,
//                 "licenseNumber": ..., "licenseState": ..., "registryNumber": ...,
//                 "digest": ...}
//   "amendments": [{"at": ..., "reason": ..., "examinerName": ...,
//                   "changes": [{"field": "bp.systolic", "from": "148", "to": "152"}]}]
// The host stamps and amends (it takes the digest and the changed fields);
// the page keeps both members as they came and shows them.
//
// Host contract:
//   showRecordStatus(json)  shows the status the host judged: {state: "draft" |
//                           "pending" | "finalized" | "changed", text, locked,
//                           reason}; a locked record's form cannot be edited
//   setFinalization(json)   keeps the stamp ("" takes it away)
//   addAmendment(json)      adds an amendment to the list and empties the
//                           reason fields it took its reason from
//   takeBackAmendment()     undoes the last addAmendment (its save failed)
//   amendmentReasonField()  the field the next amendment takes its reason from
//   showAmendmentReason()   goes to that field
'use strict';

const KelvarinFinal = (() => {
    const S = KelvarinSchema;
    const F = KelvarinForm;
    const St = KelvarinStandards;
    const R = KelvarinRecord;
    const el = KelvarinDom.el;
    const FINALIZED = 'finalized';
    const AMENDMENTS = 'amendments';

    let status = {state: 'draft', text: '', locked: false, reason: ''};

    const amendments = () => {
        const list = R.member(AMENDMENTS);
        return Array.isArray(list) ? list.filter((a) => a !== null && typeof a === 'object') : [];
    };

    // "2026-12-17T14:05:00-05:00" as "12/17/2026 14:05".
    function when(at) {
        const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/.exec(String(at || ''));
        return m ? `${m[2]}/${m[3]}/${m[1]} ${m[4]}:${m[5]}` : String(at || '');
    }

    // A value as the examiner reads it: a date in US order, a check box as
    // checked or not, an option by its label, "(empty)" for nothing.
    function shownValue(field, value) {
        if (value === '' || value === null || value === undefined) {
            return '(empty)';
        }
        if (field && field.kind === 'check') {
            return value === true ? 'checked' : 'not checked';
        }
        if (field && field.kind === 'date' && typeof value === 'string') {
            return St.formatUs(value) || value;
        }
        if (field && field.kind === 'radio') {
            const option = field.options.find(([v]) => v === value);
            return option ? option[1] : String(value);
        }
        return typeof value === 'string' ? value : JSON.stringify(value);
    }

    // One change as a line: "Systolic: 148 → 152".
    function changeText(change) {
        const field = S.field(change.field);
        return `${field ? field.label : change.field}: ${shownValue(field, change.from)} \u2192 ` +
            `${shownValue(field, change.to)}`;
    }

    // The amendments as text, one paragraph each, for the printed report.
    function amendmentsText() {
        return amendments().map((a) => {
            const changes = Array.isArray(a.changes) ? a.changes : [];
            return [`${when(a.at)}: ${a.reason || ''}`.trim(),
                    ...changes.map((c) => `  ${changeText(c)}`)].join('\n');
        }).join('\n');
    }

    function render() {
        const box = document.getElementById('finalStatus');
        const list = document.getElementById('amendmentList');
        if (!box || !list) {
            return;
        }
        box.hidden = !status.text;
        box.className = `final-status state-${status.state}${status.locked ? ' locked' : ''}`;
        box.replaceChildren(el('strong', {text: status.text}),
                            status.reason ? el('span', {text: ` ${status.reason}`}) : null);
        const items = amendments();
        list.hidden = items.length === 0;
        list.replaceChildren(
            el('h2', {text: `Amendments (${items.length})`}),
            el('ol', {}, items.map((a) => el('li', {}, [
                el('div', {className: 'amendment-head',
                           text: `${when(a.at)}${a.examinerName ? `, ${a.examinerName}` : ''}: ${a.reason || ''}`}),
                el('ul', {}, (Array.isArray(a.changes) ? a.changes : []).map((c) => el('li', {text: changeText(c)}))),
            ]))));
        lockForm(status.locked);
    }

    // A locked form takes no input: every control of the form is disabled.
    function lockForm(locked) {
        document.body.classList.toggle('record-locked', locked);
        for (const control of document.querySelectorAll('#form input, #form select, #form textarea, #form button')) {
            if (locked) {
                if (!control.disabled) {
                    control.disabled = true;
                    control.dataset.lockedBy = 'final';
                }
            } else if (control.dataset.lockedBy === 'final') {
                control.disabled = false;
                delete control.dataset.lockedBy;
            }
        }
    }

    function showRecordStatus(json) {
        const given = JSON.parse(json);
        status = {state: String(given.state || 'draft'), text: String(given.text || ''),
                  locked: Boolean(given.locked), reason: String(given.reason || '')};
        render();
    }

    // A new form, or another record: nothing is locked until the host says so.
    function reset() {
        status = {state: 'draft', text: '', locked: false, reason: ''};
        render();
    }

    function setFinalization(json) {
        R.setMember(FINALIZED, json === '' ? '' : JSON.stringify(JSON.parse(json)));
    }

    // The section whose reason field an amendment takes: the one holding the
    // determination, the Federal one when neither does.
    function reasonPrefix() {
        const outcome = St.outcome(F.values());
        return outcome ? outcome.section : 'federal';
    }

    // What the last addAmendment changed, until the save it was made for is done.
    let lastAdded = null;

    function addAmendment(json) {
        const amendment = JSON.parse(json);
        const field = `${reasonPrefix()}.amendReason`;
        lastAdded = {list: R.member(AMENDMENTS), field, reason: F.get(field)};
        R.setMember(AMENDMENTS, JSON.stringify([...amendments(), amendment]));
        F.set(field, '');
        render();
    }

    // The save the last amendment was made for did not happen: the form is
    // as it was before.
    function takeBackAmendment() {
        if (!lastAdded) {
            return;
        }
        R.setMember(AMENDMENTS, lastAdded.list === undefined ? '' : JSON.stringify(lastAdded.list));
        F.set(lastAdded.field, lastAdded.reason);
        lastAdded = null;
        render();
    }

    function showAmendmentReason() {
        const field = `${reasonPrefix()}.amendReason`;
        F.focusField(field);
        KelvarinUi.showToast('Give the reason for the amendment here, then save again.');
    }

    const isLocked = () => status.locked;
    // Printed on every sheet of a record changed after finalizing.
    const printWarning = () => (status.state === 'changed' ?
        'CHANGED AFTER FINALIZING: this record no longer holds what was finalized.' : '');

    return Object.freeze({showRecordStatus, reset, setFinalization, addAmendment, takeBackAmendment,
                          showAmendmentReason, amendments, amendmentsText, reasonPrefix, isLocked, printWarning,
                          when});
})();

// The names the host calls.
function showRecordStatus(json) {
    KelvarinFinal.showRecordStatus(json);
}
function setFinalization(json) {
    KelvarinFinal.setFinalization(json);
}
function addAmendment(json) {
    KelvarinFinal.addAmendment(json);
}
function takeBackAmendment() {
    KelvarinFinal.takeBackAmendment();
}
function showAmendmentReason() {
    KelvarinFinal.showAmendmentReason();
}
function amendmentReasonField() {
    return `${KelvarinFinal.reasonPrefix()}.amendReason`;
}
