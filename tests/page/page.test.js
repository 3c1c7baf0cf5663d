// The page itself: its security policy, the command links, the exchange
// buffer, the notice, labels and keyboard access, high zoom; and screenshots
// for a person to look at (build/<dir>/test-output/).
'use strict';

(() => {
    const {test, assert, host, SCRIPTS, nextFrame, until} = KTest;
    // Loopback on a port the engine does not refuse by itself, so the policy is
    // what stops each load.
    const REMOTE = 'http://127.0.0.1:65000';

    // Waits for the securitypolicyviolation event that act() should cause.
    function violation(act, directive) {
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => {
                document.removeEventListener('securitypolicyviolation', listener);
                reject(new KTest.AssertionError(`no ${directive} violation`));
            }, 3000);
            const listener = (event) => {
                if (event.effectiveDirective === directive || event.violatedDirective.startsWith(directive)) {
                    clearTimeout(timer);
                    document.removeEventListener('securitypolicyviolation', listener);
                    resolve(event);
                }
            };
            document.addEventListener('securitypolicyviolation', listener);
            act();
        });
    }

    test('the security policy blocks every remote load and inline code', async () => {
        const policy = document.querySelector('meta[http-equiv="Content-Security-Policy"]').content;
        for (const part of ["default-src 'none'", "script-src 'self'", "style-src 'self'", "form-action 'none'",
                            "frame-src 'none'", 'connect-src kelvarin-exchange:', "object-src 'none'", "base-uri 'none'"]) {
            assert.ok(policy.includes(part), part);
        }
        const scratch = document.createElement('div');
        document.body.append(scratch);
        try {
            const img = await violation(() => {
                const image = new Image();
                image.src = `${REMOTE}/logo.png`;
                scratch.append(image);
            }, 'img-src');
            assert.ok(img.blockedURI.startsWith(REMOTE), img.blockedURI);
            await violation(() => {
                const script = document.createElement('script');
                script.src = `${REMOTE}/x.js`;
                scratch.append(script);
            }, 'script-src');
            let fetched = null;
            await violation(() => {
                fetch(`${REMOTE}/data`).then(() => { fetched = 'loaded'; }, () => { fetched = 'blocked'; });
            }, 'connect-src');
            await until(() => fetched !== null, 'the refused fetch to settle');
            assert.equal(fetched, 'blocked');
            await violation(() => {
                const frame = document.createElement('iframe');
                frame.src = `${REMOTE}/`;
                scratch.append(frame);
            }, 'frame-src');
            await violation(() => {
                const style = document.createElement('link');
                style.rel = 'stylesheet';
                style.href = `${REMOTE}/x.css`;
                scratch.append(style);
            }, 'style-src');
            window.inlineRan = false;
            await violation(() => {
                const script = document.createElement('script');
                script.textContent = 'window.inlineRan = true;';
                scratch.append(script);
            }, 'script-src');
            assert.equal(window.inlineRan, false, 'an inline script does not run');
        } finally {
            scratch.remove();
        }
    });

    test('the page uses no inline script, handler or style, and loads nothing from elsewhere', async () => {
        for (const script of document.querySelectorAll('script')) {
            assert.ok(script.src.startsWith('file:') && script.textContent.trim() === '', 'script from a file');
        }
        for (const node of document.querySelectorAll('*')) {
            for (const attribute of node.attributes) {
                assert.ok(!/^on/i.test(attribute.name), `${node.tagName} has ${attribute.name}`);
                assert.ok(attribute.name !== 'style', `${node.tagName} has an inline style`);
            }
        }
        assert.equal(document.querySelectorAll('style').length, 0);
        for (const link of document.querySelectorAll('link[href]')) {
            assert.ok(link.href.startsWith('file:'), link.href);
        }
        // 'self' admits the page's own files when it is opened from a file: URL.
        assert.equal(location.protocol, 'file:');
        assert.equal(typeof KelvarinRecord, 'object', 'the scripts beside the page ran');
        assert.equal(getComputedStyle(document.getElementById('nativeBuffer')).display, 'none',
                     'the style sheet beside the page applies');
    });

    test('the header has the commands used on every driver, and none that replaces the form\'s entries', async () => {
        const links = [...document.querySelectorAll('.app-header a')].map((a) => a.getAttribute('href'));
        assert.deepEqual(links, ['kelvarin:new', 'kelvarin:open', 'kelvarin:save', 'kelvarin:finalize', 'kelvarin:print',
                                 'kelvarin:drivers', 'kelvarin:validate']);
        assert.equal(document.querySelector('nav.commands').getAttribute('aria-label'), 'Commands');
    });

    test('the exchange buffer is one hidden textarea', async () => {
        const buffers = document.querySelectorAll('#nativeBuffer');
        assert.equal(buffers.length, 1);
        assert.equal(buffers[0].tagName, 'TEXTAREA');
        assert.equal(getComputedStyle(buffers[0]).display, 'none');
        // A large record goes through it whole.
        const big = 'x\u00e9\u{1F600}'.repeat(400000);
        await host.setBuffer(big);
        assert.equal(await host.getBuffer(), big);
    });

    test("the host's notices are announced and go away by themselves", async () => {
        const toast = document.getElementById('toast');
        assert.equal(toast.getAttribute('role'), 'status');
        assert.equal(toast.getAttribute('aria-live'), 'polite');
        for (const [script, message] of [[SCRIPTS.toastRecordSaved, 'Driver record saved.'],
                                         [SCRIPTS.toastDefaultsSaved, 'Medical examiner defaults saved.'],
                                         [SCRIPTS.toastDefaultsApplied, 'Medical examiner defaults applied.']]) {
            await host.must(script);
            assert.equal(toast.textContent, message);
            assert.ok(toast.classList.contains('visible'));
        }
        await host.snapshot('page-toast', true);
        await until(() => !toast.classList.contains('visible'), 'the notice to go', 10000);
        assert.equal(toast.textContent, '');
    });

    test('every control has a visible label and the keyboard reaches it', async () => {
        // Every entry applies: each answer that brings in others given.
        assert.ok((await host.load(KTest.record({
            'history.surgery': 'yes', 'history.medications': 'yes', 'history.anyYes': 'yes', 'history.q07': 'yes',
            'history.q13insulin': 'yes', 'history.otherConditions': 'yes', 'bp.systolic': '150', 'urine.protein': 'Trace', 'vision.monocular': 'yes', 'hearing.aidUsed.right': true,
            'examiner.credential': 'other', 'federal.outcome': 'meet-2yr', 'federal.q.waiver': true,
            'state.outcome': 'meet', 'state.q.waiver': true, 'previous.examDate': '2024-01-02'}))).ok);
        const controls = document.querySelectorAll('#form input, #form textarea, #form select, #form button');
        const ids = new Set();
        for (const control of controls) {
            const what = control.id || control.outerHTML.slice(0, 80);
            if (control.id) {
                assert.ok(!ids.has(control.id), `duplicate id ${control.id}`);
                ids.add(control.id);
            }
            if (control.tagName === 'BUTTON') {
                assert.ok(control.textContent.trim(), `${what}: button without text`);
            } else {
                assert.ok(control.labels.length === 1 && control.labels[0].textContent.trim(), `${what}: no label`);
                // The fields of an outcome not chosen are hidden with it, and
                // so is a retired choice that a record does not hold.
                const retired = control.closest('.choice.retired');
                if (!control.closest('[hidden]') && !(retired && getComputedStyle(retired).display === 'none')) {
                    assert.ok(control.labels[0].getBoundingClientRect().width > 0, `${what}: label not visible`);
                }
            }
            // A Clear button is in the keyboard order once there is something to clear.
            if (!(control.dataset.clear && KelvarinForm.get(control.dataset.clear) === '')) {
                assert.ok(control.tabIndex >= 0, `${what}: out of the keyboard order`);
            }
        }
        // Radio groups are named by a legend or by their question.
        for (const group of document.querySelectorAll('#form [data-group]')) {
            const named = group.tagName === 'FIELDSET' ? group.querySelector('legend') :
                document.getElementById(group.getAttribute('aria-labelledby'));
            assert.ok(named && named.textContent.trim(), `${group.dataset.group}: group without a name`);
        }
        assert.equal(document.querySelectorAll('[tabindex]:not([tabindex="-1"]):not([tabindex="0"])').length, 0,
                     'no tab order of its own');
        const sections = document.querySelectorAll('#form > fieldset.section');
        assert.equal(sections.length, KelvarinSchema.sections.length);
        for (const section of sections) {
            assert.ok(section.querySelector(':scope > legend').textContent.trim());
        }
    });

    test('an outcome shows its own fields when chosen, and any that hold a value', async () => {
        const extras = (option) => document.querySelector(`[data-extras-of="federal.outcome"][data-option="${option}"]`);
        await host.must(SCRIPTS.newRecord);
        assert.ok(extras('not-meet').hidden && extras('meet-monitoring').hidden);
        document.getElementById('f-federal-outcome--not-meet').click();
        assert.ok(!extras('not-meet').hidden, 'shown once chosen');
        assert.ok((await host.load(KTest.record({'federal.outcome': 'meet-2yr',
                                                 'federal.pendingReason': 'Left from an earlier choice'}))).ok);
        assert.ok(!extras('pending').hidden, 'a value is never out of sight');
        assert.ok(extras('not-meet').hidden);
    });

    test('the focused control shows it', async () => {
        for (const selector of ['#f-driver-lastName', '#f-history-q01--yes', 'nav.commands a', '#f-hearing-aidUsed-left']) {
            const node = document.querySelector(selector);
            node.focus();
            assert.equal(document.activeElement, node, selector);
            const style = getComputedStyle(node);
            assert.ok(style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2, `${selector}: no focus ring`);
        }
        document.activeElement.blur();
    });

    test('the page stays usable at 200 % zoom', async () => {
        await host.must(SCRIPTS.fillTestData);
        await host.zoom(2);
        try {
            const root = document.documentElement;
            assert.ok(root.scrollWidth <= root.clientWidth + 1,
                      `no sideways scrolling: ${root.scrollWidth} > ${root.clientWidth}`);
            const header = document.querySelector('.app-header').getBoundingClientRect();
            assert.ok(header.height < window.innerHeight / 2, 'the toolbar leaves room for the form');
            window.scrollTo(0, 0);
            await host.snapshot('page-zoom-200', true);
        } finally {
            await host.zoom(1);
        }
    });

    test('screenshots of the form, the validation panel and the certificate', async () => {
        await host.must(SCRIPTS.fillTestData);
        window.scrollTo(0, 0);
        await host.snapshot('page-test-data');
        await host.must(SCRIPTS.validateForm);
        window.scrollTo(0, 0);
        await nextFrame();
        await host.snapshot('page-validation', true);
        await host.must(SCRIPTS.newRecord);
        await host.must(SCRIPTS.validateForm);
        window.scrollTo(0, 0);
        await nextFrame();
        await host.snapshot('page-validation-empty', true);
        await host.must(SCRIPTS.fillTestData);
        document.getElementById('sec-certificate').scrollIntoView();
        await nextFrame();
        const shot = await host.snapshot('page-certificate', true);
        assert.ok(shot.width > 0 && shot.height > 0);
        const preview = document.getElementById('certificatePreview').textContent;
        for (const text of ['Last Name:Testwood', 'First Name:Marcus', 'ZZ123456', '9990001234', 'Morgan E. Exampleton']) {
            assert.ok(preview.includes(text), `the certificate shows ${text}`);
        }
        // The paper certificate is optional for CLP/CDL drivers examined from 2025-06-23 on.
        const note = document.getElementById('certificateCdlNote');
        for (const [change, shown] of [[{}, true], [{'driver.clpCdl': 'no'}, false],
                                       [{'exam.date': '2025-06-22'}, false], [{'exam.date': '2025-06-23'}, true]]) {
            await host.must(SCRIPTS.fillTestData);
            assert.ok((await host.applyPartial(KTest.record(change))).ok);
            assert.equal(!note.hidden, shown, JSON.stringify(change));
        }
    });
})();
