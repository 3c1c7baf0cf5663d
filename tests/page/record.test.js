// The record text through the host's contract: newRecord, loadRecord and
// collectRecord, with the buffer written and read as the host does.
'use strict';

(() => {
    const {test, assert, host, SCRIPTS, record} = KTest;
    const FIELDS = KelvarinSchema.fields;

    const fieldsOf = (text) => JSON.parse(text).fields;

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

    test('values a control cannot hold settle after one load and collect', async () => {
        // A text box holds no line break; a text area stores CR LF as LF.
        const r = await host.load(record({'driver.lastName': 'Doe\nJr', 'review.comments': 'a\r\nb\rc'}));
        assert.ok(r.ok, r.error);
        const once = await host.collect();
        assert.equal(fieldsOf(once)['review.comments'], 'a\nb\nc');
        assert.ok((await host.load(once)).ok);
        assert.equal(await host.collect(), once);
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

    test('newRecord empties every field, the examiner fields included', async () => {
        await host.must(SCRIPTS.fillTestData);
        await host.must(SCRIPTS.newRecord);
        const back = fieldsOf(await host.collect());
        for (const field of FIELDS) {
            assert.equal(back[field.name], field.kind === 'check' ? false : '', field.name);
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
        assert.equal(document.getElementById('d-bpStage').value, 'Stage 2', 'the second reading stages');
    });
})();
