// Whether the form holds unsaved changes, what the host is told about them,
// and the page's answers the host asks for before it discards or names a record.
'use strict';

(() => {
    const {test, assert, host, SCRIPTS, record, sleep} = KTest;

    const type = (name, value) => {
        const node = document.querySelector(`#form [data-field="${name}"]`);
        node.value = value;
        node.dispatchEvent(new Event('input', {bubbles: true}));
    };
    const ask = async (script) => {
        await host.must(script);
        return host.getBuffer();
    };
    const modified = async () => (await ask(SCRIPTS.askModified)) === '1';
    // A fresh form, with any messages it caused taken.
    const fresh = async () => {
        await host.must(SCRIPTS.newRecord);
        await host.formMessages();
    };
    // Waits, bounded, until the page has posted message.
    async function waitForMessage(message, seconds) {
        const seen = [];
        for (const end = Date.now() + seconds * 1000; Date.now() < end;) {
            seen.push(...await host.formMessages());
            if (seen.includes(message)) {
                return seen;
            }
            await sleep(50);
        }
        throw new KTest.AssertionError(`no "${message}" within ${seconds} s; got ${JSON.stringify(seen)}`);
    }

    test('an edit marks the form once, and new, load and save each clear the mark', async () => {
        await fresh();
        assert.equal(await modified(), false, 'a new form');
        type('driver.lastName', 'Doe');
        type('driver.firstName', 'Jane');
        assert.equal(await modified(), true, 'after typing');
        assert.deepEqual(await host.formMessages(), ['modified'], 'the host hears of the first edit only');

        const cases = [
            ['new', () => host.must(SCRIPTS.newRecord)],
            ['load', async () => assert.ok((await host.load(record({'driver.lastName': 'Roe'}))).ok)],
            ['save', () => host.save()],
        ];
        for (const [name, clear] of cases) {
            type('driver.city', `After ${name}`);
            await host.formMessages();
            await clear();
            assert.equal(await modified(), false, name);
            assert.deepEqual(await host.formMessages(), ['unmodified'], name);
        }
        // A failed load changes nothing, the mark included.
        type('driver.city', 'Kept');
        assert.ok(!(await host.load('not a record')).ok);
        assert.equal(await modified(), true, 'after a failed load');
    });

    test('while changes are held the host is told when they have settled, also during a run of edits', async () => {
        await fresh();
        const start = Date.now();
        type('driver.lastName', 'D');
        await sleep(KelvarinChanges.SETTLE_MS / 2);
        type('driver.lastName', 'Do');  // a later edit does not hold the report back
        const seen = await waitForMessage('settled', 10);
        assert.deepEqual(seen, ['modified', 'settled']);
        assert.ok(Date.now() - start < KelvarinChanges.SETTLE_MS * 2, 'settled came late');
        // Cleared before the time is up: no report of changes that are gone.
        type('driver.lastName', 'Doe');
        await host.save();
        await sleep(KelvarinChanges.SETTLE_MS + 300);
        assert.deepEqual(await host.formMessages(), ['unmodified']);
    });

    test('what counts as a change: test data, applied defaults that differ, clear buttons, the expiration button',
         async () => {
             const defaults = record({'examiner.name': 'Dr. Ann Example', 'examiner.registryNumber': '1234567890'});
             const cases = [
                 ['Fill Test Data', () => host.must(SCRIPTS.fillTestData), true],
                 ['Apply Defaults', async () => {
                     assert.ok((await host.runOnText(defaults, SCRIPTS.applyDefaults)).ok);
                 }, true],
                 ['Apply Defaults already in the form', async () => {
                     assert.ok((await host.applyPartial(defaults)).ok);
                     await host.save();
                     assert.ok((await host.runOnText(defaults, SCRIPTS.applyDefaults)).ok);
                 }, false],
                 // What the host does for a new form: not a change.
                 ['defaults filled into a new form', () => host.applyPartial(defaults), false],
                 ['a clear button', async () => {
                     await host.load(record({'previous.determination': 'meet-2yr'}));
                     document.querySelector('[data-clear="previous.determination"]').click();
                 }, true],
                 ['a clear button with nothing to clear', () => {
                     document.querySelector('[data-clear="previous.determination"]').click();
                 }, false],
                 ['the expiration button', async () => {
                     await host.load(record({'exam.date': '2026-12-01', 'federal.outcome': 'meet-2yr'}));
                     document.querySelector('[data-action="setExpiration"]').click();
                 }, true],
             ];
             for (const [name, act, counts] of cases) {
                 await fresh();
                 await act();
                 assert.equal(await modified(), counts, name);
             }
         });

    test('the form holds entries once anything is filled in, the examiner details included', async () => {
        await fresh();
        assert.equal(await ask(SCRIPTS.askHoldsEntries), '0', 'a new form');
        await host.applyPartial(record({'examiner.name': 'Dr. Ann Example'}));
        assert.equal(await ask(SCRIPTS.askHoldsEntries), '1', 'the examiner details only');
        await fresh();
        type('driver.lastName', 'Doe');
        assert.equal(await ask(SCRIPTS.askHoldsEntries), '1', 'a driver name');
        await host.load(record({'history.q05': 'yes'}));
        assert.equal(await ask(SCRIPTS.askHoldsEntries), '1', 'a loaded answer');
    });

    test('the name parts of a record come one a line', async () => {
        await host.load(record({'driver.lastName': 'Doe Smith', 'driver.firstName': 'Jane', 'exam.date': '2026-12-01'}));
        assert.equal(await ask(SCRIPTS.askNameParts), 'Doe Smith\nJane\n2026-12-01');
        await host.load(record({}));
        assert.equal(await ask(SCRIPTS.askNameParts), '\n\n');
    });

    test('the examiner fields are compared with saved defaults and described', async () => {
        await fresh();
        await host.applyPartial(record({'examiner.name': 'Dr. Ann Example', 'examiner.licenseNumber': 'MD-1',
                                        'examiner.licenseState': 'OH', 'examiner.registryNumber': '1234567890'}));
        const wanted = 'Name: Dr. Ann Example\nLicense, certificate or registration number: MD-1 (OH)\n' +
            'National Registry number: 1234567890';
        await host.setBuffer('');
        assert.equal(await ask(SCRIPTS.compareDefaults), `new\n${wanted}`);
        const same = await host.collectExaminer();
        await host.setBuffer(same);
        assert.equal((await ask(SCRIPTS.compareDefaults)).split('\n')[0], 'same');
        await host.setBuffer(record({'examiner.name': 'Dr. Other', 'examiner.licenseNumber': 'MD-1',
                                     'examiner.licenseState': 'OH', 'examiner.registryNumber': '1234567890'}));
        assert.equal(await ask(SCRIPTS.compareDefaults),
                     `differs\n${wanted}\n\n${wanted.replace('Dr. Ann Example', 'Dr. Other')}`);
        // Only the telephone differs: still a difference.
        const phone = JSON.parse(same);
        phone.fields['examiner.phone'] = '(555) 555-0100';
        await host.setBuffer(JSON.stringify(phone));
        assert.equal((await ask(SCRIPTS.compareDefaults)).split('\n')[0], 'differs');
        await host.setBuffer('{"broken');
        assert.equal((await ask(SCRIPTS.compareDefaults)).split('\n')[0], 'differs');
    });
})();
