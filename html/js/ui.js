// Kelvarin form page: start-up, the notice (toast), the validation panel and
// the small helpers of the form (clear buttons, expiration date).
'use strict';

const KelvarinUi = (() => {
    const F = KelvarinForm;
    const S = KelvarinSchema;
    const el = KelvarinDom.el;
    const TOAST_MS = 4000;
    let toastTimer = 0;

    function showToast(message) {
        const toast = document.getElementById('toast');
        window.clearTimeout(toastTimer);
        // A fresh text node so screen readers announce a repeated message too.
        toast.replaceChildren(document.createTextNode(String(message)));
        toast.classList.add('visible');
        toastTimer = window.setTimeout(() => {
            toast.classList.remove('visible');
            toast.replaceChildren();
        }, TOAST_MS);
    }

    function itemLink(item) {
        return el('a', {href: `#${F.idOf(item.field)}`, 'data-target': item.field, 'data-check': item.id,
                        'data-level': item.level || null, text: item.message});
    }

    function groupedList(items, className) {
        const box = el('div', {className});
        for (const section of S.sections) {
            const inSection = items.filter((item) => item.section === section.id);
            if (!inSection.length) {
                continue;
            }
            box.append(el('h4', {text: section.title}), el('ul', {}, inSection.map((item) => {
                const conflict = item.level === 'conflict';
                return el('li', {className: conflict ? 'conflict' : null},
                          [conflict ? el('strong', {text: 'Check: '}) : null, itemLink(item)]);
            })));
        }
        return box;
    }

    // Fills the validation panel from the form as it is now and shows it.
    function renderValidation() {
        const result = KelvarinValidation.check(F.typedValues());
        const panel = document.getElementById('validationPanel');
        const body = document.getElementById('validationBody');
        body.replaceChildren();
        const conflicts = result.notes.filter((n) => n.level === 'conflict').length;
        const count = result.problems.length;
        body.append(count === 0 ?
            el('p', {className: 'summary clean', text: 'The report is complete: every required field is filled.'}) :
            el('p', {className: 'summary',
                     text: `${count} ${count === 1 ? 'item needs' : 'items need'} attention before the report is ` +
                           'complete.'}));
        if (count) {
            body.append(el('h3', {text: `Missing or incomplete (${count})`}),
                        groupedList(result.problems, 'problems'));
        }
        body.append(el('h3', {text: `Decision support (${result.notes.length}` +
                                    `${conflicts ? `, ${conflicts} to check` : ''})`}));
        if (result.notes.length) {
            body.append(el('p', {className: 'hint',
                                 text: 'Findings measured against the standards. They do not block saving or ' +
                                       'printing; the determination is yours.'}),
                        groupedList(result.notes, 'notes'));
        } else {
            body.append(el('p', {text: 'No finding calls for a note.'}));
        }
        panel.hidden = false;
        return result;
    }

    function validateForm() {
        const result = renderValidation();
        document.getElementById('validationTitle').focus();
        return result;
    }

    // While the panel is open it follows the form: shortly after each edit it
    // is filled again, the focus staying where the examiner types.
    const FOLLOW_MS = 300;
    let followTimer = 0;

    function followValidation() {
        if (document.getElementById('validationPanel').hidden) {
            return;
        }
        window.clearTimeout(followTimer);
        followTimer = window.setTimeout(() => {
            if (!document.getElementById('validationPanel').hidden) {
                renderValidation();
            }
        }, FOLLOW_MS);
    }

    function hideValidation() {
        window.clearTimeout(followTimer);
        document.getElementById('validationPanel').hidden = true;
        document.getElementById('validationBody').replaceChildren();
    }

    // A new or opened record: results of the previous one no longer apply.
    function formReplaced() {
        hideValidation();
        KelvarinPrint.clear();
        KelvarinRecert.hideBanner();
        KelvarinRegistry.close();
        KelvarinRegistry.showStatusLine();
        KelvarinLimits.forget();
        KelvarinFinal.reset();
        KelvarinKeyboard.formReplaced();
    }

    // The date follows from the exam date (after Stage 2 blood pressure, the
    // original exam's) and the period, within the limits of the findings.
    function setExpiration() {
        const result = KelvarinLimits.setExpiration();
        if (result.done) {
            F.refreshDerived();
            KelvarinPrint.clear();
            KelvarinChanges.changed();
        }
        showToast(result.text);
    }

    function onClick(event) {
        const target = event.target;
        const link = target.closest('#validationBody a[data-target]');
        if (link) {
            event.preventDefault();
            F.focusField(link.dataset.target);
            return;
        }
        if (target.closest('[data-clear]')) {
            const name = target.closest('[data-clear]').dataset.clear;
            // A determination's Clear also empties its own entries, asking first.
            const outcome = /^(federal|state)\.outcome$/.exec(name);
            if (F.get(name) !== '' && (!outcome || F.chooseOutcome(outcome[1], ''))) {
                F.set(name, '');
                F.refreshDerived();
                KelvarinPrint.clear();
                KelvarinChanges.changed();
            }
            if (!document.getElementById('outcomeDialog')?.open) {
                F.focusField(name);
            }
            return;
        }
        if (target.closest('[data-action="setExpiration"]')) {
            setExpiration();
            return;
        }
        if (target.closest('#validationClose')) {
            hideValidation();
        }
    }

    function start() {
        F.build(document.getElementById('form'));
        KelvarinKeyboard.start();
        document.addEventListener('click', onClick);
        const form = document.getElementById('form');
        // An edit makes a prepared packet stale: drop it, so nothing can print
        // an outdated packet (the form then prints as shown). A keystroke
        // redoes only what depends on its field; a committed change (which
        // may have cleared other fields) redoes everything. The host hears of
        // the first change only (changes.js), not of every key.
        const edited = (event) => {
            const field = event.type === 'input' ? event.target.dataset?.field : undefined;
            F.refreshDerived(field);
            KelvarinPrint.clear();
            KelvarinChanges.changed();
            followValidation();
        };
        form.addEventListener('input', edited);
        form.addEventListener('change', edited);
        KelvarinRecord.applyNewFormDefaults();
        F.refreshDerived();
        KelvarinKeyboard.focusFirst();
    }

    return Object.freeze({start, showToast, validateForm, followValidation, formReplaced});
})();

// The names the host calls.
function showToast(message) {
    KelvarinUi.showToast(message);
}
function validateForm() {
    KelvarinUi.validateForm();
}

KelvarinUi.start();
