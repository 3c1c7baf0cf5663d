// Kelvarin form page: the print packet.
//
// preparePrintPacket() lays the report out on US Letter sheets of fixed size
// (kelvarin.css: .sheet), measuring each piece as it goes, then puts the
// certificate on a sheet of its own. Every sheet carries the driver's name,
// date of birth and "Page N of M" in its own header and footer: the engine
// has no page-margin boxes or page counters we could rely on, so the page
// breaks are ours and the printer only follows them (break-after: page).
// On screen the packet is never shown; in print only the packet is.
// Building is deterministic: the same form gives the same packet each time.
'use strict';

const KelvarinPrint = (() => {
    const S = KelvarinSchema;
    const St = KelvarinStandards;
    const R = KelvarinRules;
    const CHECKED = '\u2612';
    const UNCHECKED = '\u2610';

    const el = KelvarinDom.el;

    function optionLabel(field, value) {
        const option = (field.options || []).find(([v]) => v === value);
        return option ? option[1] : '';
    }

    // The printed text of a field's value.
    function display(field, v) {
        const value = v[field.name];
        if (field.kind === 'date') {
            return St.formatUs(value);
        }
        if (field.kind === 'radio') {
            return optionLabel(field, value);
        }
        if (field.kind === 'check') {
            return value ? CHECKED : UNCHECKED;
        }
        return value;
    }

    function cell(labelText, valueText, className = '') {
        const c = el('div', `p-cell ${className}`);
        c.append(el('span', 'p-label', labelText), el('span', 'p-value', valueText || '\u00a0'));
        return c;
    }

    function derivedValue(name, v) {
        switch (name) {
        case 'age': {
            const age = St.ageOn(v['driver.dateOfBirth'], v['exam.date']);
            return age == null ? '' : String(age);
        }
        case 'bpStage': {
            const stage = St.bpStage(v);
            return stage == null ? '' : stage === 0 ? 'Below Stage 1' : `Stage ${stage}`;
        }
        case 'avgRight':
            return St.formatAverage(St.hearingAverage(v, 'right'));
        case 'avgLeft':
            return St.formatAverage(St.hearingAverage(v, 'left'));
        default:
            return '';
        }
    }

    // A text of any length; the only kind of piece that is split across sheets.
    function longText(labelText, text) {
        const block = el('div', 'p-long');
        block.dataset.label = labelText;
        block.dataset.text = text;
        block.append(el('div', 'p-label', labelText), el('div', 'p-text', text || '\u00a0'));
        return block;
    }

    function checkLine(checked, text) {
        return el('div', 'p-check', `${checked ? CHECKED : UNCHECKED} ${text}`);
    }

    // The report as a list of units; a unit is a list of pieces kept together.
    function reportUnits(v) {
        const units = [];
        const title = el('div', 'p-title');
        title.append(el('div', 'p-title-main', 'Medical Examination Report Form'),
                     el('div', 'p-title-sub', '(for Commercial Driver Medical Certification)'),
                     el('div', 'p-title-form', `${R.forms.report}   OMB No. ${R.forms.ombNumber}`));
        units.push([title]);

        // Headings, leads and printed notes wait here to go with the next piece.
        let pending = [];
        const push = (piece) => {
            units.push([...pending, piece]);
            pending = [];
        };
        const blocks = (list) => {
            for (const block of list) {
                if (block.row) {
                    const row = el('div', 'p-row');
                    const longs = [];
                    for (const field of block.row) {
                        if (field.derived) {
                            row.append(cell(field.label, derivedValue(field.derived, v), 'size-s'));
                        } else if (field.kind === 'textarea') {
                            longs.push(longText(field.label, v[field.name]));
                        } else if (field.name) {
                            const size = field.kind === 'radio' && field.label.length > 60 ? 'size-full' :
                                `size-${field.size || 'm'}`;
                            row.append(cell(field.label, display(field, v), size));
                        }
                    }
                    if (row.childElementCount) {
                        push(row);
                    }
                    longs.forEach(push);
                } else if (block.static) {
                    pending.push(el('p', 'p-static', block.static));
                } else if (block.group) {
                    pending.push(el('div', 'p-subhead', block.group));
                    blocks(block.blocks);
                } else if (block.list) {
                    const box = el('div', 'p-list');
                    for (const field of block.list) {
                        if (field.kind === 'check') {
                            box.append(checkLine(v[field.name] === true, field.label));
                        } else {
                            box.append(cell(field.label, display(field, v), 'size-l'));
                        }
                    }
                    push(box);
                } else if (block.questions || block.systems) {
                    const items = block.questions || block.systems;
                    if (block.lead) {
                        pending.push(el('div', 'p-lead', block.lead));
                    }
                    for (const item of items) {
                        const rows = [[item.name, `${item.num}.`, item.label]];
                        if (item.sub) {
                            rows.push([item.sub.name, '', item.sub.label]);
                        }
                        for (const [name, num, text] of rows) {
                            const line = el('div', `p-answer${num ? '' : ' sub'}`);
                            const answer = v[name];
                            const marks = block.options.map(([value, label]) =>
                                `${answer === value ? CHECKED : UNCHECKED} ${label}`).join('   ');
                            line.append(el('span', 'p-num', num), el('span', 'p-question', text),
                                        el('span', 'p-marks', marks));
                            push(line);
                        }
                    }
                } else if (block.choices) {
                    const field = block.choices;
                    for (const [value, label, extras] of field.options) {
                        push(checkLine(v[field.name] === value, label));
                        for (const extra of extras) {
                            if (extra.kind === 'textarea') {
                                if (v[extra.name]) {
                                    push(longText(extra.label, v[extra.name]));
                                }
                            } else {
                                const row = el('div', 'p-row p-indent');
                                row.append(cell(extra.label, display(extra, v), 'size-l'));
                                push(row);
                            }
                        }
                    }
                }
            }
        };

        for (const section of S.sections.filter((s) => s.part === 'report')) {
            const heading = el('div', 'p-section');
            heading.append(el('span', 'p-section-title', section.title));
            if (section.note) {
                heading.append(el('span', 'p-section-note', ` ${section.note}`));
            }
            pending.push(heading);
            blocks(section.blocks);
        }
        if (pending.length) {
            units.push(pending);
        }
        return units;
    }

    function sheetHeader(v, formText) {
        const head = el('div', 'sheet-head');
        const name = [v['driver.lastName'], v['driver.firstName']].filter(Boolean).join(', ') || '(no name)';
        const dob = St.formatUs(v['driver.dateOfBirth']) || '(not given)';
        head.append(el('span', 'sheet-form', formText),
                    el('span', 'sheet-driver', `Driver: ${name}    Date of Birth: ${dob}`));
        return head;
    }

    function newSheet(packet, v, formText) {
        const sheet = el('div', 'sheet');
        const body = el('div', 'sheet-body');
        const foot = el('div', 'sheet-foot');
        foot.append(el('span', 'sheet-exam', `Date of examination: ${St.formatUs(v['exam.date']) || '(not given)'}`),
                    el('span', 'sheet-page', ''));
        sheet.append(sheetHeader(v, formText), body, foot);
        packet.append(sheet);
        return body;
    }

    const overflows = (body) => body.scrollHeight > body.clientHeight + 1;

    // Splits a long text piece so its first part fills the space left on the
    // sheet; returns the rest as a new piece, or null when nothing fits.
    function splitLong(body, piece) {
        const words = piece.dataset.text.split(/(?<=\s)/);
        const label = piece.dataset.label;
        const fits = (count) => {
            const trial = longText(label, words.slice(0, count).join(''));
            body.append(trial);
            const ok = !overflows(body);
            trial.remove();
            return ok;
        };
        // The largest number of words that fits.
        let low = 0;
        let high = words.length;
        while (low < high) {
            const mid = Math.ceil((low + high) / 2);
            if (fits(mid)) {
                low = mid;
            } else {
                high = mid - 1;
            }
        }
        if (low === 0) {
            return null;
        }
        body.append(longText(label, words.slice(0, low).join('')));
        const rest = words.slice(low).join('');
        return rest ? longText(`${label} (continued)`, rest) : false;
    }

    // Puts a long text piece on the sheet of body and on as many new sheets
    // as it needs; returns the body in use.
    function flowLong(piece, body, next) {
        for (;;) {
            body.append(piece);
            if (!overflows(body)) {
                return body;
            }
            piece.remove();
            const rest = splitLong(body, piece);
            if (rest === false) {
                return body;
            }
            if (rest === null && !body.childElementCount) {
                body.append(piece);  // a single word taller than a sheet: clipped
                return body;
            }
            body = next();
            if (rest !== null) {
                piece = rest;
            }
        }
    }

    // Places one unit, starting new sheets as needed; returns the body in use.
    function place(unit, body, next) {
        const appendAll = (pieces) => {
            pieces.forEach((piece) => body.append(piece));
            if (!overflows(body)) {
                return true;
            }
            pieces.forEach((piece) => piece.remove());
            return false;
        };
        if (appendAll(unit)) {
            return body;
        }
        // A unit that ends in a long text starts on this sheet when its
        // heading and some of the text fit here.
        const last = unit[unit.length - 1];
        const lead = unit.slice(0, -1);
        if (last.classList.contains('p-long') && body.childElementCount && appendAll(lead)) {
            const rest = splitLong(body, last);
            if (rest === false) {
                return body;
            }
            if (rest !== null) {
                return flowLong(rest, next(), next);
            }
            lead.forEach((piece) => piece.remove());
        }
        if (body.childElementCount) {
            body = next();
            if (appendAll(unit)) {
                return body;
            }
        }
        // Too tall even for an empty sheet: piece by piece, long texts flowing on.
        for (const piece of unit) {
            if (piece.classList.contains('p-long')) {
                body = flowLong(piece, body, next);
            } else if (!appendAll([piece])) {
                if (body.childElementCount) {
                    body = next();
                }
                body.append(piece);  // taller than a sheet: cannot happen for our pieces
            }
        }
        return body;
    }

    function clear() {
        const packet = document.getElementById('printPacket');
        packet.replaceChildren();
        document.body.classList.remove('packet-ready');
    }

    function prepare() {
        clear();
        const packet = document.getElementById('printPacket');
        const v = KelvarinForm.values();
        packet.classList.add('measuring');
        try {
            const reportForm = `${R.forms.report} Medical Examination Report`;
            let body = newSheet(packet, v, reportForm);
            const next = () => newSheet(packet, v, reportForm);
            for (const unit of reportUnits(v)) {
                body = place(unit, body, next);
            }
            if (St.qualifies(v)) {
                const certBody = newSheet(packet, v, `${R.forms.certificate} Medical Examiner's Certificate`);
                certBody.append(KelvarinCertificate.render(v));
            }
            const pages = packet.querySelectorAll('.sheet-page');
            pages.forEach((node, i) => {
                node.textContent = `Page ${i + 1} of ${pages.length}`;
            });
        } finally {
            packet.classList.remove('measuring');
        }
        document.body.classList.add('packet-ready');
        return packet.childElementCount;
    }

    return Object.freeze({prepare, clear});
})();

// The name the host calls right before it prints.
function preparePrintPacket() {
    KelvarinPrint.prepare();
}
