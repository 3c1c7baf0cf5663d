// A record's status on the form (finalized, changed after finalizing,
// pending), its amendments, and both on paper.
'use strict';

(() => {
    const {test, assert, host, SCRIPTS, record} = KTest;
    const flat = (text) => text.replace(/\s+/g, ' ');

    async function status(json) {
        await host.setBuffer(JSON.stringify(json));
        await host.must(SCRIPTS.showRecordStatus);
    }

    const amendment = (at, reason, changes) => ({at, reason, examinerName: 'Dr. Ann Example', changes});
    const controls = () => [...document.querySelectorAll('#form input, #form select, #form textarea')];

    test('a locked record shows why and takes no input; another record takes input again', async () => {
        await host.must(SCRIPTS.fillTestData);
        await status({state: 'finalized', text: 'Finalized 12/17/2026 14:05 by Dr. Ann Example.',
                      reason: 'The report can no longer be changed.', locked: true});
        const box = document.getElementById('finalStatus');
        assert.ok(!box.hidden);
        assert.equal(flat(box.textContent), 'Finalized 12/17/2026 14:05 by Dr. Ann Example. The report can no ' +
                     'longer be changed.');
        assert.ok(controls().length > 100 && controls().every((c) => c.disabled), 'every control is disabled');
        // The stamp is kept as it came, and the record's values with it.
        const before = await host.collect();
        assert.ok((await host.load(before)).ok);
        assert.ok(box.hidden && controls().every((c) => !c.disabled || c.dataset.lockedBy === undefined));
        assert.equal(await host.collect(), before);
    });

    test('amendments are kept in the record, listed, and taken back when their save fails', async () => {
        await host.must(SCRIPTS.fillTestData);
        assert.ok((await host.applyPartial(record({'federal.outcome': 'pending',
                                                   'federal.pendingReason': 'Awaiting labs.',
                                                   'federal.amendReason': 'Lab results.'}))).ok);
        await host.setBuffer(JSON.stringify(amendment('2026-12-10T09:00:00-05:00', 'Lab results.',
                                                      [{field: 'bp.systolic', from: '148', to: '132'}])));
        await host.must(SCRIPTS.addAmendment);
        assert.equal(KelvarinForm.get('federal.amendReason'), '', 'the reason went into the amendment');
        await host.setBuffer(JSON.stringify(amendment('2026-12-12T16:30:00-05:00', 'Glucose retest.',
                                                      [{field: 'vision.q.lenses', from: false, to: true}])));
        await host.must(SCRIPTS.addAmendment);
        const saved = JSON.parse(await host.collect());
        assert.deepEqual(saved.amendments.map((a) => a.reason), ['Lab results.', 'Glucose retest.']);
        const items = [...document.querySelectorAll('#amendmentList > ol > li')].map((li) => flat(li.textContent));
        assert.equal(items.length, 2);
        assert.ok(items[0].startsWith('12/10/2026 09:00, Dr. Ann Example: Lab results.'), items[0]);
        assert.ok(items[0].includes('\u2192 132'), items[0]);

        // The second save failed: its amendment goes, and its reason comes back.
        KelvarinForm.set('federal.amendReason', 'Typed again.');
        await host.setBuffer(JSON.stringify(amendment('2026-12-13T08:00:00-05:00', 'Typed again.', [])));
        await host.must(SCRIPTS.addAmendment);
        await host.must(SCRIPTS.takeBackAmendment);
        assert.equal(KelvarinForm.get('federal.amendReason'), 'Typed again.');
        assert.equal(JSON.parse(await host.collect()).amendments.length, 2);
    });

    test('amendments print on the amendment lines and go on over continuation sheets', async () => {
        await host.must(SCRIPTS.fillTestData);
        assert.ok((await host.applyPartial(record({'federal.outcome': 'pending',
                                                   'federal.pendingReason': 'Awaiting labs.'}))).ok);
        const many = Array.from({length: 12}, (_, i) => amendment(
            `2026-12-${String(i + 10).padStart(2, '0')}T09:00:00-05:00`, `Reason number ${i + 1}.`,
            [{field: 'bp.systolic', from: String(140 - i), to: String(139 - i)}]));
        for (const one of many) {
            await host.setBuffer(JSON.stringify(one));
            await host.must(SCRIPTS.addAmendment);
        }
        const printed = await host.print('packet-amendments');
        const all = flat(printed.texts.join(' '));
        assert.ok(flat(printed.texts[3]).includes('\u2612 Medical Examination Report amended'), 'ticked on page 4');
        assert.ok(flat(printed.texts[3]).includes('12/10/2026 09:00: Reason number 1.'), flat(printed.texts[3]));
        for (let i = 1; i <= 12; i++) {
            assert.ok(all.includes(`Reason number ${i}.`), `amendment ${i} is printed`);
        }
        assert.ok(all.includes('Medical Examination Report amended (specify reason): (continued)'),
                  'the rest is on a continuation sheet');
    });

    test('a record changed after finalizing prints the warning on every sheet', async () => {
        await host.must(SCRIPTS.fillTestData);
        await status({state: 'changed', text: 'Changed after finalizing.', reason: '', locked: true});
        const printed = await host.print('packet-changed');
        assert.ok(printed.pages >= 6);
        printed.texts.forEach((text, i) => assert.ok(flat(text).includes('CHANGED AFTER FINALIZING'),
                                                     `sheet ${i + 1} carries the warning`));
        await status({state: 'draft', text: '', reason: '', locked: false});
        await host.must(SCRIPTS.preparePrintPacket);
        assert.equal(document.querySelectorAll('.sheet-changed').length, 0);
    });
})();
