// The National Registry results: the values in the results form's order,
// the deadline, the reporting time in the record, and the dialog.
'use strict';

(() => {
    const {test, assert, host, SCRIPTS, record} = KTest;
    const St = KelvarinStandards;
    const G = KelvarinRegistry;
    const MARK = 'markReported();';
    const ISO_LOCAL = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2}$/;

    const qualified = {
        'examiner.registryNumber': '9990001234', 'exam.date': '2026-12-01',
        'driver.lastName': 'Muñoz', 'driver.firstName': 'Ana', 'driver.middleInitial': 'L',
        'driver.dateOfBirth': '1980-06-21', 'driver.licenseNumber': 'ZZ123456', 'driver.licenseState': 'OH',
        'driver.clpCdl': 'yes', 'federal.outcome': 'meet-monitoring', 'certificate.expirationDate': '2027-12-01',
        'federal.q.lenses': true, 'federal.q.rule391_64': true,
    };
    const DRIVER = [
        ["Medical Examiner's National Registry Number", '9990001234', undefined],
        ['Examination Date', '12/01/2026', undefined],
        ['Last Name', 'Muñoz', 'Driver'],
        ['First Name', 'Ana', 'Driver'],
        ['Middle Initial', 'L', 'Driver'],
        ['Date of Birth', '06/21/1980', 'Driver'],
        ["Driver's License Number", 'ZZ123456', 'Driver'],
        ['Issuing State', 'OH', 'Driver'],
        ['CLP/CDL Applicant/Holder', 'Yes', 'Driver'],
    ];
    const RV = 'Restrictions or Variances';

    const asTable = (rows) => rows.map((r) => [r.caption, r.value, r.group]);

    async function valuesOf(fields) {
        assert.ok((await host.load(record(fields))).ok);
        return KelvarinForm.values();
    }

    test('the values come in the results form order, restrictions only for a qualified driver', async () => {
        assert.deepEqual(asTable(G.rows(await valuesOf(qualified))), [
            ...DRIVER,
            ['Result', 'Medically Qualified', undefined],
            ["Medical Examiner's Certificate Expiration Date", '12/01/2027', undefined],
            ['Corrective lenses', 'Yes', RV],
            ['Hearing aid', 'No', RV],
            ['Accompanied by a waiver/exemption', 'No', RV],
            ['Accompanied by a Skill Performance Evaluation (SPE) Certificate', 'No', RV],
            ['Driving within an exempt intracity zone (49 CFR 391.62)', 'No', RV],
            ['Qualified by operation of 49 CFR 391.64', 'Yes', RV],
        ]);
        // The State section has no intracity zone or 391.64 entries.
        const state = {...qualified, 'federal.outcome': '', 'federal.q.lenses': false, 'federal.q.rule391_64': false,
                       'state.outcome': 'meet', 'state.q.hearingAid': true, 'state.q.spe': true};
        const stateRows = asTable(G.rows(await valuesOf(state))).slice(DRIVER.length);
        assert.deepEqual(stateRows.map((r) => r[1]), ['Medically Qualified', '12/01/2027', 'No', 'Yes', 'No', 'Yes',
                                                      'No', 'No']);
        // Results other than qualified ask nothing more.
        for (const [outcome, result] of [['not-meet', 'Not Medically Qualified'], ['pending', 'Determination Pending'],
                                         ['incomplete', 'Incomplete Examination'], ['', '']]) {
            const rows = asTable(G.rows(await valuesOf({...qualified, 'federal.outcome': outcome})));
            assert.deepEqual(rows, [...DRIVER, ['Result', result, undefined]], outcome);
        }
    });

    test('the deadline is midnight at the end of the day after the exam', async () => {
        const today = {y: 2026, m: 12, d: 17};
        const cases = [
            ['2026-12-17', '', 'Not reported. Due by midnight at the end of 12/18/2026.'],
            ['2026-12-16', '', 'Not reported. Due by midnight at the end of 12/17/2026.'],
            ['2026-12-15', '', 'Not reported: OVERDUE. The results were due by midnight at the end of 12/16/2026.'],
            ['2026-12-31', '', 'Not reported. Due by midnight at the end of 01/01/2027.'],
            ['', '', 'Not reported. Enter the date of examination: the results are due by midnight of the next day.'],
            ['2026-12-15', '2026-12-16T09:30:00+00:00', 'Reported to the National Registry on 12/16/2026 at 09:30.'],
        ];
        for (const [exam, reported, text] of cases) {
            assert.equal(G.statusText({'exam.date': exam}, reported, today), text, exam);
        }
        assert.match(G.localIsoNow(), ISO_LOCAL);
        assert.equal(G.localIsoNow(new Date(Date.UTC(2026, 0, 2, 3, 4, 5))), '2026-01-02T03:04:05+00:00');
    });

    test('Mark Reported keeps the time in the record until another form replaces it', async () => {
        assert.ok((await host.load(record(qualified))).ok);
        await host.must(MARK);
        const saved = JSON.parse(await host.collect());
        const reportedAt = saved.fields['nationalRegistry.reportedAt'];
        assert.match(reportedAt, ISO_LOCAL);
        const status = document.getElementById('registryStatus');
        assert.ok(!status.hidden);
        assert.match(status.textContent, /^Reported to the National Registry on \d\d\/\d\d\/\d{4} at \d\d:\d\d\.$/);

        // It comes back with the record, unchanged, and only then.
        await host.must(SCRIPTS.newRecord);
        assert.equal(fieldsOf(await host.collect())['nationalRegistry.reportedAt'], undefined);
        assert.ok(status.hidden);
        assert.ok((await host.load(JSON.stringify(saved))).ok);
        assert.equal(fieldsOf(await host.collect())['nationalRegistry.reportedAt'], reportedAt);
        assert.ok(!status.hidden);
        // Undoing a mark the host could not save restores the earlier state.
        await host.must(MARK);
        await host.must(SCRIPTS.undoMarkReported);
        assert.equal(fieldsOf(await host.collect())['nationalRegistry.reportedAt'], reportedAt);

        // The examiner defaults never hold it.
        assert.equal(fieldsOf(await host.collectExaminer())['nationalRegistry.reportedAt'], undefined);
        // A value that is not text makes the record damaged.
        const r = await host.load(record({...qualified, 'nationalRegistry.reportedAt': 20261201}));
        assert.ok(!r.ok);
        assert.match(r.error, /nationalRegistry\.reportedAt/);
    });

    test('results without an exam date or a determination cannot be marked reported', async () => {
        for (const fields of [{...qualified, 'exam.date': ''}, {...qualified, 'federal.outcome': ''}]) {
            assert.ok((await host.load(record(fields))).ok);
            assert.ok(!(await host.run(MARK)).ok);
            assert.equal(fieldsOf(await host.collect())['nationalRegistry.reportedAt'], undefined);
            await host.must(SCRIPTS.showRegistryResults);
            assert.equal(document.getElementById('registryMarkReported'), null);
            G.close();
        }
    });

    test('the dialog shows every value with a copy link that hands the host that value', async () => {
        assert.ok((await host.load(record({...qualified, 'driver.middleInitial': ''}))).ok);
        await host.must(SCRIPTS.showRegistryResults);
        const dialog = document.getElementById('registryDialog');
        assert.ok(dialog.open);
        const rows = [...dialog.querySelectorAll('tr')].filter((tr) => tr.querySelector('th[scope="row"]'));
        assert.deepEqual(rows.map((tr) => tr.querySelector('th').textContent), G.rows(KelvarinForm.values())
            .map((r) => r.caption));
        // An empty value is marked and has nothing to copy.
        const initial = rows.find((tr) => tr.querySelector('th').textContent === 'Middle Initial');
        assert.ok(initial.classList.contains('missing'));
        assert.equal(initial.querySelector('a'), null);

        const licence = rows.find((tr) => tr.querySelector('th').textContent === "Driver's License Number");
        const link = licence.querySelector('a[data-copy]');
        assert.equal(link.getAttribute('href'), 'kelvarin:registry-copy');
        // The host is not running here: keep the link from navigating.
        const stop = (event) => event.preventDefault();
        document.addEventListener('click', stop);
        link.click();
        document.removeEventListener('click', stop);
        await host.must(SCRIPTS.takeRegistryCopy);
        assert.equal(await host.getBuffer(), 'ZZ123456');
        await host.must(SCRIPTS.registryCopied);
        assert.equal(link.textContent, 'Copied');
        assert.equal(document.getElementById('registryMarkReported').getAttribute('href'), 'kelvarin:mark-reported');

        // Marking updates the open dialog; a new form closes it.
        await host.must(MARK);
        assert.match(document.getElementById('registryReportStatus').textContent, /^Reported to the National/);
        await host.must(SCRIPTS.newRecord);
        assert.ok(!dialog.open);
    });

    test('a reported exam whose result changed says "changed since reported" and is reported anew', async () => {
        const pending = {...qualified, 'federal.outcome': 'pending', 'federal.pendingReason': 'Sleep study.',
                         'federal.q.lenses': false, 'federal.q.rule391_64': false, 'certificate.expirationDate': ''};
        assert.ok((await host.load(record(pending))).ok);
        await host.must(MARK);
        const first = fieldsOf(await host.collect());
        assert.deepEqual(first['nationalRegistry.reports'].map(({reportedAt, ...values}) => values),
                         [{result: 'Determination Pending', expirationDate: '', qualifiers: []}]);
        assert.equal(first['nationalRegistry.reports'][0].reportedAt, first['nationalRegistry.reportedAt']);

        // Qualified for 2 years after the sleep study.
        const status = document.getElementById('registryStatus');
        document.getElementById(`${KelvarinForm.idOf('federal.outcome')}--meet-2yr`).click();
        document.getElementById('outcomeConfirm')?.click();
        KelvarinForm.set('certificate.expirationDate', '2028-12-01');
        KelvarinForm.refreshDerived();
        assert.match(status.textContent, /^Changed since reported to the National Registry on .*: the result is now /);
        assert.ok(status.textContent.includes('"Medically Qualified" (reported: "Determination Pending")'),
                  status.textContent);
        assert.ok(status.textContent.includes('the certificate expires 12/01/2028 (reported: none)'));
        await host.must(SCRIPTS.showRegistryResults);
        const body = document.getElementById('registryBody');
        assert.match(document.getElementById('registryReportStatus').textContent, /^Changed since reported/);
        assert.equal(document.getElementById('registryMarkReported').textContent, 'Mark Reported Again');
        assert.ok(!/\bnull\b|\bundefined\b/.test(body.textContent), body.textContent);

        // Reported again: both reports are kept, the newest last.
        await host.must(MARK);
        assert.match(document.getElementById('registryReportStatus').textContent, /^Reported to the National/);
        const again = fieldsOf(await host.collect())['nationalRegistry.reports'];
        assert.deepEqual(again.map((r) => r.result), ['Determination Pending', 'Medically Qualified']);
        assert.deepEqual(again[1].expirationDate, '2028-12-01');
        G.close();

        // An old record keeps its one reporting time, taken as it stands.
        assert.ok((await host.load(record({...qualified, 'nationalRegistry.reportedAt': '2026-12-02T09:00:00+00:00'}))).ok);
        assert.equal(status.textContent, 'Reported to the National Registry on 12/02/2026 at 09:00.');
        // A list of reports that is not one makes the record damaged.
        const r = await host.load(record({...qualified, 'nationalRegistry.reports': 'yes'}));
        assert.ok(!r.ok);
        assert.match(r.error, /nationalRegistry\.reports/);
    });

    test('no "null" or "undefined" reaches the examiner in the results of any determination', async () => {
        for (const outcome of ['meet-2yr', 'meet-monitoring', 'not-meet', 'pending', 'incomplete', '']) {
            assert.ok((await host.load(record({...qualified, 'federal.outcome': outcome}))).ok);
            await host.must(SCRIPTS.showRegistryResults);
            const text = document.getElementById('registryBody').textContent;
            assert.ok(!/null|undefined/.test(text), `${outcome}: ${text}`);
            G.close();
        }
    });

    const fieldsOf = (text) => JSON.parse(text).fields;
})();
