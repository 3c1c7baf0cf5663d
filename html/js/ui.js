// Kelvarin form page: start-up, the notice (toast), the validation panel and
// the small helpers of the form (clear buttons, expiration date).
'use strict';

const KelvarinUi = (() => {
    const F = KelvarinForm;
    const S = KelvarinSchema;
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
        const link = document.createElement('a');
        link.href = `#${F.idOf(item.field)}`;
        link.dataset.target = item.field;
        link.dataset.check = item.id;
        if (item.level) {
            link.dataset.level = item.level;
        }
        link.textContent = item.message;
        return link;
    }

    function groupedList(items, className) {
        const box = document.createElement('div');
        box.className = className;
        for (const section of S.sections) {
            const inSection = items.filter((item) => item.section === section.id);
            if (!inSection.length) {
                continue;
            }
            const heading = document.createElement('h4');
            heading.textContent = section.title;
            const list = document.createElement('ul');
            for (const item of inSection) {
                const li = document.createElement('li');
                if (item.level === 'conflict') {
                    li.className = 'conflict';
                    const tag = document.createElement('strong');
                    tag.textContent = 'Check: ';
                    li.append(tag);
                }
                li.append(itemLink(item));
                list.append(li);
            }
            box.append(heading, list);
        }
        return box;
    }

    function validateForm() {
        const result = KelvarinValidation.check(F.values());
        const panel = document.getElementById('validationPanel');
        const body = document.getElementById('validationBody');
        body.replaceChildren();
        const summary = document.createElement('p');
        summary.className = 'summary';
        const conflicts = result.notes.filter((n) => n.level === 'conflict').length;
        if (result.problems.length === 0) {
            summary.textContent = 'The report is complete: every required field is filled.';
            summary.classList.add('clean');
        } else {
            summary.textContent = `${result.problems.length} ${result.problems.length === 1 ? 'item needs' : 'items need'} ` +
                                  'attention before the report is complete.';
        }
        body.append(summary);
        if (result.problems.length) {
            const h = document.createElement('h3');
            h.textContent = `Missing or incomplete (${result.problems.length})`;
            body.append(h, groupedList(result.problems, 'problems'));
        }
        const h = document.createElement('h3');
        h.textContent = `Decision support (${result.notes.length}${conflicts ? `, ${conflicts} to check` : ''})`;
        body.append(h);
        if (result.notes.length) {
            const intro = document.createElement('p');
            intro.className = 'hint';
            intro.textContent = 'Findings measured against the standards. They do not block saving or printing; ' +
                                'the determination is yours.';
            body.append(intro, groupedList(result.notes, 'notes'));
        } else {
            const none = document.createElement('p');
            none.textContent = 'No finding calls for a note.';
            body.append(none);
        }
        panel.hidden = false;
        document.getElementById('validationTitle').focus();
        return result;
    }

    function hideValidation() {
        document.getElementById('validationPanel').hidden = true;
        document.getElementById('validationBody').replaceChildren();
    }

    // A new or opened record: results of the previous one no longer apply.
    function formReplaced() {
        hideValidation();
        KelvarinPrint.clear();
    }

    function setExpiration() {
        const v = F.values();
        const months = KelvarinStandards.periodMonths(v);
        const date = KelvarinStandards.expirationFor(v['exam.date'], months);
        if (date == null) {
            showToast('Choose the date of examination and a "meets standards" determination with its period first.');
            return;
        }
        F.set('certificate.expirationDate', date);
        F.refreshDerived();
        showToast(`Expiration date set to ${KelvarinStandards.formatUs(date)}.`);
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
            F.set(name, '');
            F.refreshDerived();
            F.focusField(name);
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
        document.addEventListener('click', onClick);
        const form = document.getElementById('form');
        // An edit makes a prepared packet stale: drop it, so nothing can print
        // an outdated packet (the form then prints as shown).
        const edited = () => {
            F.refreshDerived();
            KelvarinPrint.clear();
        };
        form.addEventListener('input', edited);
        form.addEventListener('change', edited);
        F.refreshDerived();
    }

    return Object.freeze({start, showToast, validateForm, formReplaced});
})();

// The names the host calls.
function showToast(message) {
    KelvarinUi.showToast(message);
}
function validateForm() {
    KelvarinUi.validateForm();
}

KelvarinUi.start();
