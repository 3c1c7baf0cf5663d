// The record text through the host's contract: newRecord, loadRecord and
// collectRecord, with the buffer written and read as the host does.
'use strict';

(() => {
    const {test, assert, host, SCRIPTS, record} = KTest;
    const FIELDS = KelvarinSchema.fields;

    const fieldsOf = (text) => JSON.parse(text).fields;

    // A record as Kelvarin saved it before the fields of the previous
    // examination, the MCSA-5870/5871 dates, treated hypertension and the
    // audiometer calibration were added (the test data of 2026-12-01).
    const SAVED_2026_12 = {
        "format": "kelvarin-dot-medical-record",
        "version": 1,
        "fields": {
            "record.medicalRecordNumber": "MR-TEST-000123",
            "exam.date": "2026-12-01",
            "driver.lastName": "Testwood",
            "driver.firstName": "Marcus",
            "driver.middleInitial": "L",
            "driver.dateOfBirth": "1982-09-01",
            "driver.street": "742 Example Freight Road",
            "driver.city": "Sampleville",
            "driver.state": "OH",
            "driver.zip": "43999",
            "driver.licenseNumber": "ZZ123456",
            "driver.licenseState": "OH",
            "driver.phone": "(555) 555-0142",
            "driver.email": "marcus.testwood@example.com",
            "driver.clpCdl": "yes",
            "driver.idVerifiedBy": "Ohio CDL (photo)",
            "driver.priorCertDenied": "no",
            "history.surgery": "yes",
            "history.surgeryExplain": "Appendectomy 2009, no complications.",
            "history.medications": "yes",
            "history.medicationsExplain": "Loratadine 10 mg once daily in spring (allergies); no drowsiness.",
            "history.q01": "no",
            "history.q02": "no",
            "history.q03": "no",
            "history.q04": "no",
            "history.q05": "no",
            "history.q06": "no",
            "history.q07": "no",
            "history.q08": "no",
            "history.q09": "no",
            "history.q10": "no",
            "history.q11": "no",
            "history.q12": "no",
            "history.q13": "no",
            "history.q13insulin": "no",
            "history.q14": "no",
            "history.q15": "no",
            "history.q16": "no",
            "history.q17": "no",
            "history.q18": "no",
            "history.q19": "no",
            "history.q20": "no",
            "history.q21": "no",
            "history.q22": "no",
            "history.q23": "no",
            "history.q24": "no",
            "history.q25": "no",
            "history.q26": "no",
            "history.q27": "no",
            "history.q28": "yes",
            "history.q29": "no",
            "history.q30": "yes",
            "history.q31": "no",
            "history.q32": "no",
            "history.otherConditions": "no",
            "history.anyYes": "yes",
            "history.comments": "Left wrist fracture 2004, cast only, fully healed. Drink 2-3 beers per week.",
            "driver.signature": "Marcus L. Testwood",
            "driver.signatureDate": "2026-12-01",
            "review.comments": "Surgery: appendectomy 2009, no sequelae. Meds: loratadine seasonal, non-sedating, no side effects reported. #28: L wrist fracture 2004, healed, full ROM, grip normal. #30: 2-3 drinks/week, no misuse history, no DUI. No history of hypertension; BP elevated today (see below).",
            "testing.pulseRate": "78",
            "testing.pulseRegular": "yes",
            "testing.heightFeet": "5",
            "testing.heightInches": "11",
            "testing.weight": "212",
            "bp.systolic": "148",
            "bp.diastolic": "94",
            "bp.secondSystolic": "146",
            "bp.secondDiastolic": "92",
            "urine.specificGravity": "1.015",
            "urine.protein": "Negative",
            "urine.blood": "Negative",
            "urine.sugar": "Negative",
            "vision.uncorrected.right": "50",
            "vision.uncorrected.left": "70",
            "vision.uncorrected.both": "50",
            "vision.corrected.right": "20",
            "vision.corrected.left": "25",
            "vision.corrected.both": "20",
            "vision.field.right": "85",
            "vision.field.left": "85",
            "vision.colorRecognition": "yes",
            "vision.monocular": "no",
            "vision.referred": "no",
            "vision.documentation": "no",
            "hearing.aidUsed.right": false,
            "hearing.aidUsed.left": false,
            "hearing.aidUsed.neither": true,
            "hearing.aidRequired.right": false,
            "hearing.aidRequired.left": false,
            "hearing.aidRequired.both": false,
            "hearing.whisper.right": "5",
            "hearing.whisper.left": "5",
            "hearing.audio.right500": "",
            "hearing.audio.right1000": "",
            "hearing.audio.right2000": "",
            "hearing.audio.left500": "",
            "hearing.audio.left1000": "",
            "hearing.audio.left2000": "",
            "physical.general": "normal",
            "physical.skin": "abnormal",
            "physical.eyes": "normal",
            "physical.ears": "normal",
            "physical.mouthThroat": "normal",
            "physical.cardiovascular": "normal",
            "physical.lungsChest": "normal",
            "physical.abdomen": "normal",
            "physical.genitourinary": "normal",
            "physical.backSpine": "normal",
            "physical.extremities": "normal",
            "physical.neurological": "normal",
            "physical.comments": "2. Two small benign-appearing seborrheic keratoses, upper back; no effect on safe CMV operation.",
            "federal.outcome": "meet-monitoring",
            "federal.notMeetReason": "",
            "federal.monitoringReason": "Blood pressure in Stage 1 range (148/94, repeat 146/92), first elevated reading, untreated. Advised primary-care follow-up; annual recheck.",
            "federal.period": "1-year",
            "federal.periodOther": "",
            "federal.pendingReason": "",
            "federal.followUpDate": "",
            "federal.incompleteReason": "",
            "federal.q.lenses": true,
            "federal.q.hearingAid": false,
            "federal.q.waiver": false,
            "federal.q.waiverType": "",
            "federal.q.spe": false,
            "federal.q.intracity": false,
            "federal.q.rule391_64": false,
            "federal.amendReason": "",
            "federal.amendSignature": "",
            "federal.amendDate": "",
            "state.outcome": "",
            "state.notMeetReason": "",
            "state.monitoringReason": "",
            "state.period": "",
            "state.periodOther": "",
            "state.pendingReason": "",
            "state.followUpDate": "",
            "state.incompleteReason": "",
            "state.q.lenses": false,
            "state.q.hearingAid": false,
            "state.q.waiver": false,
            "state.q.waiverType": "",
            "state.q.spe": false,
            "state.q.grandfathered": false,
            "state.amendReason": "",
            "state.amendSignature": "",
            "state.amendDate": "",
            "examiner.name": "Morgan E. Exampleton",
            "examiner.phone": "(555) 555-0187",
            "examiner.street": "4500 Placeholder Parkway, Suite 210",
            "examiner.city": "Sampleville",
            "examiner.state": "OH",
            "examiner.zip": "43999",
            "examiner.licenseNumber": "DO-000457-TEST",
            "examiner.licenseState": "OH",
            "examiner.registryNumber": "9990001234",
            "examiner.credential": "do",
            "examiner.credentialOther": "",
            "certificate.examinerSignature": "M. E. Exampleton, DO",
            "certificate.dateSigned": "2026-12-01",
            "certificate.expirationDate": "2027-12-01"
        }
    };
    const ADDED_SINCE = ['previous.examDate', 'previous.determination', 'previous.expirationDate', 'previous.bpStage',
                         'previous.originalExamDate', 'diabetes.mcsa5870Date', 'diabetes.glucoseRecordMonths',
                         'bp.treated', 'vision.mcsa5871Date', 'hearing.audio.calibration', 'physical.gait',
                         'physical.vascular'];

    // A value for every field that a careless writer or reader would break.
    function trickyRecord() {
        const fields = {};
        FIELDS.forEach((field, i) => {
            switch (field.kind) {
            case 'check':
                fields[field.name] = true;
                break;
            case 'radio':
                fields[field.name] = field.options[field.options.length - 1][0];
                break;
            case 'date':
                fields[field.name] = `20${String(10 + (i % 80)).padStart(2, '0')}-02-${String(1 + (i % 28)).padStart(2, '0')}`;
                break;
            case 'textarea':
                fields[field.name] = `#${i} "quoted" 'single' \\ back\\slash\nsecond line\n\ttabbed ü é 中文 😀 </textarea><script>x</script> \${x} \u2028`;
                break;
            default:
                fields[field.name] = `#${i} "q" \\ ü 😀 <b>&amp;</b>`;
            }
        });
        return fields;
    }

    test('fillTestData gives a record of every field that loads back to the same text', async () => {
        await host.must(SCRIPTS.fillTestData);
        const first = await host.collect();
        const data = JSON.parse(first);
        assert.equal(data.format, 'kelvarin-dot-medical-record');
        assert.equal(data.version, 1);
        assert.deepEqual(Object.keys(data.fields), FIELDS.map((f) => f.name), 'every field, in form order');
        await host.must(SCRIPTS.newRecord);
        assert.ok((await host.collect()) !== first, 'newRecord changed the form');
        const r = await host.load(first);
        assert.ok(r.ok, r.error);
        assert.equal(await host.collect(), first);
    });

    test('every field keeps quotes, backslashes, line breaks, non-ASCII and emoji', async () => {
        const fields = trickyRecord();
        const r = await host.load(record(fields));
        assert.ok(r.ok, r.error);
        const back = fieldsOf(await host.collect());
        for (const field of FIELDS) {
            assert.equal(back[field.name], fields[field.name], field.name);
        }
        // And the collected text loads to the same form again.
        const text = await host.collect();
        assert.ok((await host.load(text)).ok);
        assert.equal(await host.collect(), text);
    });

    test('values a control cannot show come back exactly as they were opened', async () => {
        const long = 'x'.repeat(600000);
        const cases = [
            ['a line break in a one-line field', 'driver.lastName', 'Doe\nJr'],
            ['CR LF and CR in a text area', 'review.comments', 'a\r\nb\rc\r\n'],
            ['600,000 characters in a one-line field', 'driver.street', `${long}end`],
            ['600,000 characters in a text area', 'history.comments', `${long}\r\nend`],
        ];
        const fields = Object.fromEntries(cases.map(([, name, value]) => [name, value]));
        assert.ok((await host.load(record(fields))).ok);
        const back = fieldsOf(await host.collect());
        for (const [what, name, value] of cases) {
            assert.ok(back[name] === value, `${what}: ${back[name].length} characters back of ${value.length}`);
        }
        // A value the examiner changes afterwards is what the control then shows.
        const street = document.querySelector('[data-field="driver.street"]');
        street.value = 'Main Street 1';
        street.dispatchEvent(new Event('input', {bubbles: true}));
        assert.equal(fieldsOf(await host.collect())['driver.street'], 'Main Street 1');
    });

    test('a text area too long to draw is folded behind a button until asked for, and saved whole', async () => {
        const long = `${'y'.repeat(150000)}\r\nend`;
        const area = (name) => document.querySelector(`textarea[data-field="${name}"]`);
        const button = (name) => area(name).parentNode.querySelector('button.unfold');
        assert.ok((await host.load(record({'history.comments': long, 'review.comments': 'Short.'}))).ok);
        assert.ok(area('history.comments').hidden && !button('history.comments').hidden);
        assert.ok(button('history.comments').textContent.includes('150,005 characters'),
                  button('history.comments').textContent);
        assert.ok(!area('review.comments').hidden && button('review.comments').hidden);
        assert.equal(fieldsOf(await host.collect())['history.comments'], long);
        button('history.comments').click();
        assert.ok(!area('history.comments').hidden && button('history.comments').hidden);
        assert.equal(document.activeElement, area('history.comments'));
        // Folded again by the next open; shown by going to the field; gone with a new form.
        assert.ok((await host.load(record({'history.comments': long}))).ok);
        assert.ok(area('history.comments').hidden);
        KelvarinForm.focusField('history.comments');
        assert.ok(!area('history.comments').hidden && button('history.comments').hidden);
        assert.ok((await host.load(record({'history.comments': long}))).ok);
        await host.must(SCRIPTS.newRecord);
        assert.ok(!area('history.comments').hidden && button('history.comments').hidden);
    });

    test('unknown members of any name come back, "__proto__" included, and pollute nothing', async () => {
        const text = '{"format":"kelvarin-dot-medical-record","version":1,"fields":{"driver.lastName":"Doe",' +
            '"__proto__":{"polluted":true},"constructor":"c","x.y":{"__proto__":[1]}},' +
            '"__proto__":{"polluted":true},"toString":"t"}';
        assert.ok((await host.load(text)).ok);
        const collected = await host.collect();
        const own = (object, key) => Object.prototype.hasOwnProperty.call(object, key);
        const back = JSON.parse(collected);
        assert.ok(own(back.fields, '__proto__'), 'the unknown field "__proto__" is kept');
        assert.deepEqual(back.fields.__proto__, {polluted: true});
        assert.ok(own(back.fields['x.y'], '__proto__'), 'a nested "__proto__" is kept');
        assert.equal(back.fields.constructor, 'c');
        assert.ok(own(back, '__proto__'), 'the unknown member "__proto__" is kept');
        assert.equal(back.toString, 't');
        assert.equal(({}).polluted, undefined, 'no object gained a property');
        assert.equal(Object.getPrototypeOf(back.fields), Object.prototype);
    });

    test('unknown values come back as written: escapes, letters beyond ASCII, a byte order mark', async () => {
        const kept = [String.raw`"later.escapes": "a\"b\\\"c\\\\"`,
                      '"später.name": "Müller-Østergaard 🚚"',
                      String.raw`"later.nested": {"q": "}\"]", "list": ["[", "\\", {}]}`];
        const text = '\uFEFF{"format":"kelvarin-dot-medical-record","version":1,"fields":{' +
            `"driver.lastName":"Øst \\"Doe\\"",${kept.join(',')}},"später":"ü"}`;
        // As the host opens a file (its bytes), and as a text given to the page.
        for (const [how, load] of [['offered', () => host.load(text)],
                                   ['given', async () => ({ok: (loadRecord(text), true)})]]) {
            assert.ok((await load()).ok, how);
            const collected = await host.collect();
            for (const source of [...kept, '"später": "ü"']) {
                assert.ok(collected.includes(source), `${how}: ${source} in\n${collected}`);
            }
            assert.equal(KelvarinForm.get('driver.lastName'), 'Øst "Doe"', how);
        }
    });

    test('a text the host offers is answered once, and only at its own address', async () => {
        const r = await host.runOnText('{"a": "ü"}', `
            const elsewhere = await fetch(url + '0').then(() => 'answered', () => 'refused');
            const first = await (await fetch(url)).text();
            const again = await fetch(url).then(() => 'answered', () => 'refused');
            if (elsewhere !== 'refused' || first !== '{"a": "ü"}' || again !== 'refused') {
                throw new Error([elsewhere, first, again].join(' '));
            }`);
        assert.ok(r.ok, r.error);
    });

    test('nested data is written one value to a line, and deep nesting round-trips', async () => {
        let deep = '0';
        for (let i = 0; i < 10000; i += 1) {
            deep = `[${deep}]`;
        }
        const text = '{"format":"kelvarin-dot-medical-record","version":1,"fields":{"later.tree":' +
            `${deep},"driver.lastName":"Doe"},"later":{"a":{"b":[1,{"c":2}]}}}`;
        await host.must(SCRIPTS.newRecord);
        const emptyForm = await host.collect();
        assert.ok((await host.load(text)).ok);
        const collected = await host.collect();
        // Indented two levels: the size follows the data, not its depth.
        assert.ok(collected.length < text.length + emptyForm.length,
                  `${collected.length} characters for ${text.length}`);
        assert.ok(collected.includes(`\n    "later.tree": ${deep}\n  },\n`));
        assert.ok(collected.includes('\n  "later": {"a":{"b":[1,{"c":2}]}}\n}'));
        assert.ok((await host.load(collected)).ok);
        assert.equal(await host.collect(), collected);
    });

    test('a record with only some fields empties the others', async () => {
        await host.must(SCRIPTS.fillTestData);
        assert.ok((await host.load(record({'driver.lastName': 'Only'}))).ok);
        const back = fieldsOf(await host.collect());
        for (const field of FIELDS) {
            const expected = field.name === 'driver.lastName' ? 'Only' : field.kind === 'check' ? false : '';
            assert.equal(back[field.name], expected, field.name);
        }
    });

    test('fields and members of a later version survive a load and collect', async () => {
        const future = {nested: {list: [1, 'two', null, true]}, note: 'kept "as is" 😀'};
        const text = record({'driver.lastName': 'Doe', 'future.vitals.spo2': future, 'examiner.npi': '1234567890'},
                            {savedBy: {program: 'Kelvarin 9'}, revision: 7});
        assert.ok((await host.load(text)).ok);
        const back = JSON.parse(await host.collect());
        assert.deepEqual(back.fields['future.vitals.spo2'], future);
        assert.equal(back.fields['examiner.npi'], '1234567890');
        assert.deepEqual(back.savedBy, {program: 'Kelvarin 9'});
        assert.equal(back.revision, 7);
        assert.equal(back.fields['driver.lastName'], 'Doe');
        // A new record forgets them.
        await host.must(SCRIPTS.newRecord);
        const fresh = JSON.parse(await host.collect());
        assert.ok(!('future.vitals.spo2' in fresh.fields) && !('savedBy' in fresh));
    });

    test('values of a later version are written back as their source text, duplicates included', async () => {
        // Numbers JSON.parse would change (beyond 2^64, beyond a double, minus zero) and a name given twice.
        const text = await host.fixture('later-version.kelvarin');
        assert.ok((await host.load(text)).ok);
        KelvarinForm.set('driver.firstName', 'Adaline');
        const collected = await host.collect();
        const kept = ['"later.count": 12345678901234567890', '"later.ratio": 1e400', '"later.offset": -0',
                      '"later.twice": 1.50', '"later.twice": {"unit": "mmHg",   "exact": 120.000}',
                      '"later.receipt": 98765432109876543210', '"later.member": 1E+400', '"later.member": -0.0e-0'];
        for (const source of kept) {
            assert.ok(collected.includes(source), `${source} in\n${collected}`);
        }
        assert.ok(collected.indexOf('1.50') < collected.indexOf('"mmHg"'), 'the duplicates keep their order');
        const back = JSON.parse(collected);
        assert.equal(back.fields['driver.lastName'], 'Laterman');
        assert.equal(back.fields['record.medicalRecordNumber'], '12345678901234567890', 'a number in a text field');
        assert.equal(back.fields['driver.firstName'], 'Adaline');
        assert.equal(back.fields['nationalRegistry.reportedAt'], '2026-12-01T10:00:00-05:00');
        // Once more through a load: nothing moves.
        assert.ok((await host.load(collected)).ok);
        assert.equal(await host.collect(), collected);
        // A report added keeps the earlier one's text.
        KelvarinForm.set('exam.date', '2026-12-15');
        KelvarinForm.set('federal.outcome', 'not-meet');
        await host.must('markReported();');
        const reported = await host.collect();
        assert.ok(reported.includes('"later.receipt": 98765432109876543210'));
        assert.equal(JSON.parse(reported).fields['nationalRegistry.reports'].length, 2);
    });

    test('a record saved before the newer fields opens unchanged, and keeps what it does not know', async () => {
        const later = {'later.vitals.spo2': {value: 97, unit: '%'}};
        const text = JSON.stringify({...SAVED_2026_12, fields: {...SAVED_2026_12.fields, ...later},
                                     savedBy: 'Kelvarin 9'}, null, 2);
        const r = await host.load(text);
        assert.ok(r.ok, r.error);
        const back = JSON.parse(await host.collect());
        assert.equal(back.version, SAVED_2026_12.version, 'the format version is unchanged');
        for (const [name, value] of Object.entries(SAVED_2026_12.fields)) {
            assert.deepEqual(back.fields[name], value, name);
        }
        for (const name of ADDED_SINCE) {
            assert.ok(KelvarinSchema.field(name), `${name} is a field of the form`);
            assert.equal(back.fields[name], '', `${name} is empty in an older record`);
        }
        const kinds = FIELDS.filter((f) => /^(federal|state)\.q\.exemption\./.test(f.name));
        assert.equal(kinds.length, 10, 'the kinds of waiver/exemption, in both sections');
        for (const field of kinds) {
            assert.ok(!(field.name in SAVED_2026_12.fields));
            assert.equal(back.fields[field.name], false, `${field.name} is unchecked in an older record`);
        }
        assert.deepEqual(back.fields['later.vitals.spo2'], later['later.vitals.spo2']);
        assert.equal(back.savedBy, 'Kelvarin 9');
        // And it is complete but for the two body systems the form has added, with the notes it had.
        await host.must(SCRIPTS.validateForm);
        assert.deepEqual([...document.querySelectorAll('#validationBody .problems a')].map((a) => a.dataset.target),
                         ['physical.gait', 'physical.vascular'], 'only the new body systems are asked for');
        assert.deepEqual([...document.querySelectorAll('#validationBody .notes a')].map((a) => a.dataset.check),
                         ['bp.stage1', 'vision.lenses']);
    });

    test('newRecord empties every field, the examiner fields included, and dates the exam today', async () => {
        await host.must(SCRIPTS.fillTestData);
        await host.must(SCRIPTS.newRecord);
        const back = fieldsOf(await host.collect());
        const today = KelvarinStandards.formatIso(KelvarinStandards.today());
        for (const field of FIELDS) {
            const expected = field.name === 'exam.date' ? today : field.kind === 'check' ? false : '';
            assert.equal(back[field.name], expected, field.name);
        }
        assert.equal(document.getElementById('d-age').value, '');
    });

    const valid = (fields) => record(fields);
    const BAD_RECORDS = [
        ['empty text', '', /empty/],
        ['white space only', '  \n\t ', /empty/],
        ['not JSON', 'Doe, John; 1980-01-01', /not valid JSON/],
        ['cut-off JSON', '{"format":"kelvarin-dot-medical-record","version":1,"fields":{"driver.lastName":"D', /not valid JSON/],
        ['a JSON array', '[]', /not a Kelvarin driver record/],
        ['JSON null', 'null', /not a Kelvarin driver record/],
        ['a JSON string', '"record"', /not a Kelvarin driver record/],
        ['another format', '{"format":"other","version":1,"fields":{}}', /not a Kelvarin driver record/],
        ['no format', '{"version":1,"fields":{}}', /not a Kelvarin driver record/],
        ['a newer version', '{"format":"kelvarin-dot-medical-record","version":2,"fields":{}}', /newer version/],
        ['version as text', '{"format":"kelvarin-dot-medical-record","version":"1","fields":{}}', /version/],
        ['no version', '{"format":"kelvarin-dot-medical-record","fields":{}}', /version/],
        ['no fields', '{"format":"kelvarin-dot-medical-record","version":1}', /fields/],
        ['fields as a list', '{"format":"kelvarin-dot-medical-record","version":1,"fields":[]}', /fields/],
        ['a check box holding text', valid({'hearing.aidUsed.neither': 'yes'}), /hearing\.aidUsed\.neither/],
        ['an answer that is no option', valid({'history.q01': 'maybe'}), /history\.q01/],
        ['an impossible date', valid({'driver.dateOfBirth': '1980-02-30'}), /driver\.dateOfBirth/],
        ['text as an object', valid({'driver.lastName': {first: 'x'}}), /driver\.lastName/],
        ['a good field before a bad one', valid({'driver.lastName': 'Changed', 'exam.date': 'today'}), /exam\.date/],
    ];

    test('loadRecord rejects every bad text and leaves the form exactly as it was', async () => {
        assert.ok((await host.load(record({...trickyRecord(), 'later.field': [1, 2]}, {extra: 1}))).ok);
        const before = await host.collect();
        for (const [name, text, message] of BAD_RECORDS) {
            const r = await host.load(text);
            assert.ok(!r.ok, `${name}: loadRecord did not throw`);
            assert.match(r.error, message, name);
            for (const token of ['Doe', 'maybe', '1980-02-30', 'today', '"yes"', 'first']) {
                assert.ok(!r.error.includes(token), `${name}: the message quotes the record: ${r.error}`);
            }
            assert.equal(await host.collect(), before, `${name}: the form changed`);
        }
    });

    test('the derived fields follow an opened record', async () => {
        const r = await host.load(record({'exam.date': '2025-03-14', 'driver.dateOfBirth': '1980-03-15',
                                          'hearing.audio.right500': '20', 'hearing.audio.right1000': '25',
                                          'hearing.audio.right2000': '31', 'bp.systolic': '150',
                                          'bp.diastolic': '95', 'bp.secondSystolic': '162',
                                          'bp.secondDiastolic': '96'}));
        assert.ok(r.ok, r.error);
        assert.equal(document.getElementById('d-age').value, '44', 'one day before the birthday');
        assert.equal(document.getElementById('d-avgRight').value, '25.3');
        assert.equal(document.getElementById('d-avgLeft').value, '');
        assert.equal(document.getElementById('d-bpStage').value, 'Stage 2 (second reading)',
                     'the second reading stages, and says so');
    });
})();
