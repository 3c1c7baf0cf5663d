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
            for (const [name, value] of Object.entries(c.shows || {})) {
                assert.equal(KelvarinForm.get(name), value, `${c.about}: ${name}`);
            }
        }
    });

    test('the fields the register reads are of the kinds the rules give them', async () => {
        const kinds = {text: 'text', date: 'date', determination: 'radio'};
        for (const [name, kind] of Object.entries(R.record.fields)) {
            const field = KelvarinSchema.field(name);
            assert.ok(field, `${name} is a field of the form`);
            assert.equal(field.kind, kinds[kind], name);
            if (kind === 'determination') {
                const section = name.split('.')[0];
                assert.deepEqual(field.options.map(([value]) => value),
                                 R.determinations.list.filter((d) => d.sections.includes(section)).map((d) => d.value),
                                 name);
            }
        }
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
