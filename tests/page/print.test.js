// preparePrintPacket(), prepareCertificatePacket() and the checks before
// printing: the packet printed to PDF on US Letter by the engine's print
// operation, read back with poppler (pages rendered to PNG in test-output).
'use strict';

(() => {
    const {test, assert, host, SCRIPTS, record} = KTest;
    const LETTER = [612, 792];  // points
    const O = KelvarinOfficial;

    const dob = () => KelvarinStandards.formatUs(KelvarinForm.get('driver.dateOfBirth'));
    // A page's text with its line breaks and runs of spaces as single spaces.
    const flat = (text) => text.replace(/\s+/g, ' ');
    const isCertificate = (text) => text.includes(`Form ${KelvarinRules.forms.certificate}`);

    // The report's pages: the first opens with the form's heading, every later
    // one names the driver; each is numbered among the report's pages. A
    // certificate page follows them, without header, footer or page count.
    function assertReportPages(printed, name, birth) {
        const report = printed.texts.filter((t) => !isCertificate(t));
        assert.ok(flat(report[0]).includes(`${O.report.title} ${O.subtitle}`), 'page 1 opens with the title');
        report.forEach((text, i) => {
            if (i > 0) {
                assert.ok(flat(text).includes(`Driver's Name (Last, First): ${name}`), `page ${i + 1} names the driver`);
                assert.ok(flat(text).includes(`Date of Birth: ${birth}`), `page ${i + 1} gives the date of birth`);
            }
            assert.ok(text.includes(`Page ${i + 1} of ${report.length}`), `page ${i + 1} is numbered`);
            assert.ok(text.includes(`Form ${KelvarinRules.forms.report}`), `page ${i + 1} names its form`);
        });
        for (const text of printed.texts.filter(isCertificate)) {
            assert.ok(!/Page \d+ of/.test(text) && !text.includes('Driver\'s Name (Last, First)'),
                      'the certificate page carries nothing of the report\'s sheets');
        }
        return report.length;
    }

    test('the test data prints as the report, then the certificate on a page of its own', async () => {
        await host.must(SCRIPTS.fillTestData);
        const printed = await host.print('packet-test-data');
        const sheets = document.querySelectorAll('#printPacket .sheet').length;
        console.log(`packet: ${printed.pages} pages in ${printed.pdf}`);
        assert.equal(printed.pages, sheets, 'one printed page per sheet');
        assert.ok(printed.pages >= 3, `${printed.pages} pages`);
        for (let i = 0; i < printed.pages; ++i) {
            assert.deepEqual([Math.round(printed.widths[i]), Math.round(printed.heights[i])], LETTER, `page ${i + 1}`);
        }
        assert.equal(assertReportPages(printed, 'Testwood, Marcus', dob()), printed.pages - 1);
        const last = printed.texts[printed.pages - 1];
        assert.ok(isCertificate(last), 'the last page is the certificate');
        assert.ok(!printed.texts.slice(0, -1).some(isCertificate), 'the pages before it are the report');
        assert.ok(!last.includes('SECTION 1.') && !last.includes('SECTION 3.'), 'the certificate page holds nothing of the report');
        assert.ok(last.includes('ZZ123456') && last.includes('9990001234'), 'the certificate carries its details');
        const report = printed.texts.slice(0, -1).join('\n');
        for (const text of ['Medical Examination Report Form', 'SECTION 1. Driver Information', 'Appendectomy 2009',
                            'SECTION 3. Medical Examiner Determination (Federal)', 'Morgan E. Exampleton',
                            'seborrheic keratoses']) {
            assert.ok(report.includes(text), `the report holds "${text}"`);
        }
    });

    test('printing twice gives the same packet', async () => {
        await host.must(SCRIPTS.fillTestData);
        const first = await host.print('packet-first');
        const second = await host.print('packet-second');
        assert.equal(second.pages, first.pages);
        assert.deepEqual(second.texts, first.texts);
    });

    test('on screen nothing changes', async () => {
        await host.must(SCRIPTS.fillTestData);
        const before = await host.collect();
        const scroll = window.scrollY;
        const formBox = document.getElementById('form').getBoundingClientRect().height;
        await host.must(SCRIPTS.preparePrintPacket);
        assert.equal(getComputedStyle(document.getElementById('printPacket')).display, 'none');
        assert.ok(getComputedStyle(document.querySelector('.toolbar')).display !== 'none');
        assert.equal(document.getElementById('form').getBoundingClientRect().height, formBox);
        assert.equal(window.scrollY, scroll);
        assert.equal(await host.collect(), before);
        // An edit after preparing drops the packet, which is out of date.
        const lastName = document.getElementById('f-driver-lastName');
        lastName.value = 'Testwood-Edited';
        lastName.dispatchEvent(new Event('input', {bubbles: true}));
        assert.equal(document.querySelectorAll('#printPacket .sheet').length, 0);
        assert.ok(!document.body.classList.contains('packet-ready'));
    });

    test('a driver found not qualified gets no certificate page', async () => {
        await host.must(SCRIPTS.fillTestData);
        const full = await host.print('packet-qualified');
        assert.ok((await host.applyPartial(record({'federal.outcome': 'not-meet',
                                                   'federal.notMeetReason': 'Stage 3 hypertension.',
                                                   'bp.secondSystolic': '184', 'bp.secondDiastolic': '112',
                                                   'certificate.expirationDate': ''}))).ok);
        const printed = await host.print('packet-not-qualified');
        assert.equal(printed.pages, full.pages - 1);
        assert.ok(!printed.texts.some(isCertificate));
        assert.ok(printed.texts.join('\n').includes('Stage 3 hypertension.'));
        // The qualifier still ticked in the form does not print.
        const text = flat(printed.texts.join(' '));
        assert.ok(text.includes('\u2610 Wearing corrective lenses') && !text.includes('\u2612 Wearing corrective lenses'));
    });

    test('a long comment flows onto further pages and nothing is lost', async () => {
        await host.must(SCRIPTS.fillTestData);
        const normal = await host.print('packet-normal');
        const words = Array.from({length: 1800}, (_, i) => `w${i}`);
        const comments = `START ${words.join(' ')}\nEND-OF-REVIEW`;
        assert.ok((await host.applyPartial(record({'review.comments': comments}))).ok);
        const printed = await host.print('packet-long');
        assert.ok(printed.pages > normal.pages, `${printed.pages} pages`);
        assert.equal(printed.pages, document.querySelectorAll('#printPacket .sheet').length);
        assertReportPages(printed, 'Testwood, Marcus', dob());
        const all = printed.texts.join(' ');
        assert.ok(all.includes('(continued)'), 'the continuation is marked');
        // Every word once, in order.
        const found = all.match(/\bw\d+\b/g);
        assert.deepEqual(found, words);
        assert.ok(all.includes('START') && all.includes('END-OF-REVIEW'));
        const headed = printed.texts.findIndex((t) => t.includes('SECTION 2. Examination Report'));
        assert.ok(printed.texts[headed].includes('START'), 'the text begins under its heading');
        assert.ok(printed.pages <= normal.pages + 2, 'no sheet is left nearly empty');
    });

    test('a comment over many sheets goes on whole and in order, each further part labelled once as continued', async () => {
        await host.must(SCRIPTS.fillTestData);
        const field = KelvarinSchema.field('review.comments');
        const label = field.caption || field.label;
        const words = Array.from({length: 12000}, (_, i) => `w${i}${i % 9 ? ' ' : '\n'}`);
        assert.ok((await host.applyPartial(record({'review.comments': words.join('')}))).ok);
        await host.must(SCRIPTS.preparePrintPacket);
        const parts = [...document.querySelectorAll('#printPacket .p-long')]
            .filter((piece) => piece.firstChild.textContent.startsWith(label));
        assert.ok(parts.length >= 4, `${parts.length} parts`);
        parts.forEach((piece, i) => {
            assert.equal(piece.firstChild.textContent, i ? `${label} (continued)` : label);
            if (i) {
                assert.equal(piece.parentNode.firstChild, piece, `part ${i + 1} opens its sheet`);
            }
        });
        assert.equal(parts.map((piece) => piece.lastChild.textContent).join(''), words.join(''));
    });

    test('a run of text without spaces longer than a sheet goes on over the sheets it needs', async () => {
        await host.must(SCRIPTS.fillTestData);
        const field = KelvarinSchema.field('review.comments');
        const label = field.caption || field.label;
        const run = Array.from({length: 9000}, (_, i) => `${i}\u{1F600}`).join('');
        const comments = `Pasted: ${run} end of the review.`;
        assert.ok((await host.applyPartial(record({'review.comments': comments}))).ok);
        await host.must(SCRIPTS.preparePrintPacket);
        const parts = [...document.querySelectorAll('#printPacket .p-long')]
            .filter((piece) => piece.firstChild.textContent.startsWith(label));
        assert.ok(parts.length >= 3, `${parts.length} parts`);
        assert.equal(parts.map((piece) => piece.lastChild.textContent).join(''), comments);
        for (const piece of parts) {
            const body = piece.closest('.sheet-body');
            assert.ok(body.scrollHeight <= body.clientHeight + 1, 'no part runs off its sheet');
        }
    });

    test('an empty form prints its blank report and a blank certificate', async () => {
        await host.must(SCRIPTS.newRecord);
        const printed = await host.print('packet-empty');
        assert.equal(printed.pages, document.querySelectorAll('#printPacket .sheet').length);
        assert.equal(assertReportPages(printed, '', ''), printed.pages - 1);
        assert.ok(isCertificate(printed.texts[printed.pages - 1]));
        assert.ok(!printed.texts.join('').includes('\u2612'), 'nothing is ticked');
    });

})();
