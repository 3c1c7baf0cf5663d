// What a keystroke redoes: what the examiner sees follows every key, and
// the parts of the page that do not read the edited field are left alone.
'use strict';

(() => {
    const {test, assert, host, SCRIPTS, until, sleep} = KTest;
    const F = KelvarinForm;
    const shown = (id) => document.getElementById(id).value;
    const preview = () => document.getElementById('certificatePreview');

    // Types text into a field one key at a time, as the engine reports keys.
    function type(name, text) {
        const node = document.querySelector(`#form [data-field="${name}"]`);
        node.focus();
        node.value = '';
        for (const key of text) {
            node.value += key;
            node.dispatchEvent(new InputEvent('input', {bubbles: true, inputType: 'insertText', data: key}));
        }
    }

    test('each key shows the derived values, the certificate and the limits that read its field', async () => {
        await host.must(SCRIPTS.fillTestData);
        F.set('exam.date', '2026-12-01');
        F.set('hearing.audio.right500', '20');
        F.set('hearing.audio.right1000', '30');
        F.refreshDerived();
        const cases = [
            ['driver.dateOfBirth', '03/15/1980', () => shown('d-age') === '46', 'the age'],
            ['bp.secondSystolic', '165', () => shown('d-bpStage') === 'Stage 2 (second reading)',
             'the blood-pressure stage'],
            ['hearing.audio.right2000', '40', () => shown('d-avgRight') === '30', 'the hearing average'],
            ['driver.lastName', 'Keyston', () => preview().textContent.includes('Keyston'), 'the certificate'],
        ];
        for (const [name, text, follows, what] of cases) {
            type(name, text);
            assert.ok(follows(), `${what} after typing into ${name}`);
        }
        // The limits wait for a pause in the typing, then follow the Stage 2 reading.
        await until(() => document.getElementById('federal-periodLimits').textContent.includes('3 months'),
                    'the Stage 2 limit');
    });

    test('a key in a field no part reads redraws nothing, and drops a packet laid out for print', async () => {
        await host.must(SCRIPTS.fillTestData);
        const drawn = preview().firstElementChild;
        const limits = document.getElementById('federal-periodLimits').firstElementChild;
        type('record.medicalRecordNumber', 'MR-0000-1111-2222');
        assert.equal(preview().firstElementChild, drawn, 'the certificate preview is the one drawn before');
        await host.must(SCRIPTS.preparePrintPacket);
        assert.ok(document.body.classList.contains('packet-ready'));
        type('record.medicalRecordNumber', 'MR-3');
        assert.ok(!document.body.classList.contains('packet-ready'), 'the packet is dropped');
        assert.equal(document.getElementById('printPacket').childElementCount, 0);
        await sleep(3 * 150);  // past the pause after which typed findings redo the limits
        assert.equal(document.getElementById('federal-periodLimits').firstElementChild, limits,
                     'the limits were not worked out again');
        // A committed change redraws everything.
        document.querySelector('#form [data-field="record.medicalRecordNumber"]')
            .dispatchEvent(new Event('change', {bubbles: true}));
        assert.ok(preview().firstElementChild !== drawn, 'the certificate preview is drawn anew');
    });
})();
