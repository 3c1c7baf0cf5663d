// The certificate only for a driver found qualified, with every line a State
// agency checks; the packet without it for any other determination; and only
// the chosen determination's own entries, on screen and on paper.
'use strict';

(() => {
    const {test, assert, host, SCRIPTS, record} = KTest;
    const St = KelvarinStandards;
    const isCertificate = (text) => text.includes(`Form ${KelvarinRules.forms.certificate}`);
    const flat = (text) => text.replace(/\s+/g, ' ');

    async function refusal() {
        await host.must(SCRIPTS.certificateRefusal);
        const text = await host.getBuffer();
        return text === '' ? [] : text.split('\n');
    }

    // Whether the packet the host prepares for printing holds the certificate.
    async function packetHasCertificate() {
        await host.must(SCRIPTS.preparePrintPacket);
        return document.querySelector('#printPacket .sheet-certificate') !== null;
    }

    async function testData(fields = {}) {
        await host.must(SCRIPTS.fillTestData);
        assert.ok((await host.applyPartial(record(fields))).ok);
    }

    const followUp = () => St.formatIso(St.addDays(St.parseDate(KelvarinForm.get('exam.date')), 10));

    test('Print Certificate refuses every determination that is not "meets standards"', async () => {
        await testData();
        assert.deepEqual(await refusal(), [], 'the test data gets its certificate');
        for (const outcome of ['meet-2yr', 'meet-monitoring']) {
            await testData({'federal.outcome': outcome, 'federal.period': outcome === 'meet-2yr' ? '' : '1-year'});
            assert.deepEqual(await refusal(), [], outcome);
        }
        await testData({'federal.outcome': '', 'state.outcome': 'meet'});
        assert.deepEqual(await refusal(), [], 'meets standards with State variances');

        const cases = [
            ['not-meet', {'federal.notMeetReason': 'Stage 3 hypertension.'}, /"Does not meet standards/],
            ['pending', {'federal.pendingReason': 'Sleep study.'}, /"Determination pending/],
            ['incomplete', {'federal.incompleteReason': 'Left before the urinalysis.'}, /"Incomplete examination/],
            ['', {}, /There is no determination/],
        ];
        for (const [outcome, extra, reason] of cases) {
            await testData({'federal.outcome': outcome, ...extra});
            const found = await refusal();
            assert.equal(found.length, 1, `${outcome}: ${JSON.stringify(found)}`);
            assert.match(found[0], reason);
            assert.match(found[0], /issued only to a driver found to meet the standards/);
            // Nor does the full packet hold a certificate.
            assert.ok(!(await packetHasCertificate()), `${outcome}: no certificate in the packet`);
        }
        await testData({'state.outcome': 'meet'});
        assert.match((await refusal())[0], /Both Medical Examiner Determination \(Federal\) and \(State\)/);
        // The reason leads to the determination.
        await testData({'federal.outcome': 'pending', 'federal.pendingReason': 'Sleep study.'});
        await refusal();
        await host.must(SCRIPTS.showFirstPrintProblem);
        assert.equal(document.activeElement.name, 'federal.outcome');
    });

    test('a qualified certificate missing any required line is refused and left out of the packet', async () => {
        const cases = [
            ['certificate.expirationDate', /no Medical Examiner's Certificate Expiration Date/],
            ['certificate.dateSigned', /no Date Certificate Signed/],
            ['examiner.name', /no Medical Examiner's Name/],
            ['examiner.licenseNumber', /no Medical Examiner's State License/],
            ['examiner.licenseState', /no Issuing State of the examiner's license/],
            ['examiner.registryNumber', /no National Registry Number/],
        ];
        for (const [field, reason] of cases) {
            await testData({[field]: field.startsWith('examiner.') ? '  ' : ''});
            const found = await refusal();
            assert.equal(found.length, 1, `${field}: ${JSON.stringify(found)}`);
            assert.match(found[0], reason);
            await host.must(SCRIPTS.showFirstPrintProblem);
            assert.equal(document.activeElement.name, field);
            await host.must(SCRIPTS.printProblemsOfPacket);
            assert.ok((await host.getBuffer()).includes('The certificate is left out of the packet.'), field);
        }
        assert.ok(!(await packetHasCertificate()));
        await testData();
        assert.ok(await packetHasCertificate(), 'the complete certificate is in the packet');
    });

    test('a blank form still prints the blank packet with its blank certificate', async () => {
        await host.must(SCRIPTS.newRecord);
        const printed = await host.print('packet-blank-certificate');
        assert.ok(isCertificate(printed.texts[printed.pages - 1]));
        assert.ok((await refusal()).length > 0, 'but no certificate alone');
    });

    test('a "does not meet" packet prints no entry of another determination', async () => {
        // Entries left from earlier choices, as a record may still hold them.
        await testData({'federal.outcome': 'not-meet', 'federal.notMeetReason': 'Stage 3 hypertension.',
                        'federal.pendingReason': 'Waiting for the cardiologist.', 'federal.followUpDate': followUp(),
                        'federal.incompleteReason': 'Left early.'});
        const text = flat((await host.print('packet-not-meet-only')).texts.join(' '));
        assert.ok(text.includes('Stage 3 hypertension.'));
        for (const leftover of ['Blood pressure in Stage 1 range', 'Waiting for the cardiologist.', 'Left early.',
                                '\u2612 1 year', '\u2612 Wearing corrective lenses']) {
            assert.ok(!text.includes(leftover), `"${leftover}" is not printed`);
        }
        assert.ok(text.includes('\u2610 1 year'), 'the period boxes print empty');
    });
})();

(() => {
    const {test, assert, host, SCRIPTS} = KTest;
    const F = KelvarinForm;
    const radio = (prefix, value) => document.getElementById(`${F.idOf(`${prefix}.outcome`)}--${value}`);
    const dialog = () => document.getElementById('outcomeDialog');
    const MONITORING = ['federal.monitoringReason', 'federal.period', 'federal.q.lenses'];

    test('another determination empties the entries of the one left, after one question', async () => {
        // [from the test data's "meet-monitoring" to, answer, what stays chosen, entries emptied]
        const cases = [
            ['not-meet', 'outcomeConfirm', 'not-meet', MONITORING],
            ['pending', 'outcomeConfirm', 'pending', MONITORING],
            ['meet-2yr', 'outcomeConfirm', 'meet-2yr', ['federal.monitoringReason', 'federal.period']],
            ['not-meet', 'outcomeKeep', 'meet-monitoring', []],
        ];
        for (const [to, answer, chosen, emptied] of cases) {
            await host.must(SCRIPTS.fillTestData);
            await host.save();
            const before = F.values();
            radio('federal', to).click();
            assert.ok(dialog().open, `${to}: asked`);
            assert.equal(F.get('federal.outcome'), 'meet-monitoring', `${to}: nothing changes before the answer`);
            assert.ok(!KelvarinChanges.isModified());
            assert.equal(document.activeElement.id, 'outcomeKeep', 'keeping them is what Enter does');
            assert.ok(document.getElementById('outcomeDetail').textContent.includes('Reason for periodic monitoring'));
            document.getElementById(answer).click();
            assert.ok(!dialog().open);
            assert.equal(F.get('federal.outcome'), chosen, to);
            const after = F.values();
            for (const name of Object.keys(before).filter((n) => n !== 'federal.outcome')) {
                const expected = emptied.includes(name) ? F.emptyValue(KelvarinSchema.field(name)) : before[name];
                assert.equal(after[name], expected, `${to} (${answer}): ${name}`);
            }
            assert.equal(KelvarinChanges.isModified(), answer === 'outcomeConfirm');
        }
    });

    test('the determination\'s Clear empties its entries too, and asks only when they hold any', async () => {
        await host.must(SCRIPTS.fillTestData);
        const clear = document.querySelector('[data-clear="federal.outcome"]');
        clear.click();
        assert.ok(dialog().open);
        assert.match(document.getElementById('outcomeQuestion').textContent, /^Clear the determination "Meets/);
        document.getElementById('outcomeConfirm').click();
        for (const name of ['federal.outcome', 'federal.monitoringReason', 'federal.period']) {
            assert.equal(F.get(name), '', name);
        }
        assert.equal(F.get('federal.q.lenses'), false);
        // Nothing of its own to lose: no question.
        radio('federal', 'meet-2yr').click();
        assert.ok(!dialog().open);
        assert.equal(F.get('federal.outcome'), 'meet-2yr');
        clear.click();
        assert.ok(!dialog().open);
        assert.equal(F.get('federal.outcome'), '');
    });
})();
