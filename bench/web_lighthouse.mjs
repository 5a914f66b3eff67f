#!/usr/bin/env node
// Lighthouse's scores of a page: its default mobile run (a phone's screen,
// with its own simulated network and processor throttling), RUNS times in
// Debian's headless chromium, with the medians of the scores and the
// metrics, and every audit below full marks with what it found, so that a
// developer knows what to mend. A figure for people, not a test. Needs
// bench/web's packages (scripts/lib/web-bench-deps.sh).
// Usage: node bench/web_lighthouse.mjs URL [--runs 3] [--json]
// With --json one JSON object on stdout: {"url", "lighthouse", "chromium",
// "runs", "runSeconds", "scores", "metrics", "audits"}; audits holds, per
// category, [{id, title, score, displayValue, description, items}].
// Environment: FRAMECALC_CHROMIUM names another browser than
// /usr/bin/chromium.
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

const CATEGORIES = ['performance', 'accessibility', 'best-practices'];
// Lighthouse's audit ids of the metrics, with the unit each is shown in.
const METRICS = [
    { name: 'fcpMs', audit: 'first-contentful-paint' },
    { name: 'lcpMs', audit: 'largest-contentful-paint' },
    { name: 'tbtMs', audit: 'total-blocking-time' },
    { name: 'cls', audit: 'cumulative-layout-shift' },
    { name: 'speedIndexMs', audit: 'speed-index' },
];
// The items' fields worth a line of text; the JSON keeps them all.
const ITEM_FIELDS = ['url', 'chain', 'endMs', 'source', 'description', 'directive', 'severity',
    'issueType', 'wastedBytes', 'wastedMs', 'totalBytes', 'startTime', 'duration', 'phase', 'timing',
    'percent', 'score', 'failureReason', 'label', 'value'];
// A metric's score says how much, another audit says where: its items go
// with the metric's.
const CULPRITS = {
    'cumulative-layout-shift': 'layout-shifts',
    'largest-contentful-paint': 'largest-contentful-paint-element',
    'total-blocking-time': 'long-tasks',
    'max-potential-fid': 'long-tasks',
};

function parseArguments(args) {
    const options = { url: undefined, runs: 3, json: false };
    for (let i = 0; i < args.length; ++i) {
        if (args[i] === '--json') {
            options.json = true;
        } else if (args[i] === '--runs') {
            options.runs = Number(args[++i]);
        } else if (!args[i].startsWith('--') && options.url === undefined) {
            options.url = args[i];
        } else {
            return undefined;
        }
    }
    const fine = options.url !== undefined && Number.isInteger(options.runs) && options.runs > 0;
    return fine ? options : undefined;
}

// The packages lie in bench/web/node_modules, not beside this file.
async function importFromBenchWeb(name) {
    const require = createRequire(new URL('./web/package.json', import.meta.url));
    let path;
    try {
        path = require.resolve(name);
    } catch {
        console.error(`web_lighthouse.mjs: ${name} is missing: run scripts/lib/web-bench-deps.sh`);
        process.exit(2);
    }
    return import(pathToFileURL(path).href);
}

function median(values) {
    const sorted = values.filter((v) => typeof v === 'number').sort((a, b) => a - b);
    if (sorted.length === 0) {
        return null;
    }
    const middle = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// An item of an audit's table, with a page element (accessibility) made
// readable: its selector, its markup and Lighthouse's explanation.
function flatItem(item) {
    const flat = {};
    for (const [key, value] of Object.entries(item)) {
        if (value && typeof value === 'object' && value.type === 'node') {
            flat[key] = {
                selector: value.selector, snippet: value.snippet, label: value.nodeLabel,
                explanation: value.explanation,
            };
        } else if (value && typeof value === 'object' && value.type === 'source-location') {
            flat[key] = `${value.url}:${value.line + 1}:${value.column + 1}`;
        } else if (key === 'subItems' && value?.items) {
            flat[key] = value.items.map(flatItem);
        } else {
            flat[key] = value;
        }
    }
    return flat;
}

// Each path from the page to a request that waited on all before it.
function requestChains(chains, before = []) {
    return Object.values(chains).flatMap((request) => {
        const path = [...before, request.url];
        return Object.keys(request.children).length
            ? requestChains(request.children, path)
            : [{ chain: path.join(' → '), endMs: Math.round(request.navStartToEndTime) }];
    });
}

function detailItems(details) {
    if (!details || !Array.isArray(details.items)) {
        return [];
    }
    // A list (as the insights give) holds tables and sections of its own.
    return details.items.flatMap((item) => {
        if (item?.type === 'table' || item?.type === 'list') {
            return detailItems(item);
        }
        if (item?.type === 'list-section') {
            return item.value?.type === 'network-tree'
                ? requestChains(item.value.chains)
                : [{ label: item.title, value: item.value?.value ?? item.value }];
        }
        return [flatItem(item)];
    });
}

// Per category, every scored audit whose median over the runs is below 1,
// and every audit that could not run; the details are those of a run that
// gave it that median score.
function failingAudits(reports) {
    const result = {};
    for (const category of CATEGORIES) {
        const failing = [];
        for (const { id } of reports[0].categories[category].auditRefs) {
            const runs = reports.map((report) => report.audits[id]).filter(Boolean);
            const errors = runs.filter((audit) => audit.scoreDisplayMode === 'error');
            if (errors.length === runs.length) {
                failing.push({ id, title: runs[0].title, score: null, displayValue: runs[0].errorMessage,
                    description: runs[0].description, items: [] });
                continue;
            }
            const scored = runs.filter((audit) => typeof audit.score === 'number' &&
                !['informative', 'notApplicable', 'manual', 'error'].includes(audit.scoreDisplayMode));
            const score = median(scored.map((audit) => audit.score));
            if (score === null || score >= 1) {
                continue;
            }
            const nearest = scored.reduce((best, audit) =>
                Math.abs(audit.score - score) < Math.abs(best.score - score) ? audit : best);
            const report = reports.find((r) => r.audits[id] === nearest);
            const culprit = report.audits[CULPRITS[id]];
            failing.push({
                id, title: nearest.title, score, displayValue: nearest.displayValue ?? null,
                description: nearest.description,
                items: detailItems(nearest.details).concat(culprit ? detailItems(culprit.details) : []),
            });
        }
        failing.sort((a, b) => (a.score ?? -1) - (b.score ?? -1));
        result[category] = failing;
    }
    return result;
}

const shortNumber = (n) => (Math.abs(n) >= 10 ? Math.round(n) : Number(n.toFixed(3)));

function itemLine(item) {
    const parts = [];
    for (const value of Object.values(item)) {
        if (value && typeof value === 'object' && 'selector' in value) {
            parts.push(`${value.selector}  ${value.snippet}`);
            if (value.explanation) {
                parts.push(`\n          ${value.explanation.replace(/\n/g, '\n          ')}`);
            }
        }
    }
    for (const key of ITEM_FIELDS) {
        if (item[key] !== undefined && item[key] !== null && typeof item[key] !== 'object') {
            parts.push(`${key}=${typeof item[key] === 'number' ? shortNumber(item[key]) : item[key]}`);
        }
    }
    if (item.sourceLocation) {
        parts.push(`at ${item.sourceLocation}`);
    }
    return parts.join('  ');
}

function printText(result) {
    console.log(`Lighthouse ${result.lighthouse}, ${result.chromium}, mobile (simulated throttling), ` +
        `${result.runs} runs of ${result.url}, ${result.runSeconds.map((s) => s.toFixed(1)).join(' s, ')} s`);
    console.log(`scores (median): ${CATEGORIES.map((c) => `${c} ${result.scores[c]}`).join(', ')}`);
    const m = result.metrics;
    console.log(`metrics (median): FCP ${m.fcpMs} ms, LCP ${m.lcpMs} ms, TBT ${m.tbtMs} ms, ` +
        `CLS ${m.cls}, Speed Index ${m.speedIndexMs} ms`);
    for (const category of CATEGORIES) {
        const audits = result.audits[category];
        console.log(`\n== ${category}: ${audits.length ? `${audits.length} audits below 1` : 'all audits at 1'}`);
        for (const audit of audits) {
            const score = audit.score === null ? 'error' : audit.score;
            console.log(`  ${audit.id} (${score}): ${audit.title}${audit.displayValue ? ` — ${audit.displayValue}` : ''}`);
            // Markdown links shown as their texts: the JSON keeps the addresses.
            console.log(`      ${audit.description.replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')}`);
            for (const item of audit.items) {
                const line = itemLine(item);
                if (line) {
                    console.log(`      - ${line}`);
                }
            }
        }
    }
}

const options = parseArguments(process.argv.slice(2));
if (!options) {
    console.error('usage: node bench/web_lighthouse.mjs URL [--runs 3] [--json]');
    process.exit(2);
}
const { default: lighthouse } = await importFromBenchWeb('lighthouse');
const chromeLauncher = await importFromBenchWeb('chrome-launcher');

// Debian's chromium, never a browser that a package downloads. Root has no
// user namespace sandbox to give it.
const chromeFlags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
if (process.getuid?.() === 0) {
    chromeFlags.push('--no-sandbox');
}
const chrome = await chromeLauncher.launch({
    chromePath: process.env.FRAMECALC_CHROMIUM ?? '/usr/bin/chromium',
    chromeFlags,
    logLevel: 'silent',
});
const reports = [];
const runSeconds = [];
try {
    for (let run = 0; run < options.runs; ++run) {
        const started = performance.now();
        // No config: Lighthouse's default, the mobile one.
        const answer = await lighthouse(options.url, {
            port: chrome.port, output: 'json', logLevel: 'error', onlyCategories: CATEGORIES,
        });
        runSeconds.push((performance.now() - started) / 1000);
        const report = answer?.lhr;
        if (!report || report.runtimeError) {
            console.error(`web_lighthouse.mjs: ${options.url}: ${report?.runtimeError?.message ?? 'no report'}`);
            process.exitCode = 1;
            break;
        }
        reports.push(report);
    }
} finally {
    await chrome.kill();
}

if (process.exitCode) {
    process.exit();
}
const scores = Object.fromEntries(CATEGORIES.map((category) => {
    const score = median(reports.map((report) => report.categories[category].score));
    return [category, score === null ? null : Math.round(score * 100)];
}));
const metrics = Object.fromEntries(METRICS.map(({ name, audit }) => {
    const value = median(reports.map((report) => report.audits[audit]?.numericValue));
    return [name, value === null ? null : name === 'cls' ? Number(value.toFixed(3)) : Math.round(value)];
}));
const result = {
    url: options.url,
    lighthouse: reports[0].lighthouseVersion,
    chromium: reports[0].environment.hostUserAgent.match(/(?:Headless)?Chrome\/[\d.]+/)?.[0] ?? '',
    runs: reports.length,
    runSeconds: runSeconds.map((s) => Number(s.toFixed(2))),
    scores,
    metrics,
    audits: failingAudits(reports),
};
if (options.json) {
    console.log(JSON.stringify(result));
} else {
    printText(result);
}
