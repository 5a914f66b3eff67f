// The price widget: the calculator's three tabs on a web page. Each
// "Рассчитать" reads its tab into the same request the desktop window
// builds, and the engine compiled to WebAssembly answers it, so the page
// gives exactly the calculator's prices, weight and answer text. The shop's
// contacts and prices come from settings.json in the widget's folder.
// Weights are written for Russian readers.
const DECIMAL_SEPARATOR = ',';

// How long the calculator may take to load (settings.json, the module):
// the page's one bound, widget.css's --load-bound in seconds, which the page
// also counts while widget.js itself loads. Not a number without widget.css.
const LOAD_BOUND_MS = Number.parseFloat(
  getComputedStyle(document.documentElement).getPropertyValue('--load-bound')) * 1000;
// settings.json is a few kilobytes; anything much larger is not one.
const SETTINGS_MAX_BYTES = 1024 * 1024;

const byId = (id) => document.getElementById(id);

const widget = byId('Form1');
const message = byId('Message');
// The page's notice of a calculator that did not load: its text is the
// message of that failure here, its contacts those of every failure.
const notLoaded = byId('NotLoaded');
const NOT_LOADED = notLoaded.querySelector('p').textContent;
const answer = {
  weight: byId('EditVes'),
  unitPrice: byId('EditPrice1'),
  batchPrice: byId('EditPrice2'),
  summary: byId('OrderSummary'),
  description: byId('MemoDescription'),
};
const order = byId('LabelZakaz');
const copy = byId('CopyDescription');
const copied = byId('Copied');
const announcement = byId('Announcement');

// The last answer's texts as the engine gave them: what the order and the
// copy carry. Null while no answer is shown.
const last = { summary: '', description: null };

// Set once the calculator is ready: what clears a shown answer and what
// "Рассчитать" does.
const ready = { engine: null };

// --- Tabs -------------------------------------------------------------------
// The tab pattern with automatic activation: arrows, Home and End move the
// selection, and only the selected tab is in the tab sequence. Switching tabs
// keeps every tab's inputs; the answer, which was another tab's, goes.

function setUpTabs() {
  const tabs = [...document.querySelectorAll('[role="tab"]')];
  const select = (chosen, focus) => {
    if (chosen.getAttribute('aria-selected') !== 'true') {
      // Another tab's answer is not this tab's.
      clearAnswer();
    }
    for (const tab of tabs) {
      const on = tab === chosen;
      tab.setAttribute('aria-selected', String(on));
      tab.tabIndex = on ? 0 : -1;
      byId(tab.getAttribute('aria-controls')).hidden = !on;
    }
    if (focus) {
      chosen.focus();
    }
  };
  for (const [index, tab] of tabs.entries()) {
    tab.addEventListener('click', () => select(tab, false));
    tab.addEventListener('keydown', (event) => {
      const last = tabs.length - 1;
      const target = {
        ArrowRight: index === last ? 0 : index + 1,
        ArrowLeft: index === 0 ? last : index - 1,
        Home: 0,
        End: last,
      }[event.key];
      if (target !== undefined) {
        event.preventDefault();
        select(tabs[target], true);
      }
    });
  }
}

// --- Tab rules -----------------------------------------------------------------
// The page carries each tab's rules on the group they act on. A choice that
// hides a group hides it, and any other shows it again; its own choice is
// kept for when it comes back. A choice that fixes an item of a group
// chooses it and disables the others; any other enables them and keeps
// what is chosen.

function setUpRules() {
  for (const group of document.querySelectorAll('[data-hide-key]')) {
    const form = group.closest('form');
    const { hideKey, hideValue } = group.dataset;
    const apply = () => {
      group.hidden = form.elements[hideKey].value === hideValue;
    };
    for (const input of form.querySelectorAll(`input[name="${hideKey}"]`)) {
      input.addEventListener('change', apply);
    }
  }
  for (const group of document.querySelectorAll('[data-fix-key]')) {
    const form = group.closest('form');
    const { fixKey, fixValue, fixChoice } = group.dataset;
    const apply = () => {
      const fixing = form.elements[fixKey].value === fixValue;
      for (const item of group.querySelectorAll('input[type="radio"]')) {
        if (fixing && item.value === fixChoice) {
          item.checked = true;
        }
        item.disabled = fixing && item.value !== fixChoice;
      }
    };
    for (const input of form.querySelectorAll(`input[name="${fixKey}"]`)) {
      input.addEventListener('change', apply);
    }
    apply();
  }
}

// --- Number fields -------------------------------------------------------------
// The window's filter runs on every change, whatever made it: typing,
// erasing, pasting, cutting, dropping. It keeps the digits without leading
// zeros, never an empty field, and puts the caret where the window puts it.

function filterField(engine, field) {
  const { text, caret } = engine.filterEdit(field.value, field.selectionStart ?? field.value.length);
  if (text !== field.value) {
    field.value = text;
  }
  // Also when the text stays: the caret goes back where the window puts it.
  field.setSelectionRange(caret, caret);
}

function setUpNumberFields(engine) {
  for (const field of document.querySelectorAll('input[inputmode="numeric"]')) {
    // An input method's text is filtered once it is composed, not while.
    field.addEventListener('input', (event) => {
      if (!event.isComposing) {
        filterField(engine, field);
      }
    });
    field.addEventListener('compositionend', () => filterField(engine, field));
    // Whatever was typed while the engine was loading.
    filterField(engine, field);
  }
}

// --- "Рассчитать" ----------------------------------------------------------------
// Each tab's request as the window builds it from the tab's controls: the
// fields the form names, and for a group that may be hidden whether it is
// shown (its visibility, not the choice that hides it: the one place the
// two meet).

function readRequest(form) {
  const request = { tab: form.dataset.tab };
  for (const key of form.dataset.fields.split(' ')) {
    const control = form.elements[key];
    request[key] = control.type === 'checkbox' ? control.checked : control.value;
  }
  for (const group of form.querySelectorAll('[data-applies]')) {
    request[group.dataset.applies] = !group.hidden;
  }
  return request;
}

// The answer text's lines end in CR LF, a validation message's in CR.
const asLines = (text) => text.replace(/\r\n?/g, '\n');

// A fresh node each time, so that a screen reader announces a repeated
// message again. `extra` nodes follow the text (the shop's contacts).
function showMessage(text, ...extra) {
  const lines = asLines(text).replace(/\n+$/, '');
  const paragraph = document.createElement('p');
  paragraph.textContent = lines;
  message.replaceChildren(paragraph, ...extra);
  message.scrollIntoView({ block: 'nearest' });
}

// The fields' own messages, and their marks, gone.
function clearFieldErrors() {
  for (const field of document.querySelectorAll('input[aria-invalid]')) {
    field.removeAttribute('aria-invalid');
  }
  for (const error of document.querySelectorAll('.field-error:not([hidden])')) {
    error.textContent = '';
    error.hidden = true;
  }
}

// Each line of a refusal under the field it is about, the field marked,
// and the focus on the first of them, where the customer mends it.
function showFieldErrors(form, text, keys) {
  const lines = asLines(text).split('\n').filter((line) => line !== '');
  const fields = keys.map((key) => form.elements[key]);
  if (lines.length !== fields.length || fields.some((field) => !field?.labels)) {
    showMessage(text); // no field to put it at
    return;
  }
  for (const [i, field] of fields.entries()) {
    const error = byId(field.getAttribute('aria-describedby'));
    error.textContent = error.hidden ? lines[i] : `${error.textContent}\n${lines[i]}`;
    error.hidden = false;
    field.setAttribute('aria-invalid', 'true');
  }
  fields[0].focus();
  fields[0].scrollIntoView({ block: 'nearest' });
}

// No answer shown: nothing to order or copy that the form no longer holds.
function clearAnswer() {
  if (last.description === null && last.summary === '') {
    return;
  }
  last.summary = '';
  last.description = null;
  for (const output of Object.values(answer)) {
    output.textContent = '';
  }
  announcement.textContent = '';
  copied.textContent = '';
  if (ready.engine !== null) {
    showOrder(ready.engine);
  }
}

// A refused input leaves no answer: the one shown was another item's.
function showOutcome(form, outcome) {
  message.replaceChildren();
  clearFieldErrors();
  if (typeof outcome.ValidationMessage === 'string') {
    clearAnswer();
    showFieldErrors(form, outcome.ValidationMessage, outcome.RefusedFields ?? []);
    return;
  }
  if (typeof outcome.error === 'string') {
    clearAnswer();
    showMessage(outcome.error);
    return;
  }
  copied.textContent = '';
  last.summary = outcome.SummaryLine;
  last.description = outcome.DescriptionText;
  answer.unitPrice.textContent = outcome.UnitPriceText;
  answer.batchPrice.textContent = outcome.BatchPriceText;
  answer.weight.textContent = outcome.WeightText;
  answer.summary.textContent = outcome.SummaryLine;
  answer.description.textContent = asLines(outcome.DescriptionText);
  // The figures by their labels, the whole text left to be read on demand.
  const figure = (output) => `${byId(output.getAttribute('aria-labelledby')).textContent}: ${output.textContent}`;
  announcement.textContent = [answer.unitPrice, answer.batchPrice, answer.weight].map(figure).join('; ');
  byId('Results').scrollIntoView({ block: 'nearest' });
}

function calculate(form) {
  const engine = ready.engine;
  showOutcome(form, engine.quote(readRequest(form), DECIMAL_SEPARATOR, { refusedFields: true }));
  showOrder(engine);
}

// "Рассчитать" works from the first moment: pressed while the calculator
// loads, it says so and calculates once it is ready. Any change of a form
// takes away the answer, which was the answer to what it held before.
function setUpForms() {
  for (const form of document.querySelectorAll('form[data-tab]')) {
    // The button, or Enter in a field.
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      if (ready.engine !== null) {
        calculate(form);
        return;
      }
      if (widget.dataset.engine !== 'failed') {
        pending.form = form;
        for (const status of document.querySelectorAll('.calc-status')) {
          status.textContent = 'Загрузка калькулятора… Расчёт начнётся, как только он загрузится.';
        }
      }
    });
    form.addEventListener('input', clearAnswer);
    form.addEventListener('change', clearAnswer);
    // A field being mended is no longer marked as refused.
    form.addEventListener('input', (event) => {
      if (event.target.hasAttribute('aria-invalid')) {
        event.target.removeAttribute('aria-invalid');
        const error = byId(event.target.getAttribute('aria-describedby'));
        error.textContent = '';
        error.hidden = true;
      }
    });
  }
  for (const button of document.querySelectorAll('.calc')) {
    button.disabled = false;
  }
}

// The form whose "Рассчитать" was pressed while loading.
const pending = { form: null };

// --- "ЗАКАЗАТЬ" and the copy -------------------------------------------------------
// The order is the window's: the same mailto address for the last answer's
// summary (an empty one before any answer), to the shop in effect. The copy
// puts the last answer's text on the clipboard as the window's memo holds
// it, lines ending in CR LF.

function showOrder(engine) {
  order.setAttribute('href', engine.orderAddress(last.summary));
  copy.disabled = last.description === null;
}

// Where the clipboard API is missing or refuses (a page over plain http is
// no secure context), the older copy command, with the answer's own text;
// failing that, the text is left selected for the customer to copy.
function copyByCommand(text) {
  const put = (event) => {
    event.clipboardData.setData('text/plain', text);
    event.preventDefault();
  };
  const selection = window.getSelection();
  selection.selectAllChildren(answer.description);
  document.addEventListener('copy', put);
  try {
    return document.execCommand('copy');
  } catch {
    return false;
  } finally {
    document.removeEventListener('copy', put);
  }
}

function setUpCopy() {
  copy.addEventListener('click', async () => {
    copied.textContent = '';
    const text = last.description;
    try {
      await navigator.clipboard.writeText(text);
      copied.textContent = 'Описание скопировано.';
      return;
    } catch (failure) {
      console.warn(failure);
    }
    if (copyByCommand(text)) {
      copied.textContent = 'Описание скопировано.';
      return;
    }
    copied.textContent = 'Скопировать автоматически не удалось: описание выделено — нажмите Ctrl+C ' +
      '(на телефоне — удерживайте палец на выделенном тексте и выберите «Копировать»).';
  });
}

// --- The shop's settings --------------------------------------------------------------
// settings.json in the widget's folder (beside this file, and the page
// unless the widget is embedded in another), as framecalc-quote --settings
// prints it.
// Without one (404) the widget quotes with the settings it was built with;
// one that cannot be read or is refused stops the widget: a price from a
// half-read list would be a wrong price.

// Its bytes, read as they come and refused past SETTINGS_MAX_BYTES, whatever
// Content-Length said (or did not).
async function readBounded(response) {
  const declared = Number(response.headers.get('Content-Length'));
  if (declared > SETTINGS_MAX_BYTES) {
    return null;
  }
  if (response.body === null) {
    return new Uint8Array(0);
  }
  const reader = response.body.getReader();
  const pieces = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) {
      break;
    }
    size += value.length;
    if (size > SETTINGS_MAX_BYTES) {
      reader.cancel().catch(() => {});
      return null;
    }
    pieces.push(value);
  }
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const piece of pieces) {
    bytes.set(piece, at);
    at += piece.length;
  }
  return bytes;
}

// { text }, { missing } or { fault, stalled? }; never later than the bound.
async function fetchSettings() {
  const controller = new AbortController();
  const { signal } = controller;
  const timer = setTimeout(() => controller.abort(), LOAD_BOUND_MS);
  try {
    return await fetchSettingsWithin(signal);
  } finally {
    clearTimeout(timer);
  }
}


async function fetchSettingsWithin(signal) {
  let response;
  const stalled = () => ({ fault: `settings.json: no answer within ${LOAD_BOUND_MS / 1000} s`, stalled: true });
  try {
    response = await fetch(new URL('settings.json', import.meta.url), { cache: 'no-cache', signal });
  } catch (failure) {
    return signal.aborted ? stalled() : { fault: `settings.json: ${failure.message}` };
  }
  if (response.status === 404) {
    return { missing: true };
  }
  if (!response.ok) {
    return { fault: `settings.json: HTTP ${response.status}` };
  }
  let bytes;
  try {
    bytes = await readBounded(response);
  } catch (failure) {
    return signal.aborted ? stalled() : { fault: `settings.json: ${failure.message}` };
  }
  if (bytes === null) {
    return { fault: `settings.json: larger than ${SETTINGS_MAX_BYTES} bytes` };
  }
  try {
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(bytes) };
  } catch (failure) {
    return { fault: `settings.json: ${failure.message}` };
  }
}

// Null once the settings are in effect, else the fault.
function useSettings(engine, settings) {
  if (settings.fault !== undefined) {
    return settings.fault;
  }
  return settings.missing ? null : engine.useSettings(settings.text, 'settings.json');
}

// The phone and mailbox to show in a failure: settings.json's where it
// could be read as JSON, else the build's, which the page carries.
function shopContacts(settings) {
  const contacts = notLoaded.querySelector('.contacts').cloneNode(true);
  let read = null;
  try {
    read = settings?.text === undefined ? null : JSON.parse(settings.text);
  } catch {
    // the page's own
  }
  if (read !== null && typeof read === 'object' && typeof read.ConsultPhone === 'string' &&
      typeof read.OrderMailbox === 'string') {
    const [phone, mailbox] = ['ConsultPhone', 'OrderMailbox'].map((key) =>
      contacts.querySelector(`[data-contact="${key}"]`));
    phone.textContent = read.ConsultPhone;
    phone.href = `tel:${read.ConsultPhone.replace(/[^+\d]/g, '')}`;
    mailbox.textContent = read.OrderMailbox;
    mailbox.href = `mailto:${read.OrderMailbox}`;
    contacts.querySelector('.placeholder-note').hidden = read.DemonstrationBuild !== true;
  }
  return contacts;
}

// --- Start-up ------------------------------------------------------------------------

// The customer's message in Russian with the shop's contacts, and the
// technical fault for the shop, folded away.
function stop(text, settings, fault) {
  const extra = [shopContacts(settings)];
  if (fault !== undefined) {
    const details = document.createElement('details');
    const summary = document.createElement('summary');
    summary.textContent = 'Подробности для магазина';
    const detail = document.createElement('p');
    detail.textContent = fault;
    details.append(summary, detail);
    extra.push(details);
  }
  showMessage(text, ...extra);
  pending.form = null;
  for (const status of document.querySelectorAll('.calc-status')) {
    status.textContent = '';
  }
  for (const button of document.querySelectorAll('.calc')) {
    button.disabled = true;
  }
  widget.dataset.engine = 'failed';
  widget.removeAttribute('aria-busy');
}

const NO_PRICES = 'Цены сейчас не показываются.';

// The settings if they are in by then, else null (the page's contacts):
// a failure is told at once, not after a stalled settings.json.
const settingsIfIn = (settings) => Promise.race([settings,
  new Promise((resolve) => { setTimeout(() => resolve(null), 1000); })]);

// The module, or a rejection once the bound has passed.
function loadModule() {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`no module within ${LOAD_BOUND_MS / 1000} s`)), LOAD_BOUND_MS);
  });
  const load = import('./engine.mjs').then(({ loadEngine }) => loadEngine());
  return Promise.race([load, late]).finally(() => clearTimeout(timer));
}

async function start() {
  // The page has given up on widget.js (it failed, or came too late) and
  // says so.
  if (widget.dataset.engine === 'failed') {
    return;
  }
  // Past the bound the page may already show that the calculator did not
  // load; so it stays, now in full.
  if (!(LOAD_BOUND_MS > 0) || performance.now() >= LOAD_BOUND_MS) {
    stop(NOT_LOADED, null, LOAD_BOUND_MS > 0 ? `widget.js: started after ${LOAD_BOUND_MS / 1000} s`
      : 'widget.css: no --load-bound');
    return;
  }
  // Fetched while the engine loads.
  const settings = fetchSettings();
  setUpTabs();
  setUpRules();
  setUpForms();
  // From here on widget.js bounds what it loads, and tells its failures.
  message.replaceChildren();
  widget.dataset.started = '';
  // Lockdown Mode on an iPhone, and some managed browsers, turn it off.
  if (typeof WebAssembly !== 'object' || WebAssembly === null) {
    stop(`Этот браузер не может запустить калькулятор: в нём выключен WebAssembly. ${NO_PRICES}`,
      await settingsIfIn(settings));
    return;
  }
  // Imported here rather than at the top, so that the tabs work and the
  // customer is told when the engine cannot be loaded.
  let engine;
  try {
    engine = await loadModule();
  } catch (failure) {
    stop(NOT_LOADED, await settingsIfIn(settings), String(failure?.message ?? failure));
    console.error(failure);
    return;
  }
  const read = await settings;
  const fault = useSettings(engine, read);
  if (fault !== null) {
    stop(read.stalled
      ? `Калькулятор не загрузился: настройки магазина не пришли за ${LOAD_BOUND_MS / 1000} секунд. ` +
        `Обновите страницу позже. ${NO_PRICES}`
      : `Калькулятор не работает: настройки магазина не приняты. ${NO_PRICES}`, read, fault);
    return;
  }
  // Placeholder contacts must not pass for the shop's own.
  byId('Demonstration').hidden = !engine.settings().DemonstrationBuild;
  setUpNumberFields(engine);
  setUpCopy();
  ready.engine = engine;
  showOrder(engine);
  for (const status of document.querySelectorAll('.calc-status')) {
    status.textContent = '';
  }
  widget.dataset.engine = 'ready';
  widget.removeAttribute('aria-busy');
  if (pending.form !== null) {
    calculate(pending.form);
    pending.form = null;
  }
}

// Whatever else ends the start leaves the message of a calculator that did
// not load, not a page that loads for ever.
start().catch((failure) => {
  console.error(failure);
  if (widget.dataset.engine === undefined) {
    stop(NOT_LOADED, null, String(failure?.message ?? failure));
  }
});
