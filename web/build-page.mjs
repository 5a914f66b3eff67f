// Generates the price widget's page: the template's tab marker becomes the
// three tabs, built from the tabs' forms (the JSON that the build's
// framecalc-forms prints from the description the desktop window is built
// from), so that the page repeats no text, hint, length, default or colour
// of a tab. The contacts markers become the shop's phone and mailbox from
// the build's settings: what the page offers when it cannot quote (no
// JavaScript, no widget.js, no WebAssembly, a settings.json that fails),
// when it may have no other source of them.
// Usage: node build-page.mjs TEMPLATE FORMS_TOOL SETTINGS PAGE
//   TEMPLATE    web/index.html, with the marker lines
//   FORMS_TOOL  framecalc-forms, run here under this Node
//   SETTINGS    the build's settings, as framecalc-quote --settings prints them
//   PAGE        the page to write
import { execFileSync } from 'node:child_process';
import { readFile, writeFile, rename } from 'node:fs/promises';

const MARKER = '<!-- tabs -->';
const CONTACTS_MARKER = '<!-- contacts -->';

const escape = (text) => String(text)
  .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

// Attributes in their order; false and undefined leave one out, true writes
// its name alone.
function attributes(pairs) {
  return pairs
    .filter(([, value]) => value !== false && value !== undefined && value !== '')
    .map(([name, value]) => (value === true ? ` ${name}` : ` ${name}="${escape(value)}"`))
    .join('');
}

const tabId = (tab) => `Tab${tab.tab[0].toUpperCase()}${tab.tab.slice(1)}`;

// Each field has its own place for the message of a refused value, right
// under it, which also describes it to a screen reader.
const errorId = (field) => `${field.name}Error`;

function numberField(field, indent) {
  return [
    `${indent}<div class="edit">`,
    `${indent}  <label for="${escape(field.name)}">${escape(field.caption)}</label>`,
    `${indent}  <input${attributes([['type', 'text'], ['id', field.name], ['name', field.key],
      ['value', field.value], ['maxlength', String(field.maxLength)], ['inputmode', 'numeric'],
      ['autocomplete', 'off'], ['spellcheck', 'false'], ['title', field.hint],
      ['aria-describedby', errorId(field)]])}>`,
    `${indent}  <p class="field-error" id="${escape(errorId(field))}" hidden></p>`,
    `${indent}</div>`,
  ];
}

// What a section's group carries for the widget's rules: whether it enters
// the request, and the choice that hides it or fixes one of its items.
function ruleAttributes(tab, section) {
  const hide = tab.hideRules.find((rule) => rule.hidden === section.name);
  const fix = tab.fixRules.find((rule) => rule.target === section.name);
  return [
    ['data-applies', section.applies],
    ['data-hide-key', hide?.key], ['data-hide-value', hide?.value],
    ['data-fix-key', fix?.key], ['data-fix-value', fix?.value], ['data-fix-choice', fix?.fixed],
  ];
}

function section(tab, s) {
  const legend = `            <legend>${escape(s.caption.trim())}</legend>`;
  // A group the request does not hold still needs a name for its radios.
  const name = s.key || s.name;
  switch (s.kind) {
    case 'numbers':
      if (!s.name) {
        return ['          <div class="counts">',
          ...s.fields.flatMap((field) => numberField(field, '            ')),
          '          </div>'];
      }
      return [`          <fieldset class="group sizes" id="${escape(s.name)}">`, legend,
        ...s.fields.flatMap((field) => numberField(field, '            ')),
        '          </fieldset>'];
    case 'buttons':
      return [`          <fieldset${attributes([['class', 'group'], ['id', s.name],
        ...ruleAttributes(tab, s)])}>`, legend,
      ...s.choices.map((choice) => `            <label class="choice" title="${escape(choice.hint)}">` +
        `<input${attributes([['type', 'radio'], ['id', choice.name], ['name', name],
          ['value', choice.value], ['checked', choice.checked], ['disabled', !choice.enabled]])}>` +
        `<span>${escape(choice.text)}</span></label>`),
      '          </fieldset>'];
    case 'items':
      return [`          <fieldset${attributes([['class', s.columns > 1 ? 'group across' : 'group'],
        ['id', s.name], ['title', s.hint], ...ruleAttributes(tab, s)])}>`, legend,
      ...s.choices.map((choice) => '            <label class="choice">' +
        `<input${attributes([['type', 'radio'], ['name', name], ['value', choice.value],
          ['checked', choice.checked], ['disabled', !choice.enabled]])}>` +
        `<span>${escape(choice.text)}</span></label>`),
      '          </fieldset>'];
    case 'check':
      return [`          <label class="choice single" title="${escape(s.hint)}">` +
        `<input${attributes([['type', 'checkbox'], ['id', s.name], ['name', s.key],
          ['checked', s.checked]])}><span>${escape(s.caption)}</span></label>`];
    case 'colours':
      return [`          <fieldset class="group" id="${escape(s.name)}">`, legend,
        '            <div class="swatches">',
        ...s.colours.map((colour) => {
          const chip = {
            transparent: '<span class="chip clear"></span>',
            assorted: '<span class="chip assorted"></span>',
          }[colour.fill] ?? `<span class="chip" style="--chip: ${escape(colour.rgb)}"></span>`;
          return `              <label class="swatch" title="${escape(colour.hint)}">` +
            `<input${attributes([['type', 'radio'], ['id', colour.name], ['name', s.key],
              ['value', colour.value], ['aria-label', colour.hint], ['checked', colour.checked]])}>` +
            `${chip}</label>`;
        }),
        '            </div>',
        '          </fieldset>'];
    default:
      throw new Error(`a section of an unknown kind: ${s.kind}`);
  }
}

// The request's fields a tab's form fills, in the order of its sections.
function requestKeys(tab) {
  return tab.sections.flatMap((s) => (s.kind === 'numbers' ? s.fields.map((field) => field.key)
    : s.key ? [s.key] : []));
}

function sheet(tab, index) {
  return [
    `      <div${attributes([['class', 'sheet'], ['role', 'tabpanel'], ['id', tab.sheet],
      ['aria-labelledby', tabId(tab)], ['hidden', index > 0]])}>`,
    `        <form${attributes([['data-tab', tab.tab], ['data-fields', requestKeys(tab).join(' ')],
      ['autocomplete', 'off'], ['novalidate', true]])}>`,
    ...tab.sections.flatMap((s) => [...section(tab, s), '']),
    `          <button type="submit" class="calc" id="${escape(tab.button)}" disabled>` +
      `${escape(tab.calculate)}</button>`,
    // Says why the button waits while the calculator loads.
    '          <p class="calc-status" role="status">Загрузка калькулятора…</p>',
    '        </form>',
    '      </div>',
  ];
}

export function tabsMarkup(forms) {
  const tabs = forms.tabs;
  return [
    '      <div class="tabs" role="tablist" aria-labelledby="Caption">',
    ...tabs.map((tab, index) => `        <button${attributes([['type', 'button'], ['role', 'tab'],
      ['id', tabId(tab)], ['aria-controls', tab.sheet], ['aria-selected', String(index === 0)],
      ['tabindex', index > 0 ? '-1' : undefined]])}>${escape(tab.caption)}</button>`),
    '      </div>',
    '',
    ...tabs.flatMap((tab, index) => [...sheet(tab, index), '']),
  ].slice(0, -1).join('\n');
}

// The shop's phone and mailbox as links; the widget puts those of the
// shop's settings.json in their place when it has read them.
export function contactsMarkup(settings) {
  const phone = String(settings.ConsultPhone);
  const mailbox = String(settings.OrderMailbox);
  return '<p class="contacts">Заказать или спросить можно по телефону ' +
    `<a${attributes([['href', `tel:${phone.replace(/[^+\d]/g, '')}`], ['data-contact', 'ConsultPhone']])}>` +
    `${escape(phone)}</a> или по почте ` +
    `<a${attributes([['href', `mailto:${mailbox}`], ['data-contact', 'OrderMailbox']])}>` +
    `${escape(mailbox)}</a>.` +
    `<span${attributes([['class', 'placeholder-note'], ['hidden', settings.DemonstrationBuild !== true]])}>` +
    ' (Демонстрационная сборка: эти контакты ненастоящие.)</span></p>';
}

// The page as a browser needs it: the template's comments are for its
// developers, and its indentation only takes a phone's time on a slow line.
// The page holds no text whose spaces count (no <pre>, every <textarea>
// empty): a run of white space there is one space, and a line's start
// keeps its line break.
export function compact(page) {
  return page.replace(/<!--[\s\S]*?-->/g, '').replace(/\n[ \t]+/g, '\n').replace(/\n{2,}/g, '\n');
}

async function main([template, formsTool, settingsFile, target]) {
  if (!template || !formsTool || !settingsFile || !target) {
    throw new Error('usage: node build-page.mjs TEMPLATE FORMS_TOOL SETTINGS PAGE');
  }
  const settings = JSON.parse(await readFile(settingsFile, 'utf8'));
  const page = (await readFile(template, 'utf8')).replaceAll(CONTACTS_MARKER, contactsMarkup(settings));
  const at = page.indexOf(MARKER);
  if (at < 0 || page.indexOf(MARKER, at + 1) >= 0) {
    throw new Error(`${template}: needs the line ${MARKER} exactly once`);
  }
  const forms = JSON.parse(execFileSync(process.execPath, [formsTool], { encoding: 'utf8' }));
  const lineStart = page.lastIndexOf('\n', at) + 1;
  const lineEnd = page.indexOf('\n', at);
  const out = compact(page.slice(0, lineStart) + tabsMarkup(forms) + page.slice(lineEnd));
  // Written whole or not at all: a server never serves half a page.
  await writeFile(`${target}.part`, out);
  await rename(`${target}.part`, target);
}

main(process.argv.slice(2)).catch((failure) => {
  console.error(`build-page.mjs: ${failure.message}`);
  process.exit(1);
});
