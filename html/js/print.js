// Kelvarin form page: the print packet.
//
// preparePrintPacket() lays the Medical Examination Report (MCSA-5875) out
// on US Letter sheets of fixed size (kelvarin.css: .sheet), measuring each
// piece as it goes, then puts the Medical Examiner's Certificate (MCSA-5876)
// on a sheet of its own in the form's one-page layout, with no header, footer
// or page count. prepareCertificatePacket() lays out the certificate alone.
// The report follows the official form: its headings, captions, check boxes,
// notices (official.js) and the form number with "Page N of M" at the foot
// of each sheet. The engine has no page-margin boxes or page counters we
// could rely on, so the page breaks are ours and the printer only follows
// them (break-after: page). Only the form's own words and the values reach
// paper: hints, help and fields of ours (paper: false in schema.js) never do.
// On screen the packet is never shown; in print only the packet is.
// Building is deterministic: the same form gives the same packet each time.
'use strict';

const KelvarinPrint = (() => {
    const S = KelvarinSchema;
    const St = KelvarinStandards;
    const O = KelvarinOfficial;
    const CHECKED = '\u2612';
    const UNCHECKED = '\u2610';
    const BLANK = '\u00a0';
    const MEETS = ['meet-2yr', 'meet', 'meet-monitoring'];

    const el = KelvarinDom.el;

    // How the report's sections appear on paper, in the official form's words.
    // A section that is not here does not print: those of ours, and the
    // examiner's details, which print inside Sections 3 and 4 as on the form.
    // [K] The captions TESTING, VISION and HEARING, the federal and State
    // sections' notes and the examiner block repeated in Section 4 were not
    // confirmed on a copy of the current form.
    const PAPER = {
        exam: {heading: true},
        driver: {bar: 'SECTION 1. Driver Information', note: '(to be filled out by the driver)',
                 subhead: 'PERSONAL INFORMATION',
                 after: ['*CLP/CDL Applicant/Holder: See instructions for definitions.',
                         '**Driver ID Verified By: Record what type of photo ID was used to verify the identity ' +
                         'of the driver, e.g., CDL, driver\'s license, passport.'],
                 notice: true},
        history: {subhead: 'DRIVER HEALTH HISTORY'},
        review: {bar: 'SECTION 2. Examination Report', note: '(to be filled out by the medical examiner)',
                 subhead: 'DRIVER HEALTH HISTORY REVIEW'},
        testing: {subhead: 'TESTING'},
        vision: {subhead: 'VISION'},
        hearing: {subhead: 'HEARING'},
        physical: {subhead: 'PHYSICAL EXAMINATION'},
        federal: {bar: 'SECTION 3. Medical Examiner Determination (Federal)',
                  note: 'Use this section for examinations performed in accordance with the FMCSRs ' +
                        '(49 CFR 391.41-391.49).',
                  examiner: true},
        state: {bar: 'SECTION 4. Medical Examiner Determination (State)',
                note: 'Use this section for examinations performed in accordance with the FMCSRs ' +
                      '(49 CFR 391.41-391.49) with any applicable State variances (which will only be valid for ' +
                      'intrastate operations).',
                examiner: true},
    };

    const caption = (field) => field.caption || field.label;
    const marks = (options, value) =>
        options.map(([option, label]) => `${value === option ? CHECKED : UNCHECKED} ${label}`).join('   ');

    // The printed text of a field's value: a radio group as its check boxes,
    // a signature as a blank line for ink.
    function display(field, v) {
        const value = v[field.name];
        if (field.signature) {
            return '';
        }
        if (field.kind === 'date') {
            return St.formatUs(value);
        }
        if (field.kind === 'radio') {
            return marks(field.options, value);
        }
        if (field.kind === 'check') {
            return value ? CHECKED : UNCHECKED;
        }
        return value;
    }

    function cell(labelText, valueText, className = '') {
        return el('div', {className: `p-cell ${className}`}, [
            el('span', {className: 'p-label', text: labelText}),
            el('span', {className: 'p-value', text: valueText || BLANK}),
        ]);
    }

    // A text of any length; the only kind of piece that is split across
    // sheets. Its label and text are kept beside it for the splitting.
    const longTexts = new WeakMap();
    function longText(labelText, text) {
        const piece = el('div', {className: 'p-long'}, [
            el('div', {className: 'p-label', text: labelText}),
            el('div', {className: 'p-text', text: text || BLANK}),
        ]);
        longTexts.set(piece, {label: labelText, text: text || ''});
        return piece;
    }

    function checkLine(checked, text) {
        return el('div', {className: 'p-check', text: `${checked ? CHECKED : UNCHECKED} ${text}`});
    }

    // The values as printed: the "only when" qualifiers of a determination
    // section count only when that section's driver meets the standards, so a
    // "does not meet" report never shows them ticked.
    function paperValues(v) {
        const result = {...v};
        for (const prefix of ['federal', 'state']) {
            if (!MEETS.includes(v[`${prefix}.outcome`])) {
                for (const field of S.fields.filter((f) => f.name.startsWith(`${prefix}.q.`))) {
                    result[field.name] = KelvarinForm.emptyValue(field);
                }
            }
        }
        return result;
    }

    // The values of the examiner block inside a determination section: the
    // examiner's details in the section that holds the determination (Section
    // 3 when neither does), blank lines in the other.
    function examinerValues(v, prefix) {
        const outcome = St.outcome(v);
        if ((outcome ? outcome.section : 'federal') === prefix) {
            return v;
        }
        return Object.fromEntries(S.fields.map((f) => [f.name, KelvarinForm.emptyValue(f)]));
    }

    // The report's heading on its first sheet: agency, title, OMB lines, the
    // burden and Privacy Act statements and the medical record number.
    function headingUnit(v) {
        const report = O.report;
        const exam = S.sections.find((s) => s.id === 'exam');
        const fields = [];
        S.walk(exam.blocks, {row: (row) => fields.push(...row.filter((f) => f.name))});
        return [
            O.heading(report),
            el('p', {className: 'p-notice'}, [el('strong', {text: `${O.burdenTitle} `}), report.burden]),
            el('div', {className: 'p-notice'}, O.privacyAct.map(([head, text]) =>
                el('div', {}, [el('strong', {text: `${head} `}), text]))),
            el('div', {className: 'p-row'}, fields.map((f) => cell(caption(f), display(f, v), `size-${f.size}`))),
        ];
    }

    // The report as a list of units; a unit is a list of pieces kept together.
    function reportUnits(v) {
        const units = [headingUnit(v)];

        // Headings, leads and printed notes wait here to go with the next piece.
        let pending = [];
        const push = (piece) => {
            units.push([...pending, piece]);
            pending = [];
        };
        // Each method gets the values to print as its context.
        const layout = {
            skip: (block) => block.paper === false,
            row: (fields, values) => {
                const derived = St.derivedTexts(values);
                const row = el('div', {className: 'p-row'});
                const longs = [];
                for (const field of fields.filter((f) => f.paper !== false)) {
                    if (field.derived) {
                        row.append(cell(field.label, derived[field.derived], 'size-s'));
                    } else if (field.kind === 'textarea') {
                        longs.push(longText(caption(field), values[field.name]));
                    } else if (field.name) {
                        const wide = field.kind === 'radio' && (field.label.length > 60 || field.options.length > 4);
                        const size = wide ? 'size-full' : `size-${field.size || 'm'}`;
                        row.append(cell(caption(field), display(field, values), size));
                    }
                }
                if (row.childElementCount) {
                    push(row);
                }
                longs.forEach(push);
            },
            static: (text) => pending.push(el('p', {className: 'p-static', text})),
            group: (title, values, inner) => {
                pending.push(el('div', {className: 'p-subhead p-group', text: title}));
                inner(values);
            },
            list: (fields, values) => push(el('div', {className: 'p-list'}, fields.map((field) => field.kind === 'check' ?
                checkLine(values[field.name] === true, caption(field)) :
                cell(caption(field), display(field, values), 'size-l')))),
            answers: (items, block, values) => {
                if (block.lead) {
                    pending.push(el('div', {className: 'p-lead', text: block.lead}));
                }
                for (const item of items) {
                    push(el('div', {className: `p-answer${item.sub ? ' sub' : ''}`}, [
                        el('span', {className: 'p-num', text: item.sub ? '' : `${item.num}.`}),
                        el('span', {className: 'p-question', text: item.label}),
                        el('span', {className: 'p-marks', text: marks(block.options, values[item.name])}),
                    ]));
                }
            },
            choices: (field, values) => {
                for (const [value, label, extras] of field.options) {
                    push(checkLine(values[field.name] === value, label));
                    for (const extra of extras) {
                        if (extra.kind === 'textarea') {
                            if (values[extra.name]) {
                                push(longText(caption(extra), values[extra.name]));
                            }
                        } else {
                            push(el('div', {className: 'p-row p-indent'},
                                    [cell(caption(extra), display(extra, values), 'size-full')]));
                        }
                    }
                }
            },
        };

        const printed = paperValues(v);
        const examiner = S.sections.find((s) => s.id === 'examiner');
        for (const section of S.sections) {
            const paper = PAPER[section.id];
            if (!paper || paper.heading) {
                continue;
            }
            if (paper.bar) {
                pending.push(el('div', {className: 'p-section'}, [
                    el('span', {className: 'p-section-title', text: paper.bar}),
                    paper.note ? el('span', {className: 'p-section-note', text: ` ${paper.note}`}) : null,
                ]));
            }
            if (paper.subhead) {
                pending.push(el('div', {className: 'p-subhead', text: paper.subhead}));
            }
            S.walk(section.blocks, layout, printed);
            for (const text of paper.after || []) {
                pending.push(el('p', {className: 'p-footnote', text}));
            }
            if (paper.notice) {
                push(el('p', {className: 'p-sensitive', text: O.sensitive}));
            }
            if (paper.examiner) {
                S.walk(examiner.blocks, layout, examinerValues(printed, section.id));
            }
        }
        if (pending.length) {
            units.push(pending);
        }
        return units;
    }

    // The line at the top of every report sheet after the first. [K] Its
    // wording was not confirmed on a copy of the current form.
    function sheetHeader(v) {
        const name = [v['driver.lastName'], v['driver.firstName']].filter(Boolean).join(', ');
        return el('div', {className: 'sheet-head'}, [
            el('span', {className: 'sheet-driver'}, [
                cell('Driver\'s Name (Last, First):', name, 'inline'),
                cell('Date of Birth:', St.formatUs(v['driver.dateOfBirth']), 'inline'),
            ]),
        ]);
    }

    function newSheet(packet, v, first) {
        const body = el('div', {className: 'sheet-body'});
        packet.append(el('div', {className: 'sheet'}, [
            first ? null : sheetHeader(v),
            body,
            el('div', {className: 'sheet-foot'}, [
                el('span', {className: 'sheet-form', text: `Form ${O.report.form}`}),
                el('span', {className: 'sheet-page', text: ''}),
            ]),
        ]));
        return body;
    }

    // The certificate's sheet: the form alone, nothing of ours around it.
    function certificateSheet(packet, v) {
        packet.append(el('div', {className: 'sheet sheet-certificate'}, [
            el('div', {className: 'sheet-body'}, [KelvarinCertificate.render(v)]),
        ]));
    }

    const overflows = (body) => body.scrollHeight > body.clientHeight + 1;

    // A long text being put onto sheets: its label, its words (each with the
    // white space after it), the first word not yet placed, and how many
    // words the last sheet took.
    function flowingText(piece) {
        const {label, text} = longTexts.get(piece);
        return {label, words: text.split(/(?<=\s)/), from: 0, perSheet: 256};
    }

    const partLabel = (flow) => (flow.from ? `${flow.label} (continued)` : flow.label);
    const part = (flow, count) =>
        longText(partLabel(flow), flow.words.slice(flow.from, flow.from + count).join(''));

    // Of the count words of flow in trial, a part laid out on the sheet of
    // body, how many end above the sheet's foot by the engine's line boxes,
    // and whether the next word's line clearly passes it. Only a guess at
    // what fits: the piece's padding and the rounding of the measures may
    // move the foot by a pixel or so.
    function wordsAbove(body, trial, flow, count) {
        const textBox = trial.lastChild;
        const text = textBox.firstChild;
        const style = getComputedStyle(trial);
        const foot = body.getBoundingClientRect().top + body.clientHeight -
            parseFloat(style.paddingBottom) - parseFloat(style.borderBottomWidth);
        const lineHeight = parseFloat(getComputedStyle(textBox).lineHeight) || 0;
        // The offset just past each word's last letter (its white space when
        // it is only that; an empty text shows as one blank).
        const ends = [];
        let offset = 0;
        for (let i = 0; i < count; ++i) {
            const word = flow.words[flow.from + i];
            offset += word.length;
            ends.push(Math.max(1, word.length > 1 && /\s$/.test(word) ? offset - 1 : offset));
        }
        // The foot of the line box that word i ends on: its letters' box and
        // the half of the line's leading below them.
        const range = document.createRange();
        const lineFoot = (i) => {
            range.setStart(text, ends[i] - 1);
            range.setEnd(text, ends[i]);
            const box = range.getBoundingClientRect();
            return box.bottom + Math.max(0, (lineHeight - box.height) / 2);
        };
        let low = 0;
        let high = count;
        while (low < high) {
            const mid = Math.ceil((low + high) / 2);
            if (lineFoot(mid - 1) <= foot + 1) {
                low = mid;
            } else {
                high = mid - 1;
            }
        }
        return {above: low, nextPasses: low < count && lineFoot(low) > foot + 4};
    }

    // The largest number of the words left in flow that fit on the sheet of
    // body, as {count, placed}: placed is the piece of those words when it is
    // already on the sheet, else null. With whole, only whether all of them
    // fit (count all or 0, never placed). A long text is never laid out whole
    // to be measured: a trial of about what the last sheet took (doubled
    // until it no longer fits) shows by its line boxes where the sheet ends,
    // and a trial of that many words (and of one more, when the line boxes
    // leave a doubt) confirms it. The packet's time so grows with the text's
    // length.
    function wordsThatFit(body, flow, whole = false) {
        const left = flow.words.length - flow.from;
        // low words are known to fit, more than high are known not to.
        let low = 0;
        let high = left;
        let guess = {above: -1, nextPasses: false};
        for (let size = Math.min(left, Math.ceil(flow.perSheet * 1.25) + 1); ; size = Math.min(2 * size, left)) {
            const trial = part(flow, size);
            body.append(trial);
            if (overflows(body)) {
                high = size - 1;
                if (!whole) {
                    guess = wordsAbove(body, trial, flow, size);
                }
                trial.remove();
                break;
            }
            if (size === left) {
                if (whole) {
                    trial.remove();
                }
                return {count: left, placed: whole ? null : trial};
            }
            trial.remove();
            low = size;
        }
        if (whole) {
            return {count: 0, placed: null};
        }
        // The guess, and the word after it unless its line is clearly below
        // the foot, then halving what is left. The last trial that fits stays
        // on the sheet while it may be the answer.
        if (guess.nextPasses) {
            high = Math.min(high, guess.above);
        }
        const probes = [guess.above + 1, guess.above];
        let kept = null;
        while (low < high) {
            const probe = probes.length ? probes.shift() : Math.ceil((low + high) / 2);
            if (probe > low && probe <= high) {
                kept?.remove();
                kept = part(flow, probe);
                body.append(kept);
                if (overflows(body)) {
                    kept.remove();
                    kept = null;
                    high = probe - 1;
                } else {
                    low = probe;
                }
            }
        }
        return {count: low, placed: kept && low > 0 ? kept : null};
    }

    // Puts on the sheet of body the part of flow that fits there; returns the
    // number of words placed.
    function placePart(body, flow) {
        const {count, placed} = wordsThatFit(body, flow);
        if (count) {
            if (!placed) {
                body.append(part(flow, count));
            }
            flow.from += count;
            flow.perSheet = count;
        }
        return count;
    }

    // Puts the rest of flow on the sheet of body and on as many new sheets as
    // it needs; returns the body in use.
    function flowLong(flow, body, next) {
        for (;;) {
            const placed = placePart(body, flow);
            if (flow.from === flow.words.length) {
                return body;
            }
            if (!placed && !body.childElementCount) {
                // A word taller than a whole sheet (a long run without spaces)
                // goes on in pieces of a line or less, over the sheets it needs.
                const pieces = flow.words[flow.from].match(/[^]{1,64}/gu);
                if (pieces.length < 2) {
                    body.append(part(flow, flow.words.length - flow.from));  // cannot happen: clipped
                    return body;
                }
                flow.words.splice(flow.from, 1, ...pieces);
                continue;
            }
            body = next();
        }
    }

    // Places one unit, starting new sheets as needed; returns the body in use.
    function place(unit, body, next) {
        // A long text only ever ends a unit; it is measured by its parts.
        const last = unit[unit.length - 1];
        const long = longTexts.has(last) ? last : null;
        const lead = long ? unit.slice(0, -1) : unit;
        const appendAll = (pieces) => {
            pieces.forEach((piece) => body.append(piece));
            if (!overflows(body)) {
                return true;
            }
            pieces.forEach((piece) => piece.remove());
            return false;
        };
        const appendUnit = () => {
            if (!appendAll(lead)) {
                return false;
            }
            if (!long || wordsThatFit(body, flowingText(long), true).count) {
                if (long) {
                    body.append(long);
                }
                return true;
            }
            lead.forEach((piece) => piece.remove());
            return false;
        };
        if (appendUnit()) {
            return body;
        }
        // A unit that ends in a long text starts on this sheet when its
        // heading and some of the text fit here.
        if (long && body.childElementCount && appendAll(lead)) {
            const flow = flowingText(long);
            if (placePart(body, flow)) {
                return flow.from === flow.words.length ? body : flowLong(flow, next(), next);
            }
            lead.forEach((piece) => piece.remove());
        }
        if (body.childElementCount) {
            body = next();
            if (appendUnit()) {
                return body;
            }
        }
        // Too tall even for an empty sheet: piece by piece, long texts flowing on.
        for (const piece of lead) {
            if (!appendAll([piece])) {
                if (body.childElementCount) {
                    body = next();
                }
                body.append(piece);  // taller than a sheet: cannot happen for our pieces
            }
        }
        return long ? flowLong(flowingText(long), body, next) : body;
    }

    function clear() {
        const packet = document.getElementById('printPacket');
        packet.replaceChildren();
        document.body.classList.remove('packet-ready');
    }

    // The examiner's identity as the forms carry it.
    const IDENTITY = ['examiner.name', 'examiner.licenseNumber', 'examiner.licenseState', 'examiner.registryNumber',
                      'examiner.credential', 'examiner.credentialOther'];

    // A form nobody has begun: nothing filled but the examination date and
    // the examiner's own details. It prints as the blank packet.
    const isBlank = (v) => S.fields.every((f) => ['exam', 'examiner'].includes(f.section) ||
        v[f.name] === KelvarinForm.emptyValue(f) || v[f.name] === '');

    // What should be looked at before the determination and the certificate
    // go on paper, in form order: no determination or two of them, a period
    // or an expiration date the rules do not allow (every note that conflicts
    // with the determination), qualifiers that do not fit it, and a missing
    // or malformed examiner identity. what is 'packet' or 'certificate'; the
    // certificate alone also needs a determination that gives one. A missing
    // optional entry is never among them. Each item: {field, message}.
    function problems(what, v) {
        if (isBlank(v)) {
            return [];
        }
        const result = KelvarinValidation.check(v);
        const found = result.problems.filter((p) => p.id === 'qualifier' ||
            (p.id === 'required' && p.field === 'federal.outcome') ||
            (p.id === 'consistency' && p.field === 'state.outcome') ||
            (['required', 'format'].includes(p.id) && IDENTITY.includes(p.field)));
        found.push(...result.notes.filter((n) => n.level === 'conflict'));
        const outcome = St.outcome(v);
        if (what === 'certificate' && outcome && !St.qualifies(v)) {
            found.push({field: `${outcome.section}.outcome`,
                        message: 'Certificate: the determination is not "meets standards", so no certificate ' +
                                 'is issued; the certificate prints with no determination ticked.'});
        }
        const order = new Map(S.fields.map((f, i) => [f.name, i]));
        return found.map((item, i) => ({field: item.field, message: item.message, at: [order.get(item.field), i]}))
            .sort((a, b) => (a.at[0] - b.at[0]) || (a.at[1] - b.at[1]))
            .map(({field, message}) => ({field, message}));
    }

    // Whether a packet holds the certificate: when the driver was found to
    // meet the standards, and on a form with no determination yet (a blank
    // certificate, to fill in by hand).
    const withCertificate = (v) => St.qualifies(v) || !St.outcome(v);

    // Lays out the packet: what is 'packet' (the report, then the
    // certificate when it belongs) or 'certificate' (the certificate alone).
    // Returns the number of sheets.
    function prepare(what = 'packet') {
        clear();
        const packet = document.getElementById('printPacket');
        const v = KelvarinForm.values();
        packet.classList.add('measuring');
        try {
            if (what !== 'certificate') {
                // Filled sheets wait outside the page, so that each measure
                // lays out the sheet being filled and not every sheet so far.
                const filled = document.createDocumentFragment();
                let body = newSheet(packet, v, true);
                const next = () => {
                    filled.append(packet.lastChild);
                    return newSheet(packet, v, false);
                };
                for (const unit of reportUnits(v)) {
                    body = place(unit, body, next);
                }
                packet.prepend(filled);
                const pages = packet.querySelectorAll('.sheet-page');
                pages.forEach((node, i) => {
                    node.textContent = `Page ${i + 1} of ${pages.length}`;
                });
            }
            if (what === 'certificate' || withCertificate(v)) {
                certificateSheet(packet, v);
            }
        } finally {
            packet.classList.remove('measuring');
        }
        document.body.classList.add('packet-ready');
        return packet.childElementCount;
    }

    return Object.freeze({prepare, clear, problems});
})();

// The names the host calls right before it prints: the whole packet, or the
// certificate alone.
function preparePrintPacket() {
    KelvarinPrint.prepare('packet');
}
function prepareCertificatePacket() {
    KelvarinPrint.prepare('certificate');
}

// Before printing, the host asks for the problems of the form that concern
// the determination and the certificate ('packet' or 'certificate'), one per
// line ("" when there are none), and may then ask to be shown the first.
let lastPrintProblems = [];
function printProblems(what) {
    lastPrintProblems = KelvarinPrint.problems(what, KelvarinForm.values());
    return lastPrintProblems.map((p) => p.message).join('\n');
}
function showFirstPrintProblem() {
    const first = lastPrintProblems[0];
    if (first) {
        KelvarinForm.focusField(first.field);
        KelvarinUi.showToast(first.message);
    }
}
