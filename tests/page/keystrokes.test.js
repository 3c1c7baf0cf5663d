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
        const drawnAnew = KelvarinDom.el('div', {}, KelvarinCertificate.render(F.values()));
        assert.equal(preview().innerHTML, drawnAnew.innerHTML, 'the preview as if drawn anew');
        // The limits wait for a pause in the typing, then follow the Stage 2 reading.
        await until(() => document.getElementById('federal-periodLimits').textContent.includes('3 months'),
                    'the Stage 2 limit');
    });

    test('a key changes only what reads its field, and drops a packet laid out for print', async () => {
        await host.must(SCRIPTS.fillTestData);
        const limits = () => document.getElementById('federal-periodLimits').firstElementChild;
        const before = limits();
        const changes = [];
        const observer = new MutationObserver((records) => changes.push(...records));
        observer.observe(preview(), {subtree: true, childList: true, attributes: true, characterData: true});
        type('record.medicalRecordNumber', 'MR-0000-1111-2222');
        assert.deepEqual(observer.takeRecords().concat(changes), [], 'the certificate is left alone');
        // The driver's name changes the name on the certificate, and nothing else of it.
        type('driver.lastName', 'Keyston');
        const touched = new Set(observer.takeRecords().concat(changes).map((r) => r.target.parentElement));
        observer.disconnect();
        assert.deepEqual([...touched].map((node) => node.textContent), ['Keyston']);
        await host.must(SCRIPTS.preparePrintPacket);
        assert.ok(document.body.classList.contains('packet-ready'));
        type('record.medicalRecordNumber', 'MR-3');
        assert.ok(!document.body.classList.contains('packet-ready'), 'the packet is dropped');
        assert.equal(document.getElementById('printPacket').childElementCount, 0);
        await sleep(3 * 150);  // past the pause after which typed findings redo the limits
        assert.equal(limits(), before, 'the limits were not worked out again');
        // A committed change redoes everything.
        document.querySelector('#form [data-field="record.medicalRecordNumber"]')
            .dispatchEvent(new Event('change', {bubbles: true}));
        assert.ok(limits() !== before, 'the limits are worked out again');
    });
})();
