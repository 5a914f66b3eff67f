// The customer's side of the end-to-end order (order_e2e_test.py): the
// widget as the shop's service serves it, opened in headless Chromium; an
// item of each tab put in the order, the contacts typed, the order sent.
// Prints one JSON object: what the page showed and what the service
// answered.
// Usage: node order_e2e_page.mjs PAGE_URL CUSTOMER_JSON
import { launchChromium } from './browser.mjs';

const [pageUrl, customerJson] = process.argv.slice(2);
const customer = JSON.parse(customerJson);
const LABELS = { Name: 'Имя', Organisation: 'Организация', Phone: 'Телефон', Email: 'Электронная почта',
  Comment: 'Комментарий' };
// Each tab's item, with a quantity of its own so that the lines differ
// from the defaults.
const ITEMS = [['Рамки', 'количество', '7'], ['Карманы', 'количество', '12'], ['Перекидные', 'Количество систем', '2']];

const browser = await launchChromium();
const result = { errors: [], requests: [] };
try {
  const context = await browser.newContext({ viewport: { width: 1024, height: 800 } });
  const page = await context.newPage();
  page.on('pageerror', (error) => result.errors.push(String(error)));
  page.on('request', (request) => result.requests.push(`${request.method()} ${new URL(request.url()).pathname}`));
  // A letter opened instead would be the failure this test is about.
  await context.addInitScript(() => {
    window.mailtos = [];
    document.addEventListener('click', (event) => {
      const link = event.target instanceof Element ? event.target.closest('a[href^="mailto:"]') : null;
      if (link !== null) {
        window.mailtos.push(link.getAttribute('href'));
        event.preventDefault();
      }
    }, true);
  });
  await page.goto(pageUrl);
  await page.locator('#Form1[data-engine="ready"]').waitFor({ timeout: 60000 });
  const panel = page.locator('[role="tabpanel"]:not([hidden])');
  for (const [tab, label, quantity] of ITEMS) {
    await page.getByRole('tab', { name: tab, exact: true }).click();
    const field = panel.getByLabel(label, { exact: true });
    await field.click();
    await page.keyboard.press('ControlOrMeta+A');
    await page.keyboard.type(quantity);
    await page.getByRole('button', { name: 'В заказ', exact: true }).click();
  }
  result.linesBefore = await page.locator('#BasketLines > li').count();
  await page.getByRole('button', { name: 'Отправить заказ', exact: true }).click();
  for (const [key, label] of Object.entries(LABELS)) {
    await page.locator('#OrderForm').getByLabel(label, { exact: true }).fill(customer[key] ?? '');
  }
  const answered = page.waitForResponse((response) => response.request().method() === 'POST', { timeout: 60000 });
  await page.locator('#OrderForm button[type="submit"]').click();
  const response = await answered;
  // When the service answered, for the time until the mail is in the box.
  result.answeredAt = Date.now() / 1000;
  result.answerStatus = response.status();
  result.answer = await response.json().catch(() => null);
  await page.waitForFunction(() => !document.getElementById('OrderForm').hasAttribute('aria-busy') &&
    !/отправляется/.test(document.getElementById('BasketStatus').textContent), undefined, { timeout: 60000 });
  result.status = await page.locator('#BasketStatus').innerText();
  result.number = /Заказ №(\S+) принят/.exec(result.status)?.[1] ?? null;
  result.linesAfter = await page.locator('#BasketLines > li').count();
  result.mailtos = await page.evaluate(() => window.mailtos);
  const link = page.locator('#BasketStatus a');
  if (await link.count() === 1) {
    result.document = await page.evaluate((href) => fetch(href).then((answer) => answer.text()),
      await link.getAttribute('href'));
  }
  await context.close();
} finally {
  await browser.close();
}
process.stdout.write(`${JSON.stringify(result)}\n`);
