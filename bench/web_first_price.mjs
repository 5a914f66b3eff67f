// The wait before the widget's first price, as a customer on a phone meets
// it: 390 px, 400 ms round trip, 1.6 Mbit/s down and 750 kbit/s up,
// the processor slowed 4 times, an empty cache (Chromium's own emulation).
// The customer taps "Рассчитать" as soon as it shows. Measured from the
// navigation: when the button is enabled, when the first price is shown,
// the layout's shift (CLS), the requests before the price and their bytes
// on the wire, and when each request started and ended (files that wait
// for one another start late).
//
// Usage: node bench/web_first_price.mjs BROTLI_URL PLAIN_URL [--runs N] [--json]
//   BROTLI_URL  the widget's folder as framecalc-quote --serve --web serves
//               it (its files brotli'd beside them, cache headers)
//   PLAIN_URL   the same from a server that does not compress
// bench/web_first_price.sh starts both. Medians of N runs (3) for each.
// Needs the browser tests' packages (scripts/lib/web-test-deps.sh).
import { launchChromium } from '../tests/web/browser.mjs';

const PHONE = {
  viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
};
const NETWORK = {
  offline: false, latency: 400, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8,
};
const CPU_SLOWDOWN = 4;
// A run that has no price by then has failed; far beyond any aim.
const GIVE_UP_MS = 30000;

// What the page notes of itself from its first moment: when the first
// calculate button is enabled, when a price first shows, and every shift.
function watchPage() {
  const seen = { enabled: null, price: null, cls: 0, shifts: [] };
  window.__firstPrice = seen;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      if (!entry.hadRecentInput) {
        seen.cls += entry.value;
        seen.shifts.push({
          at: entry.startTime, value: entry.value,
          nodes: entry.sources.map((s) => s.node?.id || s.node?.className || s.node?.nodeName),
        });
      }
    }
  }).observe({ type: 'layout-shift', buffered: true });
  const look = () => {
    const now = performance.now();
    const button = document.querySelector('.calc');
    if (seen.enabled === null && button !== null && !button.disabled) {
      seen.enabled = now;
    }
    const price = document.getElementById('EditPrice1');
    if (seen.price === null && price !== null && price.textContent.trim() !== '') {
      seen.price = now;
    }
  };
  new MutationObserver(look).observe(document, {
    subtree: true, childList: true, characterData: true, attributes: true,
  });
}

async function oneRun(browser, url) {
  const context = await browser.newContext(PHONE);
  try {
    const page = await context.newPage();
    await page.addInitScript(watchPage);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', NETWORK);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: CPU_SLOWDOWN });
    const requests = new Map();
    let firstAt = null;
    cdp.on('Network.requestWillBeSent', ({ requestId, request, timestamp }) => {
      firstAt ??= timestamp;
      requests.set(requestId, { url: request.url, startMs: (timestamp - firstAt) * 1000, bytes: 0 });
    });
    cdp.on('Network.loadingFinished', ({ requestId, encodedDataLength, timestamp }) => {
      const request = requests.get(requestId);
      if (request) {
        request.bytes = encodedDataLength;
        request.endMs = (timestamp - firstAt) * 1000;
      }
    });
    await page.goto(url, { waitUntil: 'commit' });
    // The customer's one tap, as soon as the button shows.
    const button = page.locator('.calc').first();
    await button.waitFor({ state: 'visible', timeout: GIVE_UP_MS });
    const box = await button.boundingBox();
    const tappedMs = await page.evaluate(() => performance.now());
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    await page.waitForFunction(() => window.__firstPrice.price !== null, null,
      { timeout: GIVE_UP_MS, polling: 50 });
    // Shifts that come with or just after the price count too.
    await page.waitForTimeout(1000);
    const seen = await page.evaluate(() => window.__firstPrice);
    const list = [...requests.values()].filter((r) => !r.url.startsWith('data:'));
    // What the first price waited for: the requests asked before it (the
    // order's module comes after).
    const before = list.filter((r) => r.startMs < seen.price);
    return {
      enabledMs: seen.enabled, priceMs: seen.price, tappedMs, cls: seen.cls, shifts: seen.shifts,
      requests: before.length, bytes: before.reduce((sum, r) => sum + r.bytes, 0),
      waterfall: list.map((r) => ({
        name: new URL(r.url).pathname.split('/').pop() || '/', startMs: Math.round(r.startMs),
        endMs: Math.round(r.endMs ?? NaN), bytes: r.bytes,
      })),
    };
  } finally {
    await context.close();
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

async function measure(browser, url, runs) {
  const all = [];
  for (let i = 0; i < runs; i += 1) {
    all.push(await oneRun(browser, url));
  }
  const middle = all.find((r) => r.priceMs === median(all.map((x) => x.priceMs)));
  const bytes = median(all.map((r) => r.bytes));
  return {
    runs: all.length,
    // The line's floor: the page's round trip, one more for what it names,
    // and every byte at the line's rate (Chromium's emulation overlaps
    // them by a few milliseconds at most).
    floorMs: 2 * NETWORK.latency + (bytes / NETWORK.downloadThroughput) * 1000,
    requests: median(all.map((r) => r.requests)),
    bytes,
    enabledMs: median(all.map((r) => r.enabledMs)),
    priceMs: median(all.map((r) => r.priceMs)),
    cls: Math.max(...all.map((r) => r.cls)),
    shifts: all.flatMap((r) => r.shifts),
    waterfall: middle.waterfall,
  };
}

async function main(argv) {
  const json = argv.includes('--json');
  const at = argv.indexOf('--runs');
  const runs = at >= 0 ? Number(argv[at + 1]) : 3;
  const [brotli, plain] = argv.filter((arg, i) => !arg.startsWith('--') && argv[i - 1] !== '--runs');
  if (!brotli || !plain || !(runs >= 1)) {
    throw new Error('usage: node bench/web_first_price.mjs BROTLI_URL PLAIN_URL [--runs N] [--json]');
  }
  const browser = await launchChromium();
  try {
    const results = {
      brotli: await measure(browser, brotli, runs),
      uncompressed: await measure(browser, plain, runs),
    };
    if (json) {
      console.log(JSON.stringify(results));
      return;
    }
    for (const [name, r] of Object.entries(results)) {
      console.log(`${name}: ${r.requests} requests, ${r.bytes} bytes, button ${r.enabledMs.toFixed(0)} ms, ` +
        `first price ${r.priceMs.toFixed(0)} ms (the line's floor ${r.floorMs.toFixed(0)} ms), CLS ${r.cls.toFixed(3)} (medians of ${r.runs})`);
      for (const w of r.waterfall) {
        console.log(`  ${w.name.padEnd(24)} ${String(w.startMs).padStart(6)} → ${String(w.endMs).padStart(6)} ms ` +
          `${String(w.bytes).padStart(8)} B`);
      }
      for (const s of r.shifts) {
        console.log(`  shift ${s.value.toFixed(4)} at ${s.at.toFixed(0)} ms: ${s.nodes.join(', ')}`);
      }
    }
  } finally {
    await browser.close();
  }
}

main(process.argv.slice(2)).catch((failure) => {
  console.error(`web_first_price.mjs: ${failure.stack ?? failure}`);
  process.exit(1);
});
