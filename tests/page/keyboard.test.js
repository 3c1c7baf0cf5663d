// The keyboard path through the form: Tab stops only where an entry applies,
// folded sections, the examiner's own details, and the section keys.
'use strict';

(() => {
    const {test, assert, host, SCRIPTS, record} = KTest;
    const F = KelvarinForm;
    const K = KelvarinKeyboard;

    // What each Tab stop is: its field, or what the button does.
    const stopName = (node) => node.dataset.field || node.dataset.fold || node.dataset.clear && `clear ${node.dataset.clear}` ||
        node.dataset.fill || node.id || node.textContent;
    const stops = () => K.tabStops().map(stopName);
    const click = (id) => document.getElementById(id).click();
    function type(name, text) {
        const node = document.getElementById(F.idOf(name));
        node.value = text;
        node.dispatchEvent(new Event('input', {bubbles: true}));
        node.dispatchEvent(new Event('change', {bubbles: true}));
    }

    test('blocks that do not apply stay out of the Tab order until they apply', async () => {
        // [what brings the entries in, how, the entries]
        const CASES = [
            ['surgery "yes"', () => click('f-history-surgery--yes'), ['history.surgeryExplain']],
            ['medications "not sure"', () => click('f-history-medications--not-sure'), ['history.medicationsExplain']],
            ['a "yes" in the health history', () => click('f-history-q05--yes'), ['history.comments']],
            ['insulin used', () => click('f-history-q13insulin--yes'),
             ['diabetes.mcsa5870Date', 'diabetes.glucoseRecordMonths']],
            ['a high first reading', () => type('bp.systolic', '150'),
             ['bp.secondSystolic', 'bp.secondDiastolic', 'bp.treated']],
            ['another health condition', () => click('f-history-otherConditions--yes'),
             ['history.otherConditionsExplain']],
            ['protein in the urine', () => type('urine.protein', 'Trace'), ['testing.other']],
            ['monocular vision', () => click('f-vision-monocular--yes'), ['vision.mcsa5871Date']],
            ['a hearing aid used for the test', () => click('f-hearing-aidUsed-left'),
             ['hearing.aidRequired.right', 'hearing.aidRequired.left', 'hearing.aidRequired.both']],
            ['a "meets standards" determination', () => click('f-federal-outcome--meet-2yr'),
             ['federal.q.lenses', 'federal.q.waiver', 'federal.q.spe', 'clear federal.outcome']],
            ['the waiver', () => click('f-federal-q-waiver'), ['federal.q.waiverType', 'federal.q.exemption.hearing']],
            ['the State section opened', () => document.querySelector('[data-fold="state"]').click(),
             ['state.outcome', 'state.amendReason']],
            ['the previous examination opened', () => document.querySelector('[data-fold="previous"]').click(),
             ['previous.examDate', 'previous.determination', 'previous.originalExamDate']],
            ['an examiner credential "Other"', () => click('f-examiner-credential--other'), ['examiner.credentialOther']],
        ];
        await host.must(SCRIPTS.newRecord);
        const first = stops();
        assert.equal(first[0], 'record.medicalRecordNumber');
        assert.ok(first.includes('previous') && first.includes('state'), 'the folded sections\' buttons');
        for (const [what, make, names] of CASES) {
            for (const name of names) {
                assert.ok(!stops().includes(name), `${name} before ${what}`);
            }
            make();
            for (const name of names) {
                assert.ok(stops().includes(name), `${name} after ${what}`);
            }
        }
        // The entries a clean examination fills, one Tab stop each, and nothing between them.
        await host.must(SCRIPTS.newRecord);
        const order = stops();
        const after = (name, count) => order.slice(order.indexOf(name) + 1, order.indexOf(name) + 1 + count);
        assert.deepEqual(after('exam.date', 2), ['previous', 'driver.lastName']);
        assert.deepEqual(after('history.surgery', 3), ['history.medications', 'questions', 'history.q01']);
        assert.deepEqual(after('history.anyYes', 1), ['driver.signature']);
        assert.deepEqual(after('bp.diastolic', 1), ['urine.specificGravity']);
        assert.deepEqual(after('vision.documentation', 1), ['hearing.aidUsed.right']);
        assert.deepEqual(after('hearing.aidUsed.neither', 1), ['hearing.whisper.right']);
        assert.deepEqual(after('federal.outcome', 1), ['federal.amendReason']);
    });

    test('a folded section that holds an entry is open, and going to its field opens it', async () => {
        assert.ok((await host.load(record({'previous.examDate': '2024-05-06'}))).ok);
        assert.ok(!document.getElementById('sec-previous-body').hidden);
        assert.ok(document.querySelector('[data-fold="previous"]').hidden, 'no way to hide an entry');
        await host.must(SCRIPTS.newRecord);
        assert.ok(document.getElementById('sec-state-body').hidden);
        F.focusField('state.amendDate');
        assert.equal(document.activeElement, document.getElementById('f-state-amendDate'));
        await host.must(SCRIPTS.newRecord);
        assert.ok(document.getElementById('sec-state-body').hidden, 'a new form folds it again');
    });

    test('the examiner\'s complete details stay out of the Tab order until Edit', async () => {
        assert.ok((await host.load(record({
            'examiner.name': 'Rosa Example', 'examiner.street': '1 Way', 'examiner.city': 'Troy', 'examiner.state': 'OH',
            'examiner.zip': '45373', 'examiner.phone': '555', 'examiner.licenseNumber': '35', 'examiner.licenseState': 'OH',
            'examiner.credential': 'md', 'examiner.registryNumber': '1234567890'}))).ok);
        assert.ok(!stops().includes('examiner.name'));
        assert.deepEqual(stops().slice(stops().indexOf('certificate.examinerSignature'), -1).slice(0, 5),
                         ['certificate.examinerSignature', 'certificate.dateSigned', 'certificate.expirationDate',
                          'Set expiration from exam date and period', 'examinerEdit']);
        click('examinerEdit');
        assert.equal(document.activeElement, document.getElementById('f-examiner-name'));
        assert.ok(stops().includes('examiner.registryNumber'));
        type('examiner.name', '');
        assert.ok(stops().includes('examiner.name'), 'incomplete details are in the Tab order');
    });

    test('a section key goes to the section\'s first entry still to fill in', async () => {
        await host.must(SCRIPTS.newRecord);
        assert.equal(document.activeElement, document.getElementById('f-record-medicalRecordNumber'),
                     'a new form starts in its first field');
        for (const [id, field] of [['driver', 'driver.lastName'], ['testing', 'testing.pulseRate'],
                                   ['federal', 'federal.outcome']]) {
            K.jump(id);
            assert.equal(document.activeElement.dataset.field, field, id);
        }
        type('testing.pulseRate', '72');
        K.jump('testing');
        assert.equal(document.activeElement.dataset.field, 'testing.pulseRegular');
        K.jump('physical');
        assert.equal(document.activeElement.dataset.fill, 'systems', 'All Normal first');
        const links = [...document.querySelectorAll('#sectionList a')];
        assert.equal(links.length, KelvarinSchema.sections.length, 'every section in the list');
    });

    test('All No and All Normal answer only the empty rows, and Undo takes back only those', async () => {
        await host.must(SCRIPTS.newRecord);
        click('f-history-q02--yes');
        click('f-history-q09--not-sure');
        document.querySelector('[data-fill="questions"]').click();
        assert.equal(F.get('history.q02'), 'yes');
        assert.equal(F.get('history.q09'), 'not-sure');
        assert.equal(F.get('history.q01'), 'no');
        assert.equal(F.get('history.q13insulin'), 'no');
        assert.equal(document.activeElement.dataset.field, 'history.otherConditions', 'on to the entry after the rows');
        assert.match(document.querySelector('.fill-tools.after .fill-status').textContent, /31 rows set to No; 2 answered/);
        click('f-history-q20--yes');
        document.querySelector('.fill-undo').click();
        assert.equal(F.get('history.q01'), '');
        assert.equal(F.get('history.q02'), 'yes');
        assert.equal(F.get('history.q20'), 'yes', 'a row answered after All No is the examiner\'s');
        click('f-physical-eyes--abnormal');
        document.querySelector('[data-fill="systems"]').click();
        assert.equal(F.get('physical.eyes'), 'abnormal');
        assert.equal(F.get('physical.gait'), 'normal');
    });
})();
