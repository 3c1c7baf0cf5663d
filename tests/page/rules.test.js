// The rules the page shares with the driver register (rules.json): the same
// record texts get the same verdicts here as in the register's unit test.
'use strict';

(() => {
    const {test, assert, host} = KTest;
    const R = KelvarinRules;

    test('every record text of the shared table gets the verdict the register gives it', async () => {
        const table = JSON.parse(await host.fixture('record-verdicts.json'));
        assert.ok(table.cases.length > 20, 'the table was read');
        for (const c of table.cases) {
            const text = 'text' in c ? c.text : JSON.stringify(c.record);
            const r = await host.load(text);
            assert.equal(r.ok ? 'record' : 'refused', c.verdict, `${c.about} (${r.error})`);
            if (c.reason) {
                // The host's error names where it was thrown, then the message.
                const message = `The record is damaged: ${c.reason}`;
                assert.equal(String(r.error).slice(-message.length - 2), `: ${message}`, c.about);
            }
            for (const [name, value] of Object.entries(c.shows || {})) {
                assert.equal(KelvarinForm.get(name), value, `${c.about}: ${name}`);
            }
        }
    });

    test('every field of the form holds the values the rules give it, and only the rules name them', async () => {
        const shownAs = {text: ['text', 'num', 'textarea', 'acuity'], date: ['date'], check: ['check'],
                         determination: ['radio']};
        const {fields, choices} = R.record;
        const ruled = new Map();
        for (const [kind, names] of Object.entries(fields)) {
            if (kind !== 'choice') {
                names.forEach((name) => ruled.set(name, {kinds: shownAs[kind]}));
            }
        }
        for (const [set, names] of Object.entries(fields.choice)) {
            names.forEach((name) => ruled.set(name, {kinds: ['radio'], values: choices[set]}));
        }
        assert.equal(KelvarinSchema.fields.length, ruled.size, 'the form shows each field the rules know, once');
        for (const field of KelvarinSchema.fields) {
            const rule = ruled.get(field.name);
            assert.ok(rule && rule.kinds.includes(field.kind), `${field.name} is shown as the rules make it`);
            if (field.name.endsWith('.outcome')) {
                const section = field.name.split('.')[0];
                assert.deepEqual(field.options.map(([value]) => value),
                                 R.determinations.list.filter((d) => d.sections.includes(section)).map((d) => d.value),
                                 field.name);
            } else if (rule.values) {
                assert.deepEqual(field.options.map(([value]) => value), rule.values, field.name);
            }
        }
        // Captions are the page's, keyed by the values the rules allow: a
        // value left without one, or one the rules do not allow, stops the page.
        const S = KelvarinSchema;
        assert.deepEqual(S.optionsFor('driver.clpCdl', {no: 'No', yes: 'Yes'}), [['yes', 'Yes'], ['no', 'No']]);
        assert.throws(() => S.optionsFor('driver.clpCdl', {yes: 'Yes'}), /no caption for no/);
        assert.throws(() => S.optionsFor('driver.clpCdl', {'yes': 'Yes', 'no': 'No', 'not-sure': 'Not sure'}),
                      /a caption for not-sure, which it does not allow/);
        assert.throws(() => S.optionsFor('driver.lastName', {}), /rules.json gives it text values/);
        assert.throws(() => S.optionsFor('driver.nickname', {}), /rules.json does not know it/);
    });

    test('the rules are one frozen object that no check can change', async () => {
        assert.ok(Object.isFrozen(R.pending) && Object.isFrozen(R.bloodPressure.stages[0]));
        assert.equal(R.pending.maxDays, 45);
        assert.equal(R.registry.reportDaysAfterExam, 1);
        // The reporting deadline follows the rule: the end of the day after the exam.
        const v = {'exam.date': '2026-12-31', 'federal.outcome': 'pending'};
        assert.match(KelvarinRegistry.statusText(v, '', {y: 2027, m: 1, d: 1}), /Due by midnight at the end of 01\/01\/2027/);
        assert.match(KelvarinRegistry.statusText(v, '', {y: 2027, m: 1, d: 2}), /OVERDUE/);
    });

    test('dates in the first centuries are counted on their own calendar', async () => {
        const St = KelvarinStandards;
        assert.equal(St.formatIso(St.addDays(St.parseDate('0004-02-28'), 1)), '0004-02-29');
        assert.equal(St.formatIso(St.addDays(St.parseDate('0099-12-31'), 1)), '0100-01-01');
        assert.equal(St.parseDate('0000-01-01'), null);
    });
})();
