// The examiner defaults through the host's contract: collectPrefix('examiner.')
// and applyPartial().
'use strict';

(() => {
    const {test, assert, host, SCRIPTS, record} = KTest;
    const FIELDS = KelvarinSchema.fields;
    const EXAMINER = FIELDS.filter((f) => f.name.startsWith('examiner.')).map((f) => f.name);

    const fieldsOf = (text) => JSON.parse(text).fields;

    test('the examiner fields are the examiner details of the forms', async () => {
        for (const name of ['examiner.name', 'examiner.street', 'examiner.city', 'examiner.state', 'examiner.zip',
                            'examiner.phone', 'examiner.licenseNumber', 'examiner.licenseState',
                            'examiner.registryNumber', 'examiner.credential']) {
            assert.ok(EXAMINER.includes(name), name);
        }
        // What belongs to one examination stays in the driver's record.
        for (const name of ['certificate.examinerSignature', 'certificate.dateSigned', 'certificate.expirationDate']) {
            assert.ok(!EXAMINER.includes(name), name);
        }
    });

    test('collectPrefix gives the examiner fields only, in the record shape', async () => {
        await host.must(SCRIPTS.fillTestData);
        const data = JSON.parse(await host.collectExaminer());
        assert.equal(data.format, 'kelvarin-dot-medical-record');
        assert.equal(data.version, 1);
        assert.deepEqual(Object.keys(data.fields), EXAMINER);
        assert.equal(data.fields['examiner.name'], 'Morgan E. Exampleton');
        assert.equal(data.fields['examiner.credential'], 'do');
    });

    test('applying the defaults sets the examiner fields and touches nothing else', async () => {
        await host.must(SCRIPTS.fillTestData);
        const defaults = await host.collectExaminer();
        // Another driver, examined by someone else.
        const other = {'driver.lastName': 'Otherby', 'history.q05': 'yes', 'hearing.aidUsed.left': true,
                       'examiner.name': 'Someone Else', 'examiner.credential': 'md', 'examiner.zip': ''};
        assert.ok((await host.load(record(other))).ok);
        const before = fieldsOf(await host.collect());
        const r = await host.applyPartial(defaults);
        assert.ok(r.ok, r.error);
        const after = fieldsOf(await host.collect());
        const wanted = fieldsOf(defaults);
        for (const field of FIELDS) {
            const expected = field.name.startsWith('examiner.') ? wanted[field.name] : before[field.name];
            assert.equal(after[field.name], expected, field.name);
        }
    });

    test('a partial text sets only the fields it names', async () => {
        await host.must(SCRIPTS.fillTestData);
        const before = fieldsOf(await host.collect());
        assert.ok((await host.applyPartial(record({'examiner.phone': '(555) 555-0100'}))).ok);
        const after = fieldsOf(await host.collect());
        assert.deepEqual(after, {...before, 'examiner.phone': '(555) 555-0100'});
    });

    test('an empty defaults text changes nothing and does not throw', async () => {
        await host.must(SCRIPTS.fillTestData);
        const before = await host.collect();
        for (const text of ['', '   \n', '\uFEFF']) {
            const r = await host.applyPartial(text);
            assert.ok(r.ok, `${JSON.stringify(text)}: ${r.error}`);
            assert.equal(await host.collect(), before);
        }
    });

    test('a bad defaults text throws and changes nothing', async () => {
        await host.must(SCRIPTS.fillTestData);
        const before = await host.collect();
        const cases = [
            ['not JSON', 'examiner.name=Dr. X', /not valid JSON/],
            ['not a record', '{"examiner.name":"Dr. X"}', /not a Kelvarin driver record/],
            ['a newer version', '{"format":"kelvarin-dot-medical-record","version":3,"fields":{}}', /newer version/],
            ['a bad value after a good one', record({'examiner.name': 'Dr. X', 'examiner.credential': 'surgeon'}),
             /examiner\.credential/],
        ];
        for (const [name, text, message] of cases) {
            const r = await host.applyPartial(text);
            assert.ok(!r.ok, `${name}: applyPartial did not throw`);
            assert.match(r.error, message, name);
            assert.equal(await host.collect(), before, `${name}: the form changed`);
        }
    });

    test('an examiner field of a later version is kept with the defaults', async () => {
        await host.must(SCRIPTS.newRecord);
        assert.ok((await host.applyPartial(record({'examiner.name': 'Dr. Y', 'examiner.fax': '(555) 555-0199'}))).ok);
        const defaults = fieldsOf(await host.collectExaminer());
        assert.equal(defaults['examiner.fax'], '(555) 555-0199');
        assert.equal(fieldsOf(await host.collect())['examiner.fax'], '(555) 555-0199');
    });
})();
