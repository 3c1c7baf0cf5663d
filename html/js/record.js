// Kelvarin form page: the record text and the functions the native host calls.
//
// Record text: one JSON object
//   {
//     "format": "kelvarin-dot-medical-record",
//     "version": 1,
//     "fields": { "driver.lastName": "Doe", "history.q01": "no", ... }
//   }
// Field names are dotted paths (see schema.js). Besides the form's fields,
// "nationalRegistry.reportedAt" holds when the results were reported to the
// National Registry: ISO 8601 local date and time with its offset,
// "2026-12-17T14:05:00-05:00"; it is left out until they are reported.
// "nationalRegistry.reports" lists every report, oldest first, with what
// was reported: [{"reportedAt": ..., "result": "Medically Qualified",
// "expirationDate": "YYYY-MM-DD" or "", "qualifiers": ["lenses", ...]}]
// (see registry.js); records reported before it was kept have only
// "nationalRegistry.reportedAt".
// Values by kind:
//   text, numbers, dates, text areas  a string; "" when empty; dates "YYYY-MM-DD"
//   check boxes                       true or false
//   radio groups                      the chosen option's value, "" when none
//                                     (the values rules.json allows the field)
// Fields and top-level members this page does not know (written by a later
// version) are kept as they came, under any name and as often as the name
// occurs, and written back by collectRecord() as their own source text, byte
// for byte: a number such as 12345678901234567890, 1e400 or -0 is never
// turned into another. The reports to the National Registry that this page
// did not add are written back as their source text too. The text is
// indented two levels deep and no deeper: each value this page writes is on
// one line, so nested data does not multiply its size.
//
// The examiner defaults text has the same shape with only the fields whose
// names begin with "examiner.".
//
// Host contract (each runs synchronously unless it says otherwise; a thrown
// Error means failure):
//   newRecord()            empty every field
//   loadRecord(text)       check the whole text, then fill the whole form
//   loadRecordAt(url), newExaminationFromRecordAt(url)
//                          as loadRecord and newExaminationFrom, on the
//                          record text the host offers at url (fetched once);
//                          they return a promise the host waits for
//   offeredText(url)       the small text the host offers at url (fetched
//                          once), for applyPartial and applyDefaults
//   collectRecord()        the whole form as record text
//   collectPrefix(prefix)  record text with only the fields named prefix...
//   applyPartial(text)     set only the fields named in text; "" does nothing
//   applyDefaults(text)    applyPartial, counted as a change when a value differs
//   markSaved()            the form is now what its file holds (a date whose
//                          text was not accepted stays a change)
//   markSavedAsCollected() markSaved(), unless the form changed after
//                          collectRecord() last gave it (a key typed meanwhile)
//   markModified()         the form holds changes (a restored recovery copy)
//   formModified()         whether the form holds changes (see changes.js)
//   formHoldsEntries()     whether anything but what a new form starts with
//                          has been entered, the examiner's details included
//   recordNameParts()      last name, first name and examination date, one a
//                          line (line breaks in them become spaces)
//   compareDefaults(text)  the examiner fields of the form against saved
//                          defaults text ("" when there are none): a first
//                          line "new", "same" or "differs", then what would be
//                          saved, then after an empty line what is saved
//   newExaminationFrom(text)  a new form that follows the examination of
//                          the record text (see recert.js)
//   unacceptedDates()      the dates whose text was not accepted, one a line:
//                          the field, why, and the date the record keeps
//   showUnacceptedDate()   goes to the first of them and shows why
'use strict';

const KelvarinRecord = (() => {
    const S = KelvarinSchema;
    const F = KelvarinForm;
    const St = KelvarinStandards;
    const FORMAT = KelvarinRules.record.format;
    const VERSION = KelvarinRules.record.version;

    // What a loaded record held that this page does not show: [name, the
    // value's source text] in the record's order, a name as often as it
    // occurs. Pairs, so that no name (not even "__proto__") is taken for
    // anything but data.
    let unknownFields = [];
    let unknownMembers = [];
    // The values of a new form, once one has been made; null: every field empty.
    let freshValues = null;
    // When the results were reported to the National Registry; '' when not.
    let reportedAt = '';
    const REPORTED_AT = KelvarinRules.record.registryFields.reportedAt;
    // Each report to the National Registry, oldest first.
    let reports = [];
    const REPORTS = KelvarinRules.record.registryFields.reports;
    // The source text of each report a loaded record held, by the report.
    let reportTexts = new WeakMap();

    class RecordError extends Error {
        constructor(message) {
            super(message);
            this.name = 'RecordError';
        }
    }

    // What kind of value a field holds, never the value itself: these messages
    // are shown and logged, and the log must not carry the driver's data.
    const describe = (value) => {
        if (Array.isArray(value)) {
            return 'a list';
        }
        if (value === null || typeof value === 'object') {
            return 'an object';
        }
        return {boolean: 'true or false', number: 'a number', string: 'text'}[typeof value] ?? 'a value';
    };

    // The value a known field takes from a record, or an Error naming it.
    function checkValue(field, value) {
        const bad = (what) => new RecordError(
            `The record is damaged: field "${field.name}" holds ${describe(value)}, ${what}.`);
        if (field.kind === 'check') {
            if (typeof value !== 'boolean') {
                throw bad('where true or false is expected');
            }
            return value;
        }
        if (value === null) {
            return '';
        }
        if (typeof value === 'number' && Number.isFinite(value) && field.kind !== 'radio' &&
            field.kind !== 'date') {
            return String(value);
        }
        if (typeof value !== 'string') {
            throw bad('where text is expected');
        }
        if (field.kind === 'radio' && value !== '' && !field.options.some(([option]) => option === value)) {
            throw bad(`which is not one of: ${field.options.map(([option]) => option).join(', ')}`);
        }
        if (field.kind === 'date' && value !== '' && !KelvarinStandards.parseDate(value)) {
            throw bad('which is not a date in the form YYYY-MM-DD');
        }
        return value;
    }

    // Where the members of a JSON text are, read from its UTF-8 bytes so
    // that a value this page does not know can be written back exactly as it
    // came. The text has passed JSON.parse: it is well-formed. Positions are
    // byte offsets; a string is crossed by looking for its quotes alone, and
    // nesting is counted, not recursed into. The bytes, not a string of the
    // whole text: a record text may be tens of megabytes, and the engine
    // keeps such a string long after it was last used.
    const BYTE = Object.freeze({quote: 0x22, backslash: 0x5c, comma: 0x2c, openObject: 0x7b,
                                closeObject: 0x7d, openArray: 0x5b, closeArray: 0x5d});
    const UTF8 = new TextDecoder();
    const textOf = (bytes, start, end) => UTF8.decode(bytes.subarray(start, end));
    const isSpace = (b) => b === 0x20 || b === 0x09 || b === 0x0a || b === 0x0d;

    function skipSpace(bytes, at) {
        while (at < bytes.length && isSpace(bytes[at])) {
            ++at;
        }
        return at;
    }

    // From the opening quote of a string to just after its closing quote: the
    // first quote after an even run of backslashes.
    function skipString(bytes, at) {
        for (let from = at + 1;;) {
            const quote = bytes.indexOf(BYTE.quote, from);
            let escapes = 0;
            while (bytes[quote - 1 - escapes] === BYTE.backslash) {
                ++escapes;
            }
            if (escapes % 2 === 0) {
                return quote + 1;
            }
            from = quote + 1;
        }
    }

    // From the first byte of a value to just after its last.
    function skipValue(bytes, at) {
        const first = bytes[at];
        if (first === BYTE.quote) {
            return skipString(bytes, at);
        }
        let next = at;
        if (first !== BYTE.openObject && first !== BYTE.openArray) {
            while (next < bytes.length && !isSpace(bytes[next]) && bytes[next] !== BYTE.comma &&
                   bytes[next] !== BYTE.closeObject && bytes[next] !== BYTE.closeArray) {
                ++next;
            }
            return next;
        }
        let depth = 0;
        do {
            const b = bytes[next];
            if (b === BYTE.quote) {
                next = skipString(bytes, next);
                continue;
            }
            if (b === BYTE.openObject || b === BYTE.openArray) {
                ++depth;
            } else if (b === BYTE.closeObject || b === BYTE.closeArray) {
                --depth;
            }
            ++next;
        } while (depth > 0);
        return next;
    }

    // The members of the object whose "{" is at bytes[at], in their order,
    // duplicates included: [{name, start, end}], the value's text at
    // textOf(bytes, start, end).
    function membersAt(bytes, at) {
        const members = [];
        let next = skipSpace(bytes, at + 1);
        while (bytes[next] === BYTE.quote) {
            const nameEnd = skipString(bytes, next);
            const name = JSON.parse(textOf(bytes, next, nameEnd));
            const start = skipSpace(bytes, skipSpace(bytes, nameEnd) + 1);
            const end = skipValue(bytes, start);
            members.push({name, start, end});
            next = skipSpace(bytes, end);
            if (bytes[next] === BYTE.comma) {
                next = skipSpace(bytes, next + 1);
            }
        }
        return members;
    }

    // The source text of each element of the array whose "[" is at bytes[at].
    function elementsAt(bytes, at) {
        const elements = [];
        let next = skipSpace(bytes, at + 1);
        while (bytes[next] !== BYTE.closeArray) {
            const end = skipValue(bytes, next);
            elements.push(textOf(bytes, next, end));
            next = skipSpace(bytes, end);
            if (bytes[next] === BYTE.comma) {
                next = skipSpace(bytes, next + 1);
            }
        }
        return elements;
    }

    const EMPTY_TEXT = 'The text is empty: it is not a Kelvarin driver record.';
    // The parser's own message quotes the text; the host names the position.
    const NOT_JSON = 'The text is not a Kelvarin driver record: it is not valid JSON.';

    // Reads and checks a whole record text. Returns {known, unknown, members}
    // (unknown and members map names to JSON texts) or throws; touches nothing.
    function parse(text) {
        if (typeof text !== 'string') {
            throw new RecordError('No record text was given.');
        }
        const body = text.replace(/^\uFEFF/, '');
        if (body.trim() === '') {
            throw new RecordError(EMPTY_TEXT);
        }
        let data;
        try {
            data = JSON.parse(body);
        } catch {
            throw new RecordError(NOT_JSON);
        }
        return check(data, new TextEncoder().encode(body));
    }

    // parse() for the UTF-8 bytes of a record text, which never become one
    // string: the engine decodes them as it parses.
    async function parseBytes(bytes) {
        const bom = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf;
        const body = bom ? bytes.subarray(3) : bytes;
        if (skipSpace(body, 0) === body.length) {
            throw new RecordError(EMPTY_TEXT);
        }
        let data;
        try {
            data = await new Response(body).json();
        } catch {
            throw new RecordError(NOT_JSON);
        }
        return check(data, body);
    }

    // The answer to the one request for a text the host offers at url.
    async function fetchOffered(url) {
        const response = await fetch(url);
        if (!response.ok) {
            throw new Error('The text the host offered could not be fetched.');
        }
        return response;
    }

    // A small text the host offers at url (the examiner's defaults), as one string.
    async function offeredText(url) {
        return (await fetchOffered(url)).text();
    }

    // The record text the host offers at url, read and checked. Its bytes are
    // let go as soon as they have been read, not when the collector next runs.
    async function parseRecordAt(url) {
        const buffer = await (await fetchOffered(url)).arrayBuffer();
        try {
            return await parseBytes(new Uint8Array(buffer));
        } finally {
            buffer.transfer?.(0);
        }
    }

    // The checks of parse() on the parsed data and the bytes of its text.
    function check(data, bytes) {
        if (data === null || typeof data !== 'object' || Array.isArray(data) || data.format !== FORMAT) {
            throw new RecordError(`The text is not a Kelvarin driver record (format "${FORMAT}" expected).`);
        }
        if (!Number.isInteger(data.version) || data.version < 1) {
            throw new RecordError('The record has no valid version number.');
        }
        if (data.version > VERSION) {
            throw new RecordError(`The record was written by a newer version of Kelvarin (record version ` +
                                  `${data.version}; this version reads up to ${VERSION}). Update Kelvarin to open it.`);
        }
        const fields = data.fields;
        if (fields === null || typeof fields !== 'object' || Array.isArray(fields)) {
            throw new RecordError('The record is damaged: it has no "fields" object.');
        }
        const known = new Map();
        let reported = '';
        let reportList = [];
        for (const [name, value] of Object.entries(fields)) {
            const field = S.field(name);
            if (name === REPORTS) {
                if (!Array.isArray(value) || !value.every((r) => r !== null && typeof r === 'object' &&
                                                                 !Array.isArray(r))) {
                    throw new RecordError(`The record is damaged: field "${name}" holds ${describe(value)}, ` +
                                          'where a list of reports is expected.');
                }
                reportList = value;
            } else if (name === REPORTED_AT) {
                if (typeof value !== 'string') {
                    throw new RecordError(`The record is damaged: field "${name}" holds ${describe(value)}, ` +
                                          'where a date and time is expected.');
                }
                reported = value;
            } else if (field) {
                known.set(name, checkValue(field, value));
            }
        }
        // What the page does not know, as the text has it. Of a name given
        // twice JSON.parse kept the last: so do the fields read above.
        const topMembers = membersAt(bytes, skipSpace(bytes, 0));
        const members = topMembers.filter(({name}) => !['format', 'version', 'fields'].includes(name))
            .map(({name, start, end}) => [name, textOf(bytes, start, end)]);
        const fieldsAt = topMembers.findLast(({name}) => name === 'fields').start;
        const unknown = [];
        const texts = new WeakMap();
        let reportsAt = -1;
        for (const {name, start, end} of membersAt(bytes, fieldsAt)) {
            if (name === REPORTS) {
                reportsAt = start;
            } else if (name === REPORTED_AT) {
                continue;
            } else if (!S.field(name)) {
                unknown.push([name, textOf(bytes, start, end)]);
            } else if (typeof fields[name] === 'number' && bytes[start] !== BYTE.quote) {
                // A number in a text field is taken as written: 12345678901234567890, not ...7000.
                known.set(name, textOf(bytes, start, end));
            }
        }
        if (reportsAt >= 0) {
            elementsAt(bytes, reportsAt).forEach((text, i) => texts.set(reportList[i], text));
        }
        return {known, unknown, members, reportedAt: reported, reports: reportList, reportTexts: texts};
    }

    function afterChange() {
        F.refreshDerived();
        KelvarinUi.formReplaced();
    }

    // A new form is dated today. The date is set as a loaded value is, with
    // no input or change event, so the default is no edit of the form: a
    // new form stays unchanged until the examiner changes it.
    function applyNewFormDefaults() {
        F.set('exam.date', St.formatIso(St.today()));
        freshValues = F.values();
    }

    function newRecord() {
        F.clear();
        applyNewFormDefaults();
        unknownFields = [];
        unknownMembers = [];
        reportedAt = '';
        reports = [];
        reportTexts = new WeakMap();
        afterChange();
        KelvarinChanges.reset();
        KelvarinKeyboard.focusFirst();
    }

    function loadRecord(text) {
        fill(parse(text));
    }

    async function loadRecordAt(url) {
        fill(await parseRecordAt(url));
    }

    // The whole form becomes the checked record.
    function fill(record) {
        F.clear();
        for (const [name, value] of record.known) {
            F.set(name, value);
        }
        unknownFields = record.unknown;
        unknownMembers = record.members;
        reportedAt = record.reportedAt;
        reports = record.reports;
        reportTexts = record.reportTexts;
        afterChange();
        KelvarinChanges.reset();
    }

    // A new form for the driver of the record text: what the earlier
    // examination carries over is filled in, the rest is as on a new form.
    // The record text is checked whole before the form changes.
    function newExaminationFrom(text) {
        followEarlier(parse(text));
    }

    async function newExaminationFromRecordAt(url) {
        followEarlier(await parseRecordAt(url));
    }

    function followEarlier(earlier) {
        const v = {};
        for (const field of S.fields) {
            v[field.name] = earlier.known.has(field.name) ? earlier.known.get(field.name) : F.emptyValue(field);
        }
        newRecord();
        for (const [name, value] of Object.entries(KelvarinRecert.carriedValues(v))) {
            F.set(name, value);
        }
        F.refreshDerived();
        KelvarinRecert.showBanner(v);
        // Nothing of it is in a file yet.
        KelvarinChanges.changed();
    }

    // The record text of the fields keep accepts, and of members (name to
    // JSON text) after them.
    // The text is made by one join of its pieces: a record may be tens of
    // megabytes, and each text made on the way would be another copy of it
    // for the engine to keep until its collector next runs.
    function serialize(keep, members) {
        const fields = [];
        const member = (indent, name, text) => [',\n', indent, JSON.stringify(name), ': ', text];
        for (const field of S.fields) {
            if (keep(field.name)) {
                // A date whose text was not accepted gives the date it
                // had before (see KelvarinForm.unacceptedDates).
                const value = F.get(field.name);
                const kept = field.kind === 'date' && !St.parseDate(value) ? '' : value;
                fields.push(...member('    ', field.name, JSON.stringify(kept)));
            }
        }
        for (const [name, text] of unknownFields) {
            if (keep(name)) {
                fields.push(...member('    ', name, text));
            }
        }
        if (reportedAt && keep(REPORTED_AT)) {
            fields.push(...member('    ', REPORTED_AT, JSON.stringify(reportedAt)));
        }
        if (reports.length && keep(REPORTS)) {
            const list = reports.map((report) => reportTexts.get(report) ?? JSON.stringify(report));
            fields.push(...member('    ', REPORTS, `[${list.join(',')}]`));
        }
        const pieces = ['{\n  "format": ', JSON.stringify(FORMAT), ',\n  "version": ', String(VERSION),
                        ',\n  "fields": {'];
        if (fields.length === 0) {
            pieces.push('}');
        } else {
            fields[0] = '\n';  // the first member needs no comma before it
            pieces.push(...fields, '\n  }');
        }
        for (const [name, text] of members) {
            pieces.push(...member('  ', name, text));
        }
        pieces.push('\n}');
        return pieces.join('');
    }

    function collectRecord() {
        return serialize(() => true, unknownMembers);
    }

    function collectPrefix(prefix) {
        const p = String(prefix);
        return serialize((name) => name.startsWith(p), []);
    }

    function applyPartial(text) {
        if (typeof text === 'string' && text.replace(/^\uFEFF/, '').trim() === '') {
            return;
        }
        const record = parse(text);
        for (const [name, value] of record.known) {
            F.set(name, value);
        }
        // A name the text gives replaces what the form kept under it.
        const given = new Set(record.unknown.map(([name]) => name));
        unknownFields = [...unknownFields.filter(([name]) => !given.has(name)), ...record.unknown];
        F.refreshDerived();
    }

    function applyDefaults(text) {
        const before = JSON.stringify(F.values());
        applyPartial(text);
        if (JSON.stringify(F.values()) !== before) {
            KelvarinChanges.changed();
        }
    }

    const isExaminerField = (name) => name.startsWith('examiner.');

    function holdsEntries() {
        const v = F.values();
        return S.fields.some((field) =>
            v[field.name] !== (freshValues ? freshValues[field.name] : F.emptyValue(field)));
    }

    const oneLine = (value) => String(value).replace(/[\r\n]+/g, ' ');

    function nameParts() {
        return ['driver.lastName', 'driver.firstName', 'exam.date'].map((name) => oneLine(F.get(name))).join('\n');
    }

    // The examiner's identity as the examiner reads it, from examiner fields.
    function describeExaminer(fields) {
        const value = (name) => oneLine(fields[name] || '').trim() || '(none)';
        return [`Name: ${value('examiner.name')}`,
                `License, certificate or registration number: ${value('examiner.licenseNumber')}` +
                    ` (${value('examiner.licenseState')})`,
                `National Registry number: ${value('examiner.registryNumber')}`].join('\n');
    }

    function compareDefaults(savedText) {
        const current = JSON.parse(serialize(isExaminerField, [])).fields;
        const wanted = describeExaminer(current);
        if (typeof savedText !== 'string' || savedText.replace(/^\uFEFF/, '').trim() === '') {
            return `new\n${wanted}`;
        }
        let saved = {};
        try {
            const record = parse(savedText);
            for (const [name, value] of record.known) {
                saved[name] = value;
            }
            for (const [name, text] of record.unknown) {
                if (isExaminerField(name)) {
                    saved[name] = JSON.parse(text);
                }
            }
        } catch {
            saved = {};  // unreadable defaults are replaced like differing ones
        }
        const names = new Set([...Object.keys(current), ...Object.keys(saved)].filter(isExaminerField));
        const same = [...names].every((name) => JSON.stringify(current[name] ?? F.emptyValue(S.field(name) || {})) ===
                                                JSON.stringify(saved[name] ?? F.emptyValue(S.field(name) || {})));
        return `${same ? 'same' : 'differs'}\n${wanted}\n\n${describeExaminer(saved)}`;
    }

    function setReportedAt(value) {
        reportedAt = String(value);
    }

    function setReports(list) {
        reports = [...list];
    }

    // A top-level member of the record beside "fields" (see finalize.js):
    // its value, or undefined when the record has none.
    function member(name) {
        const kept = unknownMembers.filter(([n]) => n === name);
        return kept.length ? JSON.parse(kept[kept.length - 1][1]) : undefined;
    }

    // Keeps a member's JSON text in the place of the one of that name, or
    // after the others; "" removes it.
    function setMember(name, text) {
        const at = unknownMembers.findIndex(([n]) => n === name);
        const others = unknownMembers.filter(([n]) => n !== name);
        if (text !== '') {
            others.splice(at < 0 ? others.length : at, 0, [name, String(text)]);
        }
        unknownMembers = others;
    }

    return Object.freeze({FORMAT, VERSION, parse, applyNewFormDefaults, newRecord, loadRecord, loadRecordAt,
                          newExaminationFrom, newExaminationFromRecordAt, offeredText,
                          collectRecord, collectPrefix, applyPartial, applyDefaults, holdsEntries, nameParts,
                          compareDefaults, reportedAt: () => reportedAt, setReportedAt, reports: () => [...reports],
                          setReports, member, setMember});
})();

// The names the host calls.
function newRecord() {
    KelvarinRecord.newRecord();
}
function loadRecord(text) {
    KelvarinRecord.loadRecord(text);
}
function newExaminationFrom(text) {
    KelvarinRecord.newExaminationFrom(text);
}
// The same for the record text the host offers at url, while it waits.
function loadRecordAt(url) {
    return KelvarinRecord.loadRecordAt(url);
}
function newExaminationFromRecordAt(url) {
    return KelvarinRecord.newExaminationFromRecordAt(url);
}
function offeredText(url) {
    return KelvarinRecord.offeredText(url);
}
function collectRecord() {
    KelvarinChanges.noteCollected();
    return KelvarinRecord.collectRecord();
}
function collectPrefix(prefix) {
    return KelvarinRecord.collectPrefix(prefix);
}
function applyPartial(text) {
    KelvarinRecord.applyPartial(text);
}
function applyDefaults(text) {
    KelvarinRecord.applyDefaults(text);
}
function markSaved() {
    KelvarinChanges.reset();
    // What such a date shows is in no file: it is still to be corrected and saved.
    if (KelvarinForm.unacceptedDates().length) {
        KelvarinChanges.changed();
    }
}
function markSavedAsCollected() {
    if (!KelvarinChanges.editedSinceCollected()) {
        markSaved();
    }
}
function markModified() {
    KelvarinChanges.changed();
}
function formModified() {
    return KelvarinChanges.isModified();
}
function unacceptedDates() {
    return KelvarinForm.unacceptedDates().map((date) => {
        const kept = date.kept ? `The record keeps ${KelvarinStandards.formatUs(date.kept)}.` :
            'The record keeps no date there.';
        return `${date.label}: ${date.error} ${kept}`.replace(/[\r\n]+/g, ' ');
    }).join('\n');
}
function showUnacceptedDate() {
    KelvarinForm.showUnacceptedDate();
}
function formHoldsEntries() {
    return KelvarinRecord.holdsEntries();
}
function recordNameParts() {
    return KelvarinRecord.nameParts();
}
function compareDefaults(text) {
    return KelvarinRecord.compareDefaults(text);
}
