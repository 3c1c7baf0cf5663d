// Kelvarin form page: the way through the form by keyboard. Tab stops only
// where an entry applies; a Yes/No question is answered with one letter, which
// goes on to the next entry; All No and All Normal answer the rows still
// empty; Alt+1 ... Alt+0 (and Alt+Home, Alt+P, Alt+End) go to a section's
// first entry still to fill in; a new form starts with the caret in its
// first field.
'use strict';

const KelvarinKeyboard = (() => {
    const F = KelvarinForm;
    const S = KelvarinSchema;
    const St = KelvarinStandards;
    const el = KelvarinDom.el;

    const ANSWERED_YES = ['yes', 'not-sure'];
    const MEETS = ['meet-2yr', 'meet', 'meet-monitoring'];
    const filled = (value) => value === true || (typeof value === 'string' && value.trim() !== '');
    const form = () => document.getElementById('form');
    const nodesOf = (name) => [...form().querySelectorAll(`[data-field="${CSS.escape(name)}"]`)];

    // Entries that apply only after another answer: shown and clickable as
    // ever, but out of the Tab order while they do not apply and are empty.
    const anyYes = (v) => ['history.otherConditions', 'history.anyYes', ...S.healthQuestions.map((q) => q.name)]
        .some((name) => ANSWERED_YES.includes(v[name]));
    const highReading = (v) => St.needsSecondReading(v);
    const APPLIES = [
        [['history.surgeryExplain'], (v) => ANSWERED_YES.includes(v['history.surgery'])],
        [['history.medicationsExplain'], (v) => ANSWERED_YES.includes(v['history.medications'])],
        [['history.otherConditionsExplain'], (v) => ANSWERED_YES.includes(v['history.otherConditions'])],
        [['history.comments'], anyYes],
        [['diabetes.mcsa5870Date', 'diabetes.glucoseRecordMonths'],
         (v) => ANSWERED_YES.includes(v['history.q13insulin'])],
        [['bp.secondSystolic', 'bp.secondDiastolic'], highReading],
        [['bp.treated'], (v) => highReading(v) || ANSWERED_YES.includes(v['history.q07'])],
        // Protein, blood or sugar in the urine may call for further testing.
        [['testing.other'], (v) => ['urine.protein', 'urine.blood', 'urine.sugar']
            .some((name) => filled(v[name]) && !/^\s*neg/i.test(v[name]))],
        [['vision.mcsa5871Date'], (v) => St.alternativeVision(v).needed],
        [['hearing.aidRequired.right', 'hearing.aidRequired.left', 'hearing.aidRequired.both'],
         (v) => v['hearing.aidUsed.right'] === true || v['hearing.aidUsed.left'] === true],
        [['examiner.credentialOther'], (v) => v['examiner.credential'] === 'other'],
        ...['federal', 'state'].map((prefix) => [[`${prefix}.q.waiverType`], (v) => v[`${prefix}.q.waiver`] === true]),
    ];

    // The letter that answers a question with each option, and goes on.
    const ANSWER_KEYS = {'yes': 'y', 'no': 'n', 'not-sure': 's', 'normal': 'n', 'abnormal': 'a'};

    // The sections the keys go to: [section id, key (KeyboardEvent.code), what the key shows, short title].
    const JUMPS = [
        ['exam', 'Home', 'Alt+Home', 'Exam date'],
        ['previous', 'KeyP', 'Alt+P', 'Previous examination'],
        ['driver', 'Digit1', 'Alt+1', 'Section 1: Driver'],
        ['history', 'Digit2', 'Alt+2', 'Health history'],
        ['review', 'Digit3', 'Alt+3', 'Section 2: Review'],
        ['testing', 'Digit4', 'Alt+4', 'Testing'],
        ['vision', 'Digit5', 'Alt+5', 'Vision'],
        ['hearing', 'Digit6', 'Alt+6', 'Hearing'],
        ['physical', 'Digit7', 'Alt+7', 'Physical examination'],
        ['federal', 'Digit8', 'Alt+8', 'Determination (Federal)'],
        ['examiner', 'Digit9', 'Alt+9', 'Medical examiner'],
        ['state', 'Digit0', 'Alt+0', 'Determination (State)'],
        ['certificate', 'End', 'Alt+End', 'Certificate'],
    ];

    // Sections folded to their title and one button until they are used:
    // the previous examination (a recertification fills it) and the State
    // determination. A section holding any entry is always open.
    const FOLDS = {
        previous: {open: 'Fill In the Previous Examination'},
        state: {open: 'Use the State Determination'},
    };
    const opened = new Set();

    // The examiner's own details, once complete, stay out of the Tab order
    // until "Edit Medical Examiner Details" (after them): they are the same
    // on every form.
    let editingExaminer = false;
    const EXAMINER_FIELDS = S.fields.filter((f) => f.name.startsWith('examiner.') && f.section === 'examiner');

    // All No and All Normal: what the last fill of each block set, for its Undo.
    const FILLS = [
        {block: 'questions', value: 'no', label: 'All No', items: S.healthQuestions},
        {block: 'systems', value: 'normal', label: 'All Normal', items: S.bodySystems},
    ];

    const sectionFields = (id) => S.fields.filter((f) => f.section === id);
    const sectionHolds = (id, v) => sectionFields(id).some((f) => filled(v[f.name]));

    // The controls Tab stops at, in order: a radio group once (its chosen
    // option, else its first).
    function tabStops() {
        const stops = [];
        const groups = new Set();
        for (const node of form().querySelectorAll('input, textarea, button, select, a[href]')) {
            if (node.disabled || node.tabIndex < 0 || !node.getClientRects().length) {
                continue;
            }
            if (node.type === 'radio') {
                if (groups.has(node.name)) {
                    continue;
                }
                groups.add(node.name);
                const options = nodesOf(node.name);
                stops.push(options.find((option) => option.checked) || options[0]);
                continue;
            }
            stops.push(node);
        }
        return stops;
    }

    // Gives the focus to the Tab stop after node (after its radio group).
    function focusAfter(node) {
        const stops = tabStops();
        const at = stops.findIndex((stop) => stop === node || (node.type === 'radio' && stop.name === node.name));
        const next = at >= 0 ? stops[at + 1] : null;
        if (next) {
            next.focus();
        }
        return next;
    }

    // Whether a Tab stop is an entry that already holds something.
    const holdsValue = (stop) => (stop.type === 'radio' ? nodesOf(stop.name).some((node) => node.checked) :
        stop.type === 'checkbox' ? stop.checked : stop.localName !== 'button' && stop.value !== '');

    // Gives the focus to the first Tab stop in container that is not an
    // entry already filled in (else its first); the stop, or null.
    function focusFirstIn(container) {
        const stops = tabStops().filter((stop) => container.contains(stop));
        const first = stops.find((stop) => !holdsValue(stop)) || stops[0];
        if (first) {
            first.focus();
        }
        return first;
    }

    // Goes to section id: its first entry still to fill in.
    function jump(id) {
        const section = document.getElementById(`sec-${id}`);
        if (!section) {
            return;
        }
        if (!focusFirstIn(section)) {
            section.querySelector('legend')?.setAttribute('tabindex', '-1');
            section.querySelector('legend')?.focus();
        }
        section.scrollIntoView({block: 'start'});
    }

    function focusFirst() {
        const first = tabStops()[0];
        if (first) {
            first.focus({preventScroll: true});
        }
        window.scrollTo(0, 0);
    }

    function onKeyDown(event) {
        if (document.querySelector('dialog[open]')) {
            return;
        }
        if (event.altKey && !event.ctrlKey && !event.metaKey && !event.shiftKey) {
            const target = JUMPS.find(([, code]) => code === event.code);
            if (target) {
                event.preventDefault();
                jump(target[0]);
            }
            return;
        }
        const node = event.target;
        if (event.ctrlKey || event.metaKey || node.type !== 'radio' || !node.closest('#form')) {
            return;
        }
        const option = nodesOf(node.name).find((radio) => ANSWER_KEYS[radio.value] === event.key.toLowerCase());
        const field = S.field(node.name);
        if (!option || !field || field.options.some(([value]) => !(value in ANSWER_KEYS))) {
            return;
        }
        event.preventDefault();
        if (!option.checked) {
            option.click();
        }
        if (option.checked) {
            focusAfter(option);
        }
    }

    function fold(id) {
        const section = document.getElementById(`sec-${id}`);
        const legend = section.querySelector(':scope > legend');
        const body = el('div', {className: 'fold-body', id: `sec-${id}-body`});
        body.append(...[...section.children].filter((node) => node !== legend && !node.matches('p.note')));
        const button = el('button', {type: 'button', className: 'fold-toggle', 'data-fold': id,
                                     'aria-controls': body.id, 'aria-expanded': 'false', text: FOLDS[id].open});
        section.append(el('div', {className: 'fold-tools'}, [button]), body);
    }

    // Opens the folded section holding field name, so that it can be shown.
    function reveal(name) {
        const section = S.field(name)?.section;
        if (section in FOLDS && !opened.has(section)) {
            opened.add(section);
            refresh(F.values());
        }
        if (EXAMINER_FIELDS.some((f) => f.name === name)) {
            editingExaminer = true;
            refresh(F.values());
        }
    }

    function addFill(fill) {
        const box = form().querySelector(`.answers.${fill.block}`);
        const button = el('button', {type: 'button', className: 'fill-all', 'data-fill': fill.block, text: fill.label});
        const status = el('span', {className: 'fill-status', role: 'status'});
        const undo = el('button', {type: 'button', className: 'fill-undo', hidden: true, text: `Undo ${fill.label}`});
        box.before(el('div', {className: 'fill-tools'}, [button]));
        box.after(el('div', {className: 'fill-tools after'}, [status, undo]));
        fill.button = button;
        fill.status = status;
        fill.undo = undo;
        fill.names = [];
        button.addEventListener('click', () => fillRows(fill));
        undo.addEventListener('click', () => undoFill(fill));
        // A row answered by hand afterwards is the examiner's answer: Undo leaves it.
        box.addEventListener('change', (event) => {
            fill.names = fill.names.filter((name) => name !== event.target.name);
        });
    }

    const rowNames = (fill) => fill.items.flatMap((item) => (item.sub ? [item.name, item.sub.name] : [item.name]));
    const optionLabel = (fill) => S.field(rowNames(fill)[0]).options.find(([value]) => value === fill.value)[1];

    function edited() {
        F.refreshDerived();
        KelvarinPrint.clear();
        KelvarinChanges.changed();
        KelvarinUi.followValidation();
    }

    function fillRows(fill) {
        const names = rowNames(fill);
        fill.names = names.filter((name) => F.get(name) === '');
        for (const name of fill.names) {
            F.set(name, fill.value);
        }
        const kept = names.length - fill.names.length;
        fill.status.textContent = `${fill.names.length} ${fill.names.length === 1 ? 'row' : 'rows'} set to ` +
            `${optionLabel(fill)}` + (kept ? `; ${kept} answered before kept.` : '.');
        fill.undo.hidden = fill.names.length === 0;
        if (fill.names.length) {
            edited();
        }
        // On to the entry after the rows (and their Undo).
        focusAfter(fill.undo.hidden ? fill.status : fill.undo) || fill.button.focus();
    }

    function undoFill(fill) {
        const names = fill.names.filter((name) => F.get(name) === fill.value);
        for (const name of names) {
            F.set(name, '');
        }
        forgetFill(fill);
        fill.status.textContent = `${names.length} ${names.length === 1 ? 'row' : 'rows'} emptied again.`;
        if (names.length) {
            edited();
        }
        fill.button.focus();
    }

    function forgetFill(fill) {
        fill.names = [];
        fill.undo.hidden = true;
        fill.status.textContent = '';
    }

    function addSectionList() {
        const list = el('ul', {}, JUMPS.map(([id, , keys, title]) => el('li', {}, [
            el('a', {href: `#sec-${id}`, 'data-jump': id, 'aria-keyshortcuts': keys}, [
                el('kbd', {text: keys}), ` ${title}`,
            ]),
        ])));
        const nav = el('nav', {id: 'sectionList', className: 'section-list', 'aria-label': 'Sections'}, [
            el('h2', {text: 'Sections'}), list,
            el('p', {className: 'hint', text: 'In a Yes/No question, Y, N or S (not sure) answers it and goes on; ' +
                                             'N or A (abnormal) for a body system.'}),
        ]);
        form().after(nav);
        nav.addEventListener('click', (event) => {
            const link = event.target.closest('a[data-jump]');
            if (link) {
                event.preventDefault();
                jump(link.dataset.jump);
            }
        });
    }

    function addExaminerEdit() {
        const section = document.getElementById('sec-examiner');
        const button = el('button', {type: 'button', id: 'examinerEdit', className: 'fold-toggle', hidden: true,
                                     text: 'Edit Medical Examiner Details'});
        section.append(el('div', {className: 'fold-tools'}, [button]));
        button.addEventListener('click', () => {
            editingExaminer = true;
            refresh(F.values());
            F.focusField('examiner.name');
        });
    }

    function setTabStop(node, inOrder) {
        if (inOrder) {
            node.removeAttribute('tabindex');
        } else {
            node.tabIndex = -1;
        }
    }

    // Follows the values v of the form: what applies, what is folded.
    function refresh(v) {
        for (const [names, applies] of APPLIES) {
            const inOrder = applies(v) || names.some((name) => filled(v[name]));
            names.forEach((name) => nodesOf(name).forEach((node) => setTabStop(node, inOrder)));
        }
        // A Clear button has nothing to do while its question is unanswered.
        for (const button of form().querySelectorAll('button[data-clear]')) {
            setTabStop(button, v[button.dataset.clear] !== '');
        }
        for (const id of Object.keys(FOLDS)) {
            const holds = sectionHolds(id, v);
            const open = holds || opened.has(id);
            document.getElementById(`sec-${id}-body`).hidden = !open;
            const button = form().querySelector(`[data-fold="${id}"]`);
            button.hidden = holds;
            button.setAttribute('aria-expanded', String(open));
            button.textContent = open ? 'Hide' : FOLDS[id].open;
        }
        // The "Only when" qualifiers go with a "meets standards" choice, the
        // kinds of exemption with the waiver; either shows while it holds anything.
        for (const prefix of ['federal', 'state']) {
            const group = (name) => nodesOf(name)[0].closest('fieldset.group');
            const holds = (test) => S.fields.some((f) => test(f.name) && filled(v[f.name]));
            group(`${prefix}.q.lenses`).hidden = !MEETS.includes(v[`${prefix}.outcome`]) &&
                !holds((name) => name.startsWith(`${prefix}.q.`));
            group(`${prefix}.q.exemption.hearing`).hidden = v[`${prefix}.q.waiver`] !== true &&
                !holds((name) => name.startsWith(`${prefix}.q.exemption.`));
        }
        const complete = EXAMINER_FIELDS.every((f) => !f.req || filled(v[f.name]));
        const locked = complete && !editingExaminer;
        document.getElementById('examinerEdit').hidden = !locked;
        for (const f of EXAMINER_FIELDS) {
            if (f.name !== 'examiner.credentialOther') {
                nodesOf(f.name).forEach((node) => setTabStop(node, !locked));
            }
        }
        if (locked) {
            nodesOf('examiner.credentialOther').forEach((node) => setTabStop(node, false));
        }
    }

    function onClick(event) {
        const toggle = event.target.closest('[data-fold]');
        if (!toggle) {
            return;
        }
        const id = toggle.dataset.fold;
        if (opened.has(id)) {
            opened.delete(id);
        } else {
            opened.add(id);
        }
        refresh(F.values());
        if (opened.has(id)) {
            focusAfter(toggle);
        } else {
            toggle.focus();
        }
    }

    // A new or opened record: folds and fills start again.
    function formReplaced() {
        opened.clear();
        editingExaminer = false;
        FILLS.forEach(forgetFill);
        refresh(F.values());
    }

    function start() {
        Object.keys(FOLDS).forEach(fold);
        FILLS.forEach(addFill);
        addExaminerEdit();
        addSectionList();
        document.addEventListener('keydown', onKeyDown);
        form().addEventListener('click', onClick);
    }

    return Object.freeze({start, refresh, reveal, focusFirst, formReplaced, jump, tabStops});
})();
