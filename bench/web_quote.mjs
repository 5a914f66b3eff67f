#!/usr/bin/env node
// The WebAssembly engine's size and the time of one quote, in Node's V8
// (the JavaScript engine of Chromium). A figure for people, not a test.
// Usage: node bench/web_quote.mjs build/web [QUOTES] [--json]
// With --json the last line is one JSON object of the figures, for
// bench/report.sh: {"node", "quotes", "quoteObjectUs", "answerLineUs",
// "wasmBytes", "wasmGzipBytes", "wasmBrotliBytes"}.
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { brotliCompressSync, gzipSync, constants } from 'node:zlib';
import { benchRequests } from './web_requests.mjs';

const json = process.argv.includes('--json');
const [folder, quotes] = process.argv.slice(2).filter((arg) => arg !== '--json');
const dir = resolve(folder ?? 'build/web');
const count = Number(quotes ?? 200000);

const wasm = readFileSync(join(dir, 'framecalc-engine.wasm'));
const glue = readFileSync(join(dir, 'framecalc-engine.mjs'));
const wrapper = readFileSync(join(dir, 'engine.mjs'));
const brotli = (bytes) =>
    brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
const gzip = (bytes) => gzipSync(bytes, { level: 9 }).length;
const all = Buffer.concat([wasm, glue, wrapper]);
console.log(`module: ${wasm.length} bytes of wasm, ${glue.length + wrapper.length} of JavaScript`);
console.log(`  the wasm compressed: gzip -9 ${gzip(wasm)} bytes, brotli 11 ${brotli(wasm)} bytes`);
console.log(`  all three compressed: gzip -9 ${gzip(all)} bytes, brotli 11 ${brotli(all)} bytes`);

let started = performance.now();
const { loadEngine } = await import(pathToFileURL(join(dir, 'engine.mjs')));
const engine = await loadEngine();
console.log(`load and instantiate: ${(performance.now() - started).toFixed(1)} ms`);

const requests = benchRequests();
const lines = requests.map((r) => JSON.stringify(r));

function measure(what, call) {
    for (let i = 0; i < 20000; ++i) {
        call(i % 1000);  // warm up the optimising compiler
    }
    started = performance.now();
    const cpu = process.cpuUsage();
    for (let i = 0; i < count; ++i) {
        call(i % 1000);
    }
    const { user, system } = process.cpuUsage(cpu);
    const wall = ((performance.now() - started) * 1000) / count;
    // CPU time as well: the wall clock also counts what else the machine ran.
    console.log(`${what}: ${wall.toFixed(2)} µs per quote, ${((user + system) / count).toFixed(2)} µs ` +
                `of CPU (${count} quotes)`);
    return wall;
}

const quoteObject = measure('quote(object) -> object', (i) => engine.quote(requests[i], ','));
const answerLine = measure('answerLine(text) -> text', (i) => engine.answerLine(lines[i], ','));
if (json) {
    const us = (figure) => Number(figure.toFixed(3));
    console.log(JSON.stringify({
        node: process.versions.node, quotes: count, quoteObjectUs: us(quoteObject),
        answerLineUs: us(answerLine), wasmBytes: wasm.length, wasmGzipBytes: gzip(wasm),
        wasmBrotliBytes: brotli(wasm),
    }));
}
