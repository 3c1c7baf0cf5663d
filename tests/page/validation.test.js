// validateForm(): completeness of the report, as the examiner sees it in the
// validation panel.
'use strict';

(() => {
    const {test, assert, host, SCRIPTS, record} = KTest;
    const FIELDS = KelvarinSchema.fields;
    // Today plus some days, as the record stores a date.
    const isoDay = (days) => KelvarinStandards.formatIso(KelvarinStandards.addDays(KelvarinStandards.today(), days));

    // The panel's items: {check, target, level, text}.
    function panelItems(selector) {
        return [...document.querySelectorAll(`#validationBody ${selector} a[data-check]`)].map((a) => ({
            check: a.dataset.check, target: a.dataset.target, level: a.dataset.level || '', text: a.textContent,
        }));
    }
    const problems = () => panelItems('.problems');
    const notes = () => panelItems('.notes');

    async function validate() {
        await host.must(SCRIPTS.validateForm);
        assert.ok(!document.getElementById('validationPanel').hidden, 'the panel is shown');
    }

    // The test data with some fields changed, through the host's applyPartial.
    async function testDataWith(fields) {
        await host.must(SCRIPTS.fillTestData);
        const r = await host.applyPartial(record(fields));
        assert.ok(r.ok, r.error);
    }

    test('an empty form lists every required field, grouped by section', async () => {
        // A new form is dated today; a record with no fields leaves every one empty.
        assert.ok((await host.load(record({}))).ok);
        await validate();
        const found = problems();
        const targets = new Set(found.map((p) => p.target));
        for (const field of FIELDS.filter((f) => f.req)) {
            assert.ok(targets.has(field.name), `no problem listed for ${field.name}`);
        }
        // Required by the forms without a single field of their own.
        for (const name of ['vision.uncorrected.right', 'hearing.aidUsed.right', 'hearing.whisper.right',
                            'hearing.whisper.left', 'federal.outcome']) {
            assert.ok(targets.has(name), `no problem listed for ${name}`);
        }
        assert.equal(notes().length, 0, 'an empty form raises no decision-support note');
        const groups = [...document.querySelectorAll('#validationBody .problems h4')].map((h) => h.textContent);
        const title = (id) => KelvarinSchema.sectionTitle(id);
        assert.deepEqual(groups, ['exam', 'driver', 'history', 'testing', 'vision', 'hearing', 'physical', 'federal',
                                  'examiner'].map(title), 'groups in form order, only those with problems');
        assert.ok(!document.querySelector('#validationBody .summary.clean'));
    });

    test('the test data is complete and raises only its two notes', async () => {
        await host.must(SCRIPTS.fillTestData);
        await validate();
        assert.deepEqual(problems(), []);
        assert.ok(document.querySelector('#validationBody .summary.clean'), 'the panel says the report is complete');
        assert.deepEqual(notes().map((n) => [n.check, n.level]), [['bp.stage1', 'note'], ['vision.lenses', 'note']]);
        for (const n of notes()) {
            assert.match(n.text, /\(49 CFR 391\.41\(b\)\(\d+\)\)$/, 'each note names its rule');
        }
    });

    test('a problem link moves the focus to its field', async () => {
        await host.must(SCRIPTS.newRecord);
        await validate();
        assert.equal(document.activeElement.id, 'validationTitle', 'validation moves focus to the panel');
        for (const [target, expectedName] of [['driver.lastName', 'driver.lastName'], ['history.q01', 'history.q01'],
                                              ['hearing.aidUsed.right', 'hearing.aidUsed.right']]) {
            const link = document.querySelector(`#validationBody a[data-target="${target}"]`);
            link.click();
            assert.equal(document.activeElement.name, expectedName, target);
        }
        assert.equal(location.hash, '', 'the link does not navigate');
    });

    // [change to the test data, check id, field the problem points at, listed?]
    const CONDITIONAL = [
        [{'history.surgeryExplain': ''}, 'required', 'history.surgeryExplain', true],
        [{'history.surgery': 'no', 'history.surgeryExplain': ''}, 'required', 'history.surgeryExplain', false],
        [{'history.medicationsExplain': ''}, 'required', 'history.medicationsExplain', true],
        [{'history.comments': ''}, 'required', 'history.comments', true],
        [{'history.q28': 'no', 'history.q30': 'no', 'history.q05': 'not-sure', 'history.comments': ''},
         'required', 'history.comments', true],
        [{'history.q28': 'no', 'history.q30': 'no', 'history.anyYes': 'no', 'history.comments': ''},
         'required', 'history.comments', false],
        [{'history.anyYes': 'no'}, 'consistency', 'history.anyYes', true],
        [{'history.q13insulin': 'yes'}, 'consistency', 'history.q13insulin', true],
        [{'review.comments': ''}, 'required', 'review.comments', true],
        [{'physical.comments': ''}, 'required', 'physical.comments', true],
        [{'physical.eyes': 'abnormal'}, 'required', 'physical.comments', true],
        [{'physical.eyes': 'abnormal', 'physical.comments': '2. Keratoses. 3. Pterygium, no effect.'},
         'required', 'physical.comments', false],
        [{'physical.skin': 'normal', 'physical.comments': ''}, 'required', 'physical.comments', false],
        [{'bp.systolic': '140', 'bp.diastolic': '80', 'bp.secondSystolic': '', 'bp.secondDiastolic': ''},
         'required', 'bp.secondSystolic', true],
        [{'bp.systolic': '120', 'bp.diastolic': '90', 'bp.secondSystolic': '', 'bp.secondDiastolic': ''},
         'required', 'bp.secondDiastolic', true],
        [{'bp.systolic': '139', 'bp.diastolic': '89', 'bp.secondSystolic': '', 'bp.secondDiastolic': ''},
         'required', 'bp.secondSystolic', false],
        [{'vision.corrected.left': ''}, 'required', 'vision.corrected.left', true],
        [{'vision.uncorrected.right': '', 'vision.uncorrected.left': '', 'vision.uncorrected.both': '',
          'vision.corrected.right': '', 'vision.corrected.left': '', 'vision.corrected.both': ''},
         'required', 'vision.uncorrected.right', true],
        [{'vision.uncorrected.right': '', 'vision.uncorrected.left': '', 'vision.uncorrected.both': ''},
         'required', 'vision.uncorrected.right', false],
        [{'hearing.aidUsed.neither': false}, 'required', 'hearing.aidUsed.right', true],
        [{'hearing.aidUsed.left': true}, 'consistency', 'hearing.aidUsed.neither', true],
        [{'hearing.whisper.right': ''}, 'required', 'hearing.whisper.right', true],
        [{'hearing.whisper.right': '', 'hearing.audio.right500': '20', 'hearing.audio.right1000': '25',
          'hearing.audio.right2000': '30'}, 'required', 'hearing.whisper.right', false],
        [{'hearing.whisper.left': '', 'hearing.audio.left500': '20'}, 'required', 'hearing.audio.left2000', true],
        [{'federal.q.lenses': false}, 'qualifier', 'federal.q.lenses', true],
        [{'hearing.aidRequired.right': true}, 'qualifier', 'federal.q.hearingAid', true],
        [{'hearing.aidRequired.right': true, 'federal.q.hearingAid': true}, 'qualifier', 'federal.q.hearingAid',
         false],
        [{'federal.q.waiver': true}, 'required', 'federal.q.waiverType', true],
        [{'federal.period': 'other'}, 'required', 'federal.periodOther', true],
        [{'federal.period': ''}, 'required', 'federal.period', true],
        [{'federal.monitoringReason': ''}, 'required', 'federal.monitoringReason', true],
        [{'federal.outcome': 'not-meet'}, 'required', 'federal.notMeetReason', true],
        [{'federal.outcome': 'pending', 'federal.pendingReason': 'Sleep study booked.'},
         'required', 'federal.followUpDate', true],
        [{'federal.outcome': 'incomplete'}, 'required', 'federal.incompleteReason', true],
        [{'federal.outcome': ''}, 'required', 'federal.outcome', true],
        [{'state.outcome': 'meet'}, 'consistency', 'state.outcome', true],
        [{'federal.outcome': '', 'state.outcome': 'meet', 'state.q.lenses': true}, 'required', 'federal.outcome',
         false],
        [{'federal.outcome': '', 'state.outcome': 'meet'}, 'qualifier', 'state.q.lenses', true],
        [{'federal.outcome': 'not-meet', 'federal.notMeetReason': 'Stage 3'}, 'qualifier', 'federal.q.lenses', true],
        [{'federal.outcome': 'not-meet', 'federal.notMeetReason': 'Stage 3', 'federal.q.lenses': false},
         'qualifier', 'federal.q.lenses', false],
        [{'federal.outcome': 'not-meet', 'federal.notMeetReason': 'Stage 3', 'federal.q.lenses': false,
          'federal.q.waiverType': 'Hearing'}, 'qualifier', 'federal.q.waiverType', true],
        [{'certificate.expirationDate': ''}, 'required', 'certificate.expirationDate', true],
        [{'federal.outcome': 'not-meet', 'federal.notMeetReason': 'Stage 3', 'certificate.expirationDate': ''},
         'required', 'certificate.expirationDate', false],
        [{'certificate.dateSigned': ''}, 'required', 'certificate.dateSigned', true],
        [{'federal.amendReason': 'Typing error in weight.'}, 'required', 'federal.amendDate', true],
        [{'examiner.credential': 'other'}, 'required', 'examiner.credentialOther', true],
        [{'examiner.registryNumber': '999000123'}, 'format', 'examiner.registryNumber', true],
        [{'testing.pulseRate': 'seventy'}, 'number', 'testing.pulseRate', true],
        [{'driver.dateOfBirth': '2090-01-01'}, 'date', 'driver.dateOfBirth', true],
        [{'driver.dateOfBirth': '1899-12-31'}, 'date', 'driver.dateOfBirth', true],
        [{'driver.dateOfBirth': '1900-01-01'}, 'date', 'driver.dateOfBirth', false],
        [{'diabetes.glucoseRecordMonths': 'three'}, 'number', 'diabetes.glucoseRecordMonths', true],
        [{'exam.date': '2025-03-14', 'previous.examDate': '2025-03-13'}, 'date', 'previous.examDate', false],
        [{'exam.date': '2025-03-14', 'previous.examDate': '2025-03-14'}, 'date', 'previous.examDate', true],
        [{'exam.date': '2025-03-14', 'previous.examDate': '2024-12-14', 'previous.originalExamDate': '2024-12-14'},
         'date', 'previous.originalExamDate', false],
        [{'exam.date': '2025-03-14', 'previous.examDate': '2024-12-14', 'previous.originalExamDate': '2024-12-15'},
         'date', 'previous.originalExamDate', true],
        [{'exam.date': '2025-03-14', 'previous.examDate': '', 'previous.originalExamDate': '2025-03-14'},
         'date', 'previous.originalExamDate', true],
        // Acuity: a Snellen denominator or an eye that cannot read the chart.
        ...['CF', 'hm', 'LP', 'NLP', ' nlp ', '12.5', '200'].map((value) =>
            [{'vision.corrected.left': value}, 'acuity', 'vision.corrected.left', false]),
        ...['20/40', 'C F', 'NPL', '0', '-40', 'forty'].map((value) =>
            [{'vision.uncorrected.right': value}, 'acuity', 'vision.uncorrected.right', true]),
        // The certificate is signed on or after the examination, and the
        // examination is not in the future.
        [{'exam.date': '2025-03-14', 'certificate.dateSigned': '2025-03-14'}, 'date', 'certificate.dateSigned', false],
        [{'exam.date': '2025-03-14', 'certificate.dateSigned': '2025-03-13'}, 'date', 'certificate.dateSigned', true],
        [{'exam.date': isoDay(0), 'certificate.dateSigned': isoDay(0)}, 'date', 'exam.date', false],
        [{'exam.date': isoDay(1), 'certificate.dateSigned': isoDay(1)}, 'date', 'exam.date', true],
        // The kind of waiver/exemption goes with the waiver box.
        [{'federal.q.waiver': true, 'federal.q.waiverType': 'Hearing'}, 'required', 'federal.q.exemption.hearing',
         true],
        [{'federal.q.waiver': true, 'federal.q.waiverType': 'Seizure', 'federal.q.exemption.seizure': true},
         'required', 'federal.q.exemption.hearing', false],
        [{'federal.q.exemption.other': true}, 'consistency', 'federal.q.waiver', true],
        [{'federal.q.waiver': true, 'federal.q.waiverType': 'Other', 'federal.q.exemption.other': true},
         'consistency', 'federal.q.waiver', false],
    ];

    test('conditional requirements appear exactly when the findings call for them', async () => {
        for (const [change, check, target, listed] of CONDITIONAL) {
            await testDataWith(change);
            await validate();
            const hit = problems().some((p) => p.check === check && p.target === target);
            assert.equal(hit, listed, `${JSON.stringify(change)} -> ${check} ${target}`);
        }
    });

    test('an exam date is reported once, for the first reason it cannot stand', async () => {
        for (const [days, reason] of [[1, /is in the future/], [3 * 366, /more than 2 years from today/]]) {
            await testDataWith({'exam.date': isoDay(days), 'certificate.dateSigned': isoDay(days)});
            await validate();
            const found = problems().filter((p) => p.target === 'exam.date');
            assert.equal(found.length, 1, JSON.stringify(found));
            assert.match(found[0].text, reason);
        }
    });

    test('a stale result disappears when another record is opened', async () => {
        await host.must(SCRIPTS.newRecord);
        await validate();
        await host.must(SCRIPTS.fillTestData);
        assert.ok(document.getElementById('validationPanel').hidden);
    });
    // Waits, on the page's own timers, until done() or about 5 seconds have passed.
    async function until(done) {
        for (let i = 0; i < 100 && !done(); ++i) {
            await new Promise((resolve) => setTimeout(resolve, 50));
        }
        return done();
    }

    test('the open panel follows the form, and the focus stays where the examiner types', async () => {
        await testDataWith({'driver.city': ''});
        await validate();
        assert.ok(problems().some((p) => p.target === 'driver.city'));
        const city = document.getElementById('f-driver-city');
        city.focus();
        city.value = 'Troy';
        city.dispatchEvent(new Event('input', {bubbles: true}));
        assert.ok(await until(() => !problems().some((p) => p.target === 'driver.city')), 'the fixed entry leaves the list');
        assert.equal(document.activeElement, city);
        assert.match(document.querySelector('#validationBody .summary').textContent, /complete/);
        document.getElementById('validationClose').click();
    });
})();
