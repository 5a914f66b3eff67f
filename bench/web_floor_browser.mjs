#!/usr/bin/env node
// What a quote(object) in headless Chromium costs outside the engine's own
// work: an empty call into the module, the request's way in (JSON.stringify
// and its UTF-8 in the module's memory), and the answer's texts, as they
// sit in the module's memory, made into the five strings of the object that
// quote() returns, by several methods. The answers are those of the
// requests of web_requests.mjs, taken once from the module beforehand. A
// figure for people, not a test. Needs the browser tests' packages
// (scripts/lib/web-test-deps.sh).
// Usage: node bench/web_floor_browser.mjs build/web [ROUNDS] [--json]
// The last two figures, quoteFloor and answerLineFloor, are the least each
// call can take without the engine; bench/report.sh reads them.
import { onWidgetPage } from './lib/browser_bench.mjs';
import { benchRequests } from './web_requests.mjs';

await onWidgetPage(async ({ page, browser, count, json }) => {
    const figures = await page.evaluate(async ({ requests, count }) => {
        const { default: create } = await import('./framecalc-engine.mjs');
        const { loadEngine } = await import('./engine.mjs');
        const module = await create();
        const engine = await loadEngine();
        const handle = module._framecalc_engine_new();
        const FIELDS = ['UnitPriceText', 'BatchPriceText', 'WeightText', 'SummaryLine',
            'DescriptionText'];
        // Every answer's five texts, one answer after another, as UTF-16 and
        // as UTF-8, in the module's memory (its input buffer, which nothing
        // else uses meanwhile).
        const answers = requests.map((r) => engine.quote(r, ','));
        const encoder = new TextEncoder();
        const utf16Units = answers.reduce(
            (sum, a) => sum + FIELDS.reduce((s, f) => s + a[f].length, 0), 0);
        const utf8 = answers.map((a) => FIELDS.map((f) => encoder.encode(a[f])));
        const utf8Bytes = utf8.reduce((sum, a) => sum + a.reduce((s, b) => s + b.length, 0), 0);
        const base = module._framecalc_input(handle, utf16Units * 2 + utf8Bytes + 16);
        const at16 = (base + 1) & ~1;
        const at8 = at16 + utf16Units * 2;
        const places = [];  // per answer: UTF-16 unit offset, UTF-8 byte offset, lengths
        let unit = at16 / 2;
        let byte = at8;
        answers.forEach((a, i) => {
            const lengths = FIELDS.map((f) => a[f].length);
            const bytes = utf8[i].map((b) => b.length);
            places.push({ unit, byte, lengths, bytes });
            for (const f of FIELDS) {
                for (let k = 0; k < a[f].length; ++k) {
                    module.HEAPU16[unit++] = a[f].charCodeAt(k);
                }
            }
            for (const b of utf8[i]) {
                module.HEAPU8.set(b, byte);
                byte += b.length;
            }
        });
        const heap8 = module.HEAPU8;
        const heap16 = module.HEAPU16;
        const decoder16 = new TextDecoder('utf-16le');
        const decoder8 = new TextDecoder('utf-8');
        // The five texts of one string of them all, as quote() cuts it.
        const sliced = (texts, lengths) => {
            const answer = {};
            let from = 0;
            for (let i = 0; i < 5; ++i) {
                answer[FIELDS[i]] = texts.slice(from, from + lengths[i]);
                from += lengths[i];
            }
            return answer;
        };
        const unitsOf = (p) => p.lengths.reduce((sum, n) => sum + n, 0);
        const methods = {
            // What quote() does: one decode of all five, then slices.
            'utf-16le TextDecoder, one decode and slices': (p) => sliced(
                decoder16.decode(new Uint8Array(heap8.buffer, p.unit * 2, unitsOf(p) * 2)), p.lengths),
            'utf-16le TextDecoder, one decode per text': (p) => {
                const answer = {};
                let at = p.unit * 2;
                for (let i = 0; i < 5; ++i) {
                    answer[FIELDS[i]] = decoder16.decode(
                        new Uint8Array(heap8.buffer, at, p.lengths[i] * 2));
                    at += p.lengths[i] * 2;
                }
                return answer;
            },
            'utf-8 TextDecoder, one decode per text': (p) => {
                const answer = {};
                let at = p.byte;
                for (let i = 0; i < 5; ++i) {
                    answer[FIELDS[i]] = decoder8.decode(new Uint8Array(heap8.buffer, at, p.bytes[i]));
                    at += p.bytes[i];
                }
                return answer;
            },
            'String.fromCharCode.apply per text (UTF-16)': (p) => {
                const answer = {};
                let at = p.unit;
                for (let i = 0; i < 5; ++i) {
                    answer[FIELDS[i]] = String.fromCharCode.apply(
                        null, heap16.subarray(at, at + p.lengths[i]));
                    at += p.lengths[i];
                }
                return answer;
            },
            'String.fromCharCode.apply, one call and slices': (p) => sliced(
                String.fromCharCode.apply(null, heap16.subarray(p.unit, p.unit + unitsOf(p))), p.lengths),
        };
        const time = (call) => {
            for (let i = 0; i < 20000; ++i) {
                call(i % requests.length);  // warm up the optimising compiler
            }
            let sink = 0;
            const t = performance.now();
            for (let i = 0; i < count; ++i) {
                sink += call(i % requests.length) === undefined ? 1 : 0;
            }
            const us = ((performance.now() - t) * 1000) / count;
            return sink < 0 ? -1 : us;
        };
        const figures = { units: utf16Units / requests.length, bytes: utf8Bytes / requests.length };
        // Each method must give the very strings quote() gives.
        for (const [name, method] of Object.entries(methods)) {
            places.forEach((p, i) => {
                const made = method(p);
                for (const f of FIELDS) {
                    if (made[f] !== answers[i][f]) {
                        throw new Error(`${name} made another ${f} for request ${i}`);
                    }
                }
            });
            figures[name] = time((i) => method(places[i]));
        }
        figures['empty call into the module'] = time(() => module._framecalc_field_units(handle));
        // A decode's fixed cost: one unit.
        figures['utf-16le TextDecoder of one unit'] =
            time(() => decoder16.decode(new Uint8Array(heap8.buffer, at16, 2)));
        // answerLine's one string, the JSON answer line: every answer's line
        // as UTF-16 in the module's memory (the filter's buffer, which
        // nothing else here uses), decoded.
        const answerLines = requests.map((r) => engine.answerLine(JSON.stringify(r), ',').text);
        const lineUnits = answerLines.reduce((sum, l) => sum + l.length, 0);
        figures.lineUnits = lineUnits / requests.length;
        const linesAt = module._framecalc_filter_input(handle, lineUnits);
        const linePlaces = [];
        let lineUnit = linesAt / 2;
        for (const line of answerLines) {
            linePlaces.push({ at: lineUnit * 2, units: line.length });
            for (let k = 0; k < line.length; ++k) {
                module.HEAPU16[lineUnit++] = line.charCodeAt(k);
            }
        }
        const lineHeap = module.HEAPU8;
        linePlaces.forEach((p, i) => {
            if (decoder16.decode(new Uint8Array(lineHeap.buffer, p.at, p.units * 2)) !== answerLines[i]) {
                throw new Error(`another answer line for request ${i}`);
            }
        });
        figures['answerLine: utf-16le TextDecoder of the answer line'] = time((i) =>
            decoder16.decode(new Uint8Array(lineHeap.buffer, linePlaces[i].at, linePlaces[i].units * 2)));
        const lines = requests.map((r) => JSON.stringify(r));
        figures['JSON.stringify(request)'] = time((i) => JSON.stringify(requests[i]));
        figures['request line into the module (TextEncoder.encodeInto)'] = time((i) => {
            const at = module._framecalc_input(handle, lines[i].length * 3);
            return encoder.encodeInto(lines[i], heap8.subarray(at, at + lines[i].length * 3));
        });
        // The module's own work: the request line's UTF-8 (made beforehand)
        // copied in, and the answer's texts made in its memory.
        const lineBytes = lines.map((l) => encoder.encode(`${l},`));
        figures['the module\'s answer alone (bytes in, texts made, no strings)'] = time((i) => {
            const bytes = lineBytes[i];
            const at = module._framecalc_input(handle, bytes.length);
            module.HEAPU8.set(bytes, at);
            return module._framecalc_answer_fields(handle, bytes.length - 1);
        });
        figures['whole quote(object)'] = time((i) => engine.quote(requests[i], ','));
        // The least each call can take, the engine's work left out: the
        // quickest way to its strings, the call, and for quote() the request's
        // JSON.
        const call = figures['empty call into the module'];
        figures.quoteFloor = Math.min(...Object.keys(methods).map((name) => figures[name])) + call +
            figures['JSON.stringify(request)'];
        figures.answerLineFloor = figures['answerLine: utf-16le TextDecoder of the answer line'] + call;
        return figures;
    }, { requests: benchRequests(), count });
    console.log(`Chromium ${browser.version()}, ${count} rounds; an answer: ` +
                `${figures.units.toFixed(0)} UTF-16 units, ${figures.bytes.toFixed(0)} UTF-8 bytes; ` +
                `an answer line: ${figures.lineUnits.toFixed(0)} units`);
    for (const [name, us] of Object.entries(figures)) {
        if (!['units', 'bytes', 'lineUnits'].includes(name)) {
            console.log(`  ${name}: ${us.toFixed(3)} µs`);
        }
    }
    if (json) {
        console.log(JSON.stringify({ chromium: browser.version(), rounds: count, ...figures }));
    }
});
