// Kelvarin form page: builds the form from the schema and reads and writes
// its fields. Every control is named after its field (its dotted path).
'use strict';

const KelvarinForm = (() => {
    const S = KelvarinSchema;
    const St = KelvarinStandards;

    const idOf = (name) => 'f-' + name.replace(/[^A-Za-z0-9_-]/g, '-');

    const el = KelvarinDom.el;

    function requiredMark(field) {
        return field.req ? el('span', {className: 'req', 'aria-hidden': 'true', text: ' *'}) : null;
    }

    function inputControl(field) {
        const id = idOf(field.name);
        const described = field.hint ? `${id}-hint` : null;
        const common = {id, name: field.name, 'data-field': field.name, 'aria-required': field.req ? 'true' : null,
                        'aria-describedby': described, autocomplete: 'off', spellcheck: 'false'};
        let control;
        if (field.kind === 'textarea') {
            control = el('textarea', {...common, rows: 3, spellcheck: 'true'});
        } else if (field.kind === 'date') {
            // Typed, not picked: the engine's own date input drops part of a
            // typed date and shows today's date in grey when it is empty.
            control = el('input', {...common, type: 'text', inputmode: 'numeric', 'data-date': 'true',
                                   'aria-describedby': [described, `${id}-error`].filter(Boolean).join(' ')});
        } else if (field.kind === 'num') {
            control = el('input', {...common, type: 'text', inputmode: 'decimal'});
        } else {
            control = el('input', {...common, type: field.type || 'text', list: field.list,
                                   maxlength: field.maxlength, inputmode: field.inputmode});
        }
        const unfold = field.kind === 'textarea' ? unfoldButton(control) : null;
        return el('div', {className: `field size-${field.size || 'm'} kind-${field.kind}`}, [
            el('label', {for: id}, [field.label, requiredMark(field)]),
            control,
            unfold,
            field.hint ? el('p', {className: 'hint', id: described, text: field.hint}) : null,
            field.kind === 'date' ? el('p', {className: 'date-error', id: `${id}-error`, hidden: true}) : null,
        ]);
    }

    // A text area longer than LONG_TEXT characters is folded: left undrawn,
    // with a button that shows it. The engine takes about a second to lay out
    // every million characters, and would do so each time such a record is
    // opened, before anything else on the page could be done.
    const LONG_TEXT = 100000;
    const unfoldButtons = new WeakMap();

    function unfoldButton(control) {
        const button = el('button', {type: 'button', className: 'unfold', hidden: true, text: 'Show the whole text'});
        button.addEventListener('click', () => {
            unfold(control);
            control.focus();
        });
        unfoldButtons.set(control, button);
        return button;
    }

    function unfold(control) {
        control.hidden = false;
        unfoldButtons.get(control).hidden = true;
    }

    // Folds or unfolds a text area after its value, of length characters, was set.
    function foldLong(control, length) {
        if (length <= LONG_TEXT) {
            unfold(control);
            return;
        }
        control.hidden = true;
        const button = unfoldButtons.get(control);
        button.textContent = `Show the whole text (${length.toLocaleString('en-US')} characters; ` +
                             'drawing it can take a few seconds)';
        button.hidden = false;
    }

    function checkControl(field) {
        const id = idOf(field.name);
        return el('div', {className: 'field kind-check'}, [
            el('input', {type: 'checkbox', id, name: field.name, 'data-field': field.name}),
            el('label', {for: id, text: field.label}),
        ]);
    }

    function radioOption(field, value, label) {
        const id = `${idOf(field.name)}--${value}`;
        return el('span', {className: 'option'}, [
            el('input', {type: 'radio', id, name: field.name, value, 'data-field': field.name}),
            el('label', {for: id, text: label}),
        ]);
    }

    function clearButton(field) {
        return el('button', {type: 'button', className: 'clear', 'data-clear': field.name,
                             'aria-label': `Clear: ${field.label}`, text: 'Clear'});
    }

    function radioControl(field) {
        const id = idOf(field.name);
        return el('fieldset', {className: 'field kind-radio', id, 'data-group': field.name}, [
            el('legend', {}, [field.label, requiredMark(field)]),
            el('div', {className: 'options'}, [
                ...field.options.map(([value, label]) => radioOption(field, value, label)),
                field.req ? null : clearButton(field),
            ]),
        ]);
    }

    function control(field) {
        if (field.derived) {
            const id = `d-${field.derived}`;
            return el('div', {className: 'field derived'}, [
                el('span', {className: 'label', id: `${id}-label`, text: field.label}),
                el('output', {id, 'aria-labelledby': `${id}-label`, 'aria-live': 'off'}),
            ]);
        }
        if (field.action) {
            return el('div', {className: 'field action'}, [
                el('button', {type: 'button', 'data-action': field.action, text: field.label}),
            ]);
        }
        if (field.kind === 'check') {
            return checkControl(field);
        }
        if (field.kind === 'radio') {
            return radioControl(field);
        }
        return inputControl(field);
    }

    // A row of questions answered Yes / No / Not sure (or Normal / Abnormal).
    function answerRow(name, num, label, options, className, req) {
        const id = idOf(name);
        const labelId = `${id}-label`;
        return el('div', {className: `answer ${className}`, role: 'radiogroup', id, 'data-group': name,
                          'aria-labelledby': labelId, 'aria-required': req ? 'true' : null}, [
            el('span', {className: 'num', text: num}),
            el('span', {className: 'question', id: labelId, text: label}),
            el('span', {className: 'options'},
               options.map(([value, text]) => radioOption({name}, value, text))),
        ]);
    }

    // Builds each kind of block into the element given as the context.
    const builder = {
        row: (fields, parent) => parent.append(el('div', {className: 'row'}, fields.map(control))),
        list: (fields, parent) => parent.append(el('div', {className: 'list'}, fields.map(control))),
        static: (text, parent) => parent.append(el('p', {className: 'static', text})),
        help: (text, parent) => parent.append(el('p', {className: 'hint', text})),
        group: (title, parent, inner) => {
            const fieldset = el('fieldset', {className: 'group'}, [el('legend', {text: title})]);
            inner(fieldset);
            parent.append(fieldset);
        },
        answers: (items, block, parent) => {
            const questions = Boolean(block.questions);
            const box = el('div', {className: `answers ${questions ? 'questions' : 'systems'}`},
                           block.lead ? [el('p', {className: 'lead', text: block.lead})] : []);
            for (const item of items) {
                const className = questions ? (item.sub ? 'q sub' : 'q') : 'sys';
                box.append(answerRow(item.name, item.sub ? '' : `${item.num}.`, item.label, S.field(item.name).options,
                                     className, true));
            }
            parent.append(box);
        },
        choices: (field, parent) => parent.append(choicesControl(field)),
        certificate: (parent) => {
            parent.append(el('p', {id: 'certificateCdlNote', className: 'note', hidden: true,
                                   text: 'CLP/CDL driver: the result reaches the State electronically through ' +
                                         'the National Registry; give a paper certificate if the driver asks ' +
                                         `for one (${KelvarinRules.certificate.rule}).`}));
            parent.append(el('p', {id: 'certificateNotIssued', className: 'cert-not-issued', hidden: true,
                                   text: 'No certificate is issued: the determination is not "meets standards". ' +
                                         'The certificate is printed only for a driver found qualified.'}));
            parent.append(el('div', {id: 'certificatePreview', className: 'certificate-preview'}));
        },
    };

    // The determination: one radio group whose options carry their own fields.
    function choicesControl(field) {
        const id = idOf(field.name);
        const fieldset = el('fieldset', {className: 'choices', id, 'data-group': field.name},
                            [el('legend', {text: field.label})]);
        for (const [value, label, extras, {retired = false} = {}] of field.options) {
            // A retired choice shows only in a record that still holds it.
            const choice = el('div', {className: `choice${retired ? ' retired' : ''}`},
                              [radioOption(field, value, label)]);
            if (retired) {
                choice.append(el('p', {className: 'note retired-note', text: 'The form no longer offers this ' +
                                       'choice here: an older record holds it. Choose one of the above, or clear it.'}));
            }
            if (extras.length) {
                choice.append(el('div', {className: 'extras row', 'data-extras-of': field.name,
                                         'data-option': value}, extras.map(control)));
            }
            fieldset.append(choice);
        }
        fieldset.append(el('div', {className: 'choice-tools'}, [clearButton(field)]));
        // The longest period the findings allow, and why (limits.js).
        const prefix = field.name.split('.')[0];
        fieldset.append(el('p', {id: `${prefix}-periodLimits`, className: 'period-limits', role: 'status',
                                 hidden: true}));
        return fieldset;
    }

    function build(root) {
        for (const section of S.sections) {
            const fieldset = el('fieldset', {className: `section part-${section.part}`, id: `sec-${section.id}`},
                                [el('legend', {text: section.title})]);
            for (const text of [section.note, section.help].filter(Boolean)) {
                fieldset.append(el('p', {className: 'note', text}));
            }
            S.walk(section.blocks, builder, fieldset);
            root.append(fieldset);
        }
        // Before the page's own change handling, which reads the values.
        root.addEventListener('change', onChange, true);
        root.addEventListener('input', (event) => {
            // A determination is chosen on its change event, which may ask first.
            if (OUTCOME.test(event.target.name || '')) {
                event.stopPropagation();
                return;
            }
            // While text is typed, the period's limits wait for a pause.
            if (event.target.localName === 'textarea' ||
                (event.target.localName === 'input' && !['radio', 'checkbox'].includes(event.target.type))) {
                typing = true;
                queueMicrotask(() => {
                    typing = false;
                });
            }
        }, true);
        controlsByName = null;
    }

    // The "Only when" qualifiers of section prefix.
    const qualifierNames = (prefix) => S.fields.map((f) => f.name).filter((name) => name.startsWith(`${prefix}.q.`));
    const qualifierControls = (prefix) => qualifierNames(prefix).flatMap(controls);

    function onChange(event) {
        const target = event.target;
        if (target.matches('input[data-date]')) {
            checkTypedDate(target);
        }
        const outcome = OUTCOME.exec(target.name || '');
        if (outcome && target.checked && !chooseOutcome(outcome[1], target.value)) {
            // The choice waits for the examiner's answer; until then nothing changed.
            event.stopPropagation();
        }
    }

    // The determination of each section, one radio group whose options carry
    // their own entries. An entry belongs to one determination only: when
    // another is chosen (or none), the entries of the one left are emptied,
    // and so are the "Only when" qualifiers once no "meets standards" choice
    // is made (a driver who does not meet the standards gets no certificate).
    const OUTCOME = /^(federal|state)\.outcome$/;
    const MEETS = ['meet-2yr', 'meet', 'meet-monitoring'];
    // The choice of each section as the form shows it.
    const shownOutcome = {federal: '', state: ''};

    const holds = (node) =>
        node.type === 'radio' || node.type === 'checkbox' ? node.checked : node.value.trim() !== '';

    const outcomeLabel = (prefix, value) =>
        (S.field(`${prefix}.outcome`).options.find(([option]) => option === value) || [])[1] || '';

    // The controls emptied when section prefix goes from determination
    // `from` to `to`.
    function entriesLeft(prefix, from, to) {
        if (from === to) {
            return [];
        }
        const nodes = from ? [...document.querySelectorAll(
            `[data-extras-of="${prefix}.outcome"][data-option="${CSS.escape(from)}"] [data-field]`)] : [];
        if (!MEETS.includes(to)) {
            nodes.push(...qualifierControls(prefix));
        }
        return nodes;
    }

    function applyOutcome(prefix, to, nodes) {
        for (const name of new Set(nodes.map((node) => node.dataset.field))) {
            set(name, emptyValue(S.field(name)));
        }
        set(`${prefix}.outcome`, to);
    }

    // Chooses determination `to` ('' for none) in section prefix, emptying
    // the entries of the one left. When they hold something the examiner is
    // asked first and the form stays as it was until the answer; returns
    // whether the choice is made now.
    function chooseOutcome(prefix, to) {
        const from = shownOutcome[prefix];
        const nodes = entriesLeft(prefix, from, to);
        const held = nodes.filter(holds);
        if (!held.length) {
            applyOutcome(prefix, to, nodes);
            return true;
        }
        set(`${prefix}.outcome`, from);
        const names = [...new Set(held.map((node) => node.dataset.field))].map((name) => S.field(name).label);
        const leaving = from ? `"${outcomeLabel(prefix, from)}"` : 'no determination';
        askOutcome({
            question: to ? `Choose "${outcomeLabel(prefix, to)}" instead of ${leaving}?` :
                `Clear the determination ${leaving}?`,
            detail: `These entries belong only to ${leaving}${MEETS.includes(to) ? '' : ' or to a driver who ' +
                    'meets the standards'} and are emptied: ${names.join('; ')}.`,
            confirm: to ? 'Choose and Empty Them' : 'Clear and Empty Them',
            done: () => {
                applyOutcome(prefix, to, nodes);
                refreshDerived();
                KelvarinPrint.clear();
                KelvarinChanges.changed();
                focusField(`${prefix}.outcome`);
            },
        });
        return false;
    }

    // The page's one question: a modal dialog whose safe answer (keep) has
    // the focus and is what Escape gives.
    function askOutcome({question, detail, confirm, done}) {
        let dialog = document.getElementById('outcomeDialog');
        if (!dialog) {
            dialog = el('dialog', {id: 'outcomeDialog', className: 'question', 'aria-labelledby': 'outcomeQuestion',
                                   'aria-describedby': 'outcomeDetail'}, [
                el('p', {id: 'outcomeQuestion', className: 'question-text'}),
                el('p', {id: 'outcomeDetail'}),
                el('div', {className: 'dialog-buttons'}, [
                    el('button', {type: 'button', id: 'outcomeConfirm'}),
                    el('button', {type: 'button', id: 'outcomeKeep', text: 'Keep Them'}),
                ]),
            ]);
            document.body.append(dialog);
            dialog.addEventListener('click', (event) => {
                const button = event.target.closest('button');
                if (button) {
                    const answer = dialog.pending;
                    dialog.pending = null;
                    dialog.close();
                    if (answer && button.id === 'outcomeConfirm') {
                        answer();
                    }
                }
            });
            dialog.addEventListener('close', () => {
                dialog.pending = null;
            });
        }
        document.getElementById('outcomeQuestion').textContent = question;
        document.getElementById('outcomeDetail').textContent = detail;
        document.getElementById('outcomeConfirm').textContent = confirm;
        dialog.pending = done;
        if (!dialog.open) {
            dialog.showModal();
        }
        document.getElementById('outcomeKeep').focus();
    }

    // The "Only when" entries of a "does not meet" section stay disabled
    // while empty; ones a record brought in stay editable so they can be
    // cleared.
    function refreshQualifiers(prefix, v, read) {
        const notMeet = v[`${prefix}.outcome`] === 'not-meet';
        for (const name of qualifierNames(prefix)) {
            read(name);
            for (const node of controls(name)) {
                node.disabled = notMeet && !holds(node);
            }
        }
    }

    // The controls of each field, inside the form only, gathered once after
    // the form is built: looking them up in the document for every value read
    // made each keystroke walk the whole form hundreds of times.
    let controlsByName = null;

    function controls(name) {
        if (!controlsByName) {
            controlsByName = new Map();
            for (const node of document.getElementById('form').querySelectorAll('[data-field]')) {
                const list = controlsByName.get(node.dataset.field);
                if (list) {
                    list.push(node);
                } else {
                    controlsByName.set(node.dataset.field, [node]);
                }
            }
        }
        return controlsByName.get(name) || [];
    }

    function emptyValue(field) {
        return field.kind === 'check' ? false : '';
    }

    // What each date control keeps for the record: the date it was set to,
    // or the last date typed into it that was accepted. Text that cannot be
    // read as a date, or a refused one, never replaces it.
    const keptDates = new WeakMap();

    const shownDate = (iso) => St.formatUs(iso) || iso;

    // A date control as the record sees it: {value} ("YYYY-MM-DD" or ""), and
    // error when its text was not accepted (value is then the kept date).
    function dateState(node) {
        const kept = keptDates.get(node) ?? '';
        if (node.value === shownDate(kept)) {
            return {value: kept};
        }
        const typed = St.readTypedDate(node.value, St.today(), {past: S.field(node.dataset.field).past});
        return typed.error ? {value: kept, error: typed.error} : {value: typed.iso};
    }

    function showDateError(node, message) {
        const error = document.getElementById(`${node.id}-error`);
        error.textContent = message || '';
        error.hidden = !message;
        if (message) {
            node.setAttribute('aria-invalid', 'true');
        } else {
            node.removeAttribute('aria-invalid');
        }
    }

    // What the examiner typed into a date, read when they leave the field:
    // shown back as MM/DD/YYYY and kept, or left as typed with the reason
    // beside it while the record keeps its earlier date.
    function checkTypedDate(node) {
        const state = dateState(node);
        if (!state.error) {
            node.value = shownDate(state.value);
            keptDates.set(node, state.value);
        }
        showDateError(node, state.error);
    }

    // The dates whose text was not accepted, in form order: {name, label,
    // text, error, kept}.
    function unacceptedDates() {
        const found = [];
        for (const field of S.fields) {
            if (field.kind !== 'date') {
                continue;
            }
            const node = controls(field.name)[0];
            const state = dateState(node);
            if (state.error) {
                found.push({name: field.name, label: field.label.replace(/[\s:]+$/, ''), text: node.value,
                            error: state.error, kept: state.value});
            }
        }
        return found;
    }

    // Goes to the first date that was not accepted, its reason shown; false when there is none.
    function showUnacceptedDate() {
        const first = unacceptedDates()[0];
        if (!first) {
            return false;
        }
        const node = focusField(first.name);
        checkTypedDate(node);
        return true;
    }

    // Values a control could not show as they were set: a text area turns
    // CR LF and CR into LF, a one-line field drops line breaks and keeps at
    // most 524,288 characters. Such a value is given back as it was set for
    // as long as the control still shows what it showed then.
    const exactValues = new WeakMap();

    function get(name) {
        const field = S.field(name);
        const nodes = controls(name);
        if (field.kind === 'date') {
            return dateState(nodes[0]).value;
        }
        if (field.kind === 'check') {
            return nodes[0].checked;
        }
        if (field.kind === 'radio') {
            for (const node of nodes) {
                if (node.checked) {
                    return node.value;
                }
            }
            return '';
        }
        const exact = exactValues.get(nodes[0]);
        return exact && exact.shown === nodes[0].value ? exact.value : nodes[0].value;
    }

    // Sets a field to a value already checked by the record reader.
    function set(name, value) {
        const field = S.field(name);
        const nodes = controls(name);
        if (field.kind === 'check') {
            nodes[0].checked = value === true;
        } else if (field.kind === 'radio') {
            for (const node of nodes) {
                node.checked = node.value === value;
            }
            const outcome = OUTCOME.exec(name);
            if (outcome) {
                shownOutcome[outcome[1]] = value;
            }
        } else if (field.kind === 'date') {
            nodes[0].value = shownDate(value);
            keptDates.set(nodes[0], St.parseDate(value) ? value : '');
            showDateError(nodes[0], null);
        } else {
            const node = nodes[0];
            node.value = value;
            if (node.value === value) {
                exactValues.delete(node);
            } else {
                exactValues.set(node, {shown: node.value, value});
            }
            if (field.kind === 'textarea') {
                foldLong(node, value.length);
            }
        }
    }

    function values() {
        const result = {};
        for (const field of S.fields) {
            result[field.name] = get(field.name);
        }
        return result;
    }

    // values(), with each date that was not accepted as typed: what the
    // completeness check names.
    function typedValues() {
        const result = values();
        for (const date of unacceptedDates()) {
            result[date.name] = date.text;
        }
        return result;
    }

    function clear() {
        for (const field of S.fields) {
            set(field.name, emptyValue(field));
        }
    }

    // The element to focus for a field: the chosen radio, else the first one.
    function focusTarget(name) {
        const nodes = [...controls(name)];
        return nodes.find((n) => n.checked) || nodes[0] || null;
    }

    function focusField(name) {
        KelvarinKeyboard.reveal(name);
        const target = focusTarget(name);
        if (target) {
            if (target.hidden && target.localName === 'textarea') {
                unfold(target);
            }
            target.focus();
            target.scrollIntoView({block: 'center'});
        }
        return target;
    }

    // What the page shows from the form's values besides the fields: derived
    // values, the extra fields of each determination, the certificate
    // preview and its notes, the qualifiers, the Registry status line, and
    // the period's limits. Each part is drawn from a view of the values that
    // notes every field it reads; a keystroke redraws only the parts that
    // read its field when they were last drawn. (A part that read none of
    // the fields that changed reads the same fields again.)

    // While a part is drawn: the fields it has read, and the values read
    // during this refresh, each read from its controls once.
    let reading = null;
    let readValues = null;

    function read(name) {
        if (reading) {
            reading.add(name);
        }
        if (!readValues) {
            return get(name);
        }
        if (!readValues.has(name)) {
            readValues.set(name, get(name));
        }
        return readValues.get(name);
    }

    // The form's values as values() gives them, each read when asked for.
    let valueView = null;

    function view() {
        if (!valueView) {
            valueView = {};
            for (const field of S.fields) {
                Object.defineProperty(valueView, field.name, {get: () => read(field.name), enumerable: true});
            }
            Object.freeze(valueView);
        }
        return valueView;
    }

    // Each part: draw(v, read), where read(name) notes a field read from its
    // controls rather than from v; reads, the fields it read (null: not drawn).
    let parts = null;

    function derivedParts() {
        if (parts) {
            return parts;
        }
        const part = (draw) => ({draw, reads: null});
        parts = [
            part((v) => {
                for (const [name, text] of Object.entries(St.derivedTexts(v))) {
                    document.getElementById(`d-${name}`).value = text;
                }
            }),
            // A determination's own fields show when it is chosen or when
            // they hold something, so no entered value is ever out of sight.
            ...[...document.querySelectorAll('[data-extras-of]')].map((extras) => {
                const names = [...new Set([...extras.querySelectorAll('[data-field]')].map((n) => n.dataset.field))];
                return part((v, readField) => {
                    const chosen = v[extras.dataset.extrasOf] === extras.dataset.option;
                    const used = names.some((name) => (readField(name), controls(name).some(holds)));
                    extras.hidden = !chosen && !used;
                });
            }),
            // The certificate preview changes where the values it shows do.
            part((v) => {
                const preview = document.getElementById('certificatePreview');
                KelvarinDom.update(preview, el('div', {}, KelvarinCertificate.render(v)));
            }),
            part((v) => {
                document.getElementById('certificateNotIssued').hidden = St.qualifies(v);
            }),
            part((v) => {
                const electronic = St.parseDate(KelvarinRules.certificate.electronicForCdlFrom);
                const exam = v['driver.clpCdl'] === 'yes' && St.parseDate(v['exam.date']);
                document.getElementById('certificateCdlNote').hidden =
                    !(exam && St.compareDates(exam, electronic) >= 0);
            }),
            part((v, readField) => refreshQualifiers('federal', v, readField)),
            part((v, readField) => refreshQualifiers('state', v, readField)),
            // What is in the Tab order, and which sections are folded.
            part((v) => KelvarinKeyboard.refresh(v)),
            // What was reported to the National Registry may no longer hold.
            part((v) => KelvarinRegistry.showStatusLine(v)),
        ];
        return parts;
    }

    // Runs draw(), keeping in part.reads the fields it read; a part whose
    // drawing failed keeps null, and is redrawn on every change.
    function tracked(part, draw) {
        reading = new Set();
        let reads = null;
        try {
            const result = draw();
            reads = reading;
            return result;
        } finally {
            part.reads = reads;
            reading = null;
        }
    }

    const drawPart = (part) => tracked(part, () => part.draw(view(), read));

    // The period's limits, worked out from every check several times: too
    // much for each keystroke, so while text is typed they follow after a
    // pause. Drawing them can move the expiration date they set; returns
    // whether it did.
    const limitsPart = {reads: null};

    const drawLimits = () => tracked(limitsPart, () => KelvarinLimits.refresh(view()) !== valueView);

    // Whether the change being handled is a keystroke in a text.
    let typing = false;

    // Redraws what the form's values show: every part, or with field (the
    // name of a field whose text the examiner has just edited) only the
    // parts that read it.
    function refreshDerived(field) {
        const affects = (part) => field === undefined || !part.reads || part.reads.has(field);
        readValues = new Map();
        try {
            // The period's limits first: an expiration date set from them
            // moves with them, and what shows it follows.
            if (affects(limitsPart)) {
                if (typing) {
                    KelvarinLimits.refreshSoon();
                } else if (drawLimits()) {
                    readValues = new Map();
                    field = undefined;
                }
            }
            for (const part of derivedParts()) {
                if (affects(part)) {
                    drawPart(part);
                }
            }
        } finally {
            readValues = null;
        }
    }

    // The period's limits, drawn after a pause in typing (limits.js).
    function refreshLimits() {
        readValues = new Map();
        let moved = false;
        try {
            moved = drawLimits();
        } finally {
            readValues = null;
        }
        if (moved) {
            refreshDerived();
        }
    }

    return Object.freeze({build, get, set, values, typedValues, unacceptedDates, showUnacceptedDate, clear, emptyValue,
                          focusField, refreshDerived, refreshLimits, idOf, chooseOutcome});
})();
