// What the browser benchmarks share: their command line
// (BUILD_WEB_DIR [COUNT] [--json]), the built widget's folder served from
// loopback, and headless Chromium on its page. Needs the browser tests'
// packages (scripts/lib/web-test-deps.sh).
import { resolve } from 'node:path';
import { launchChromium, serveFolder } from '../../tests/web/browser.mjs';

// Calls run({ page, browser, count, json }) on the widget's page and closes
// the browser and the server however it ends.
export async function onWidgetPage(run) {
    const json = process.argv.includes('--json');
    const [folder, count] = process.argv.slice(2).filter((arg) => arg !== '--json');
    const { server, origin } = await serveFolder(resolve(folder ?? 'build/web'));
    const browser = await launchChromium();
    try {
        const page = await browser.newPage();
        await page.goto(`${origin}/index.html`);
        await run({ page, browser, count: Number(count ?? 200000), json });
    } finally {
        await browser.close();
        server.close();
    }
}
