// Dates as the examiner types them, empty dates, the exam date of a new form,
// and the "Only when" entries of a "does not meet" determination.
'use strict';

(() => {
    const {test, assert, host, SCRIPTS, record} = KTest;
    const F = KelvarinForm;
    const St = KelvarinStandards;
    const todayIso = () => St.formatIso(St.today());
    const control = (name) => document.getElementById(F.idOf(name));
    const errorOf = (name) => document.getElementById(`${F.idOf(name)}-error`);

    // Types text into a field and leaves it, as the examiner does.
    function type(name, text) {
        const node = control(name);
        node.focus();
        node.value = text;
        node.dispatchEvent(new Event('input', {bubbles: true}));
        node.dispatchEvent(new Event('change', {bubbles: true}));
        node.blur();
    }

    // Runs first, on the page as it loaded: no record has been opened yet.
    test('the page starts as a new form dated today', async () => {
        assert.equal(F.get('exam.date'), todayIso());
        assert.equal(control('exam.date').value, St.formatUs(todayIso()));
    });

    test('a new form is dated today without an input or change event', async () => {
        const events = [];
        const form = document.getElementById('form');
        const listen = (event) => events.push(`${event.type} ${event.target.name}`);
        form.addEventListener('input', listen, true);
        form.addEventListener('change', listen, true);
        try {
            await host.must(SCRIPTS.fillTestData);
            assert.ok((await host.load(record({'exam.date': '2025-03-14'}))).ok);
            await host.must(SCRIPTS.newRecord);
        } finally {
            form.removeEventListener('input', listen, true);
            form.removeEventListener('change', listen, true);
        }
        assert.equal(F.get('exam.date'), todayIso());
        assert.deepEqual(events, [], 'no event reports the default as an edit');
        // An opened record keeps its own date, or none.
        assert.ok((await host.load(record({'driver.lastName': 'Undated'}))).ok);
        assert.equal(F.get('exam.date'), '');
    });

    test('empty dates look empty: a plain text box with no placeholder', async () => {
        await host.must(SCRIPTS.newRecord);
        const dates = KelvarinSchema.fields.filter((f) => f.kind === 'date');
        assert.ok(dates.length >= 10, 'every date of the form');
        for (const field of dates) {
            const node = control(field.name);
            assert.equal(node.type, 'text', field.name);
            assert.ok(!node.hasAttribute('placeholder'), `${field.name} has a placeholder`);
            if (field.name !== 'exam.date') {
                assert.equal(node.value, '', field.name);
            }
            assert.ok(errorOf(field.name).hidden, `${field.name} shows no error`);
        }
        control('certificate.expirationDate').scrollIntoView({block: 'center'});
        await host.snapshot('dates-empty', true);
    });

    const inTwoYears = St.addMonths(St.today(), 24);
    const usOf = (date) => St.formatUs(St.formatIso(date));
    const digitsOf = (date) => usOf(date).replace(/\//g, '');
    // [typed, the date it gives or null, what the error says]
    const TYPED = [
        ['12172026', '2026-12-17'],
        ['12/17/2026', '2026-12-17'],
        ['2026-12-17', '2026-12-17'],
        ['12-17-2026', '2026-12-17'],
        ['12.17.2026', '2026-12-17'],
        ['  12 17 2026 ', '2026-12-17'],
        ['1/5/2026', '2026-01-05'],
        ['20261217', '2026-12-17'],
        ['02292024', '2024-02-29'],
        ['02292025', null, /not a date on the calendar/],
        ['13/01/2026', null, /not a date on the calendar/],
        ['1217202', null, /six or eight digits/],
        ['12/17/202', null, /two or four digits/],
        ['next week', null, /MM\/DD\/YYYY/],
        ['12170026', null, /year 26 is before 1900/],
        ['12311899', null, /1899 is before 1900/],
        ['01011900', '1900-01-01'],
        [digitsOf(inTwoYears), St.formatIso(inTwoYears)],
        [digitsOf(St.addDays(inTwoYears, 1)), null, /more than 2 years from today/],
    ];

    test('typed digits give the intended date, or a visible error', async () => {
        for (const [typed, iso, error] of TYPED) {
            await host.must(SCRIPTS.fillTestData);
            const before = F.get('exam.date');
            type('exam.date', typed);
            const node = control('exam.date');
            const shown = errorOf('exam.date');
            if (iso) {
                assert.equal(F.get('exam.date'), iso, typed);
                assert.equal(node.value, St.formatUs(iso), `${typed}: shown as MM/DD/YYYY`);
                assert.ok(shown.hidden && !node.hasAttribute('aria-invalid'), `${typed}: no error`);
                assert.equal(JSON.parse(await host.collect()).fields['exam.date'], iso, `${typed}: saved`);
            } else {
                assert.equal(node.value, typed, `${typed}: the text stays as typed`);
                assert.ok(!shown.hidden, `${typed}: the error is shown`);
                assert.match(shown.textContent, error, typed);
                assert.equal(node.getAttribute('aria-invalid'), 'true', typed);
                assert.equal(JSON.parse(await host.collect()).fields['exam.date'], before,
                             `${typed}: the date before it is kept`);
                await host.must(SCRIPTS.validateForm);
                const listed = document.querySelector('#validationBody .problems a[data-target="exam.date"]');
                assert.ok(listed && error.test(listed.textContent), `${typed}: validation lists it`);
            }
        }
        // Correcting the date clears the error.
        type('exam.date', '12172026');
        assert.ok(errorOf('exam.date').hidden);
        assert.equal(F.get('exam.date'), '2026-12-17');
    });

    // A year of two digits: the latest century that leaves the date at most
    // 2 years ahead, and for the date of birth not after today.
    test('two-digit years are read in the nearest sensible century and shown with four digits', async () => {
        const today = St.today();
        const yy = (date) => String(date.y % 100).padStart(2, '0');
        const short = (date) => `${date.m}/${date.d}/${yy(date)}`;
        const sixDigits = (date) => digitsOf(date).slice(0, 4) + yy(date);
        const centuryBefore = (date) => ({...date, y: date.y - 100});
        const tomorrow = St.addDays(today, 1);
        const nextYear = St.addMonths(today, 12);
        // [field, typed, the date it gives]
        const CASES = [
            ['exam.date', short(today), today],
            ['exam.date', sixDigits(today), today],
            ['exam.date', short(nextYear), nextYear],
            ['exam.date', short(St.addDays(inTwoYears, 1)), centuryBefore(St.addDays(inTwoYears, 1))],
            ['exam.date', '3/15/80', {y: 1980, m: 3, d: 15}],
            ['driver.dateOfBirth', '3/15/80', {y: 1980, m: 3, d: 15}],
            ['driver.dateOfBirth', short(today), today],
            ['driver.dateOfBirth', short(tomorrow), centuryBefore(tomorrow)],
            ['driver.dateOfBirth', sixDigits(tomorrow), centuryBefore(tomorrow)],
            ['driver.signatureDate', short(St.addDays(today, -3)), St.addDays(today, -3)],
        ];
        for (const [name, typed, date] of CASES) {
            await host.must(SCRIPTS.newRecord);
            type(name, typed);
            const iso = St.formatIso(date);
            assert.equal(F.get(name), iso, `${name} ${typed}`);
            assert.equal(control(name).value, St.formatUs(iso), `${name} ${typed}: shown with four digits`);
            assert.ok(errorOf(name).hidden, `${name} ${typed}: no error`);
        }
        // The reading does not depend on the day the form is used.
        const on = {y: 2026, m: 12, d: 17};
        assert.equal(St.readTypedDate('12/18/26', on, {past: true}).iso, '1926-12-18');
        assert.equal(St.readTypedDate('12/18/26', on).iso, '2026-12-18');
        assert.equal(St.readTypedDate('12/17/28', on).iso, '2028-12-17');
        assert.equal(St.readTypedDate('12/18/28', on).iso, '1928-12-18');
        assert.equal(St.readTypedDate('01/01/00', {y: 2099, m: 6, d: 1}).iso, '2100-01-01');
        assert.match(St.readTypedDate('02/30/26', on).error, /not a date on the calendar/);
    });

    // Types text into a field without leaving it: a save by keyboard comes
    // before the field's change event.
    function typeOnly(name, text) {
        const node = control(name);
        node.focus();
        node.value = text;
        node.dispatchEvent(new Event('input', {bubbles: true}));
    }

    async function unaccepted() {
        await host.must(SCRIPTS.askUnacceptedDates);
        return host.getBuffer();
    }

    async function formModified() {
        await host.must(SCRIPTS.askModified);
        return (await host.getBuffer()) === '1';
    }

    test('a date whose text is not accepted keeps the date before it, in every date field', async () => {
        const dates = KelvarinSchema.fields.filter((f) => f.kind === 'date');
        // [typed, what the message says]
        const REFUSED = [
            ['13/45/1980', /"13\/45\/1980" is not a date on the calendar/],
            ['1880-03-15', /year 1880 is before 1900/],
            ['03/15/19800', /four digits/],
            [digitsOf(St.addDays(inTwoYears, 1)), /more than 2 years from today/],
        ];
        for (const field of dates) {
            for (const [typed, says] of REFUSED) {
                const what = `${field.name} ${typed}`;
                assert.ok((await host.load(record({[field.name]: '1980-03-15'}))).ok, what);
                typeOnly(field.name, typed);
                assert.equal(F.get(field.name), '1980-03-15', what);
                assert.equal(JSON.parse(await host.collect()).fields[field.name], '1980-03-15', `${what}: saved`);
                const listed = await unaccepted();
                assert.match(listed, says, what);
                assert.ok(listed.includes('The record keeps 03/15/1980.'), `${what}: ${listed}`);
                assert.equal(listed.split('\n').length, 1, what);
                // Saved without it, the form still holds what the file does not.
                await host.save();
                assert.ok(await formModified(), `${what}: still a change`);
                assert.equal(control(field.name).value, typed, `${what}: the text stays`);
            }
            // Going to it shows why; a date then typed is kept, and emptying it is too.
            await host.must(SCRIPTS.showUnacceptedDate);
            assert.equal(document.activeElement, control(field.name), field.name);
            assert.ok(!errorOf(field.name).hidden, `${field.name}: the reason is shown`);
            typeOnly(field.name, '04/01/1981');
            assert.equal(JSON.parse(await host.collect()).fields[field.name], '1981-04-01', field.name);
            assert.equal(await unaccepted(), '', field.name);
            typeOnly(field.name, '');
            assert.equal(JSON.parse(await host.collect()).fields[field.name], '', field.name);
            await host.save();
            assert.ok(!(await formModified()), field.name);
        }
        // A date never given keeps none, and says so.
        assert.ok((await host.load(record({}))).ok);
        typeOnly('driver.dateOfBirth', '31/31/1980');
        assert.equal(JSON.parse(await host.collect()).fields['driver.dateOfBirth'], '');
        assert.match(await unaccepted(), /^Date of Birth: .*The record keeps no date there\.$/);
    });

    test('a record with a mistyped year opens, and validation names the year', async () => {
        const r = await host.load(record({'exam.date': '0026-12-17', 'driver.dateOfBirth': '1980-06-21'}));
        assert.ok(r.ok, r.error);
        assert.equal(control('exam.date').value, '12/17/0026');
        assert.equal(JSON.parse(await host.collect()).fields['exam.date'], '0026-12-17', 'kept as it came');
        await host.must(SCRIPTS.validateForm);
        const listed = document.querySelector('#validationBody .problems a[data-target="exam.date"]');
        assert.ok(listed, 'listed');
        assert.match(listed.textContent, /year 26 is before 1900/);
    });

    test('choosing "does not meet" clears the section\'s "Only when" entries', async () => {
        await host.must(SCRIPTS.fillTestData);
        const lenses = control('federal.q.lenses');
        assert.ok(lenses.checked && !lenses.disabled, 'the test data wears lenses');
        type('federal.q.waiverType', 'Hearing');
        document.getElementById(`${F.idOf('federal.outcome')}--not-meet`).click();
        assert.ok(document.getElementById('outcomeDialog').open, 'asked first, as they hold entries');
        document.getElementById('outcomeConfirm').click();
        assert.equal(F.get('federal.outcome'), 'not-meet');
        assert.equal(F.get('federal.q.lenses'), false);
        assert.equal(F.get('federal.q.waiverType'), '');
        assert.ok(lenses.disabled, 'empty entries are disabled while the driver does not meet');
        document.getElementById(`${F.idOf('federal.outcome')}--meet-monitoring`).click();
        assert.ok(!lenses.disabled, 'and enabled again for a "meets" outcome');
        assert.equal(F.get('federal.q.lenses'), false, 'a cleared entry stays cleared');

        // An opened record keeps its entries, editable so they can be cleared.
        const r = await host.load(record({'state.outcome': 'not-meet', 'state.q.lenses': true}));
        assert.ok(r.ok, r.error);
        const stateLenses = control('state.q.lenses');
        assert.ok(stateLenses.checked && !stateLenses.disabled);
        assert.ok(control('state.q.hearingAid').disabled);
        stateLenses.click();
        assert.ok(!stateLenses.checked && stateLenses.disabled);
    });
})();
