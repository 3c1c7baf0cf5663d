// A small test harness for the form page, evaluated by page_runner before a
// test file. Tests are registered with KTest.test(name, async fn) and run in
// order; KTest.host reaches the native runner, which does what the native
// host does: the buffer is written and read through the engine's API and the
// host's exact script texts are run.
'use strict';

var KTest = (() => {
    const tests = [];

    class AssertionError extends Error {}

    const show = (value) => {
        try {
            const text = JSON.stringify(value);
            return text === undefined ? String(value) : text.length > 300 ? `${text.slice(0, 300)}...` : text;
        } catch {
            return String(value);
        }
    };

    const assert = {
        ok(value, message) {
            if (!value) {
                throw new AssertionError(message || `expected a true value, got ${show(value)}`);
            }
        },
        equal(actual, expected, message) {
            if (!Object.is(actual, expected)) {
                throw new AssertionError(`${message ? `${message}: ` : ''}expected ${show(expected)}, got ${show(actual)}`);
            }
        },
        deepEqual(actual, expected, message) {
            const a = JSON.stringify(actual);
            const e = JSON.stringify(expected);
            if (a !== e) {
                throw new AssertionError(`${message ? `${message}: ` : ''}expected ${show(expected)}, got ${show(actual)}`);
            }
        },
        match(text, pattern, message) {
            if (!pattern.test(text)) {
                throw new AssertionError(`${message ? `${message}: ` : ''}${show(text)} does not match ${pattern}`);
            }
        },
        throws(run, pattern, message) {
            let thrown = null;
            try {
                run();
            } catch (error) {
                thrown = error;
            }
            if (!thrown || !pattern.test(String(thrown.message))) {
                throw new AssertionError(`${message ? `${message}: ` : ''}expected an error matching ${pattern}, ` +
                                         `got ${thrown ? show(String(thrown.message)) : 'none'}`);
            }
        },
    };

    // The script texts the native host runs, taken by page_runner from the
    // host's own header (kNewRecord is SCRIPTS.newRecord). A name the host
    // does not have is an error, not an undefined script.
    const SCRIPTS = new Proxy(KTestHostScripts, {
        get(scripts, name) {
            if (typeof name === 'string' && !Object.hasOwn(scripts, name)) {
                throw new AssertionError(`the host has no script named ${name}`);
            }
            return scripts[name];
        },
    });

    async function call(request) {
        const reply = await window.webkit.messageHandlers.kelvarinHost.postMessage(request);
        return reply;
    }

    // Each operation throws when the runner could not carry it out; run()
    // reports whether the page's script threw, as the host sees it.
    const host = {
        async setBuffer(text) {
            const r = await call({op: 'setBuffer', text});
            if (!r.ok) {
                throw new Error(`setBuffer failed: ${r.error}`);
            }
        },
        async getBuffer() {
            const r = await call({op: 'getBuffer'});
            if (!r.ok) {
                throw new Error(`getBuffer failed: ${r.error}`);
            }
            return r.text;
        },
        async run(script) {
            const r = await call({op: 'run', script});
            return {ok: r.ok, error: r.error};
        },
        // Runs a script that must succeed.
        async must(script) {
            const r = await host.run(script);
            if (!r.ok) {
                throw new AssertionError(`${script} threw: ${r.error}`);
            }
        },
        async collect() {
            await host.must(SCRIPTS.collectRecord);
            return host.getBuffer();
        },
        // Saves as the host does: collects the record, then marks the form
        // saved as collected.
        async save() {
            await host.collect();
            await host.must(SCRIPTS.markSaved);
        },
        async collectExaminer() {
            await host.must(SCRIPTS.collectExaminer);
            return host.getBuffer();
        },
        // Opens a record the way the host does; returns the script's outcome.
        async load(text) {
            return host.runOnText(text, SCRIPTS.loadRecord);
        },
        async applyPartial(text) {
            return host.runOnText(text, SCRIPTS.applyPartial);
        },
        // Runs a script on text offered as the host offers it; returns its outcome.
        async runOnText(text, script) {
            const r = await call({op: 'runOnText', text, script});
            return {ok: r.ok, error: r.error};
        },
        // Prints to OUTPUT_DIR/name.pdf after the host's script prepare.
        async print(name, prepare = SCRIPTS.preparePrintPacket) {
            const r = await call({op: 'print', name, prepare});
            if (!r.ok) {
                throw new Error(`print failed: ${r.error}`);
            }
            return r;
        },
        // The messages the page posted to the host since the last call, in order.
        async formMessages() {
            const r = await call({op: 'formMessages'});
            return r.text.split('\n').filter((line) => line !== '');
        },
        // The text of a file in the test files' fixtures folder.
        async fixture(name) {
            const r = await call({op: 'fixture', name});
            if (!r.ok) {
                throw new Error(`fixture ${name}: ${r.error}`);
            }
            return r.text;
        },
        async zoom(level) {
            await call({op: 'zoom', level});
            await nextFrame();
        },
        async snapshot(name, visible = false) {
            const r = await call({op: 'snapshot', name, visible});
            if (!r.ok) {
                throw new Error(`snapshot failed: ${r.error}`);
            }
            return r;
        },
    };

    // A record text from a map of field values.
    function record(fields, extra = {}) {
        return JSON.stringify({format: 'kelvarin-dot-medical-record', version: 1, fields, ...extra});
    }

    // Lets time pass, for tests of the page's own timers (a run of edits, a
    // report that must not come); never a wait for something to happen.
    const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

    // Resolves once the page has been laid out and painted anew.
    const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));

    // Resolves as soon as condition() holds; fails when it has not within timeoutMs.
    async function until(condition, what, timeoutMs = 5000) {
        const deadline = performance.now() + timeoutMs;
        while (!condition()) {
            if (performance.now() > deadline) {
                throw new AssertionError(`timed out waiting for ${what}`);
            }
            await new Promise((resolve) => setTimeout(resolve, 10));
        }
    }

    function test(name, fn) {
        tests.push({name, fn});
    }

    async function run() {
        let passed = 0;
        let failed = 0;
        const lines = [];
        for (const t of tests) {
            try {
                await t.fn();
                passed += 1;
                lines.push(`PASS ${t.name}`);
            } catch (error) {
                failed += 1;
                lines.push(`FAIL ${t.name}\n  ${error && error.stack ? `${error.message}\n  ${error.stack.split('\n').slice(0, 4).join('\n  ')}` : error}`);
            }
        }
        return {passed, failed, log: `${lines.join('\n')}\n`};
    }

    return {test, run, assert, host, SCRIPTS, record, sleep, nextFrame, until, AssertionError};
})();
