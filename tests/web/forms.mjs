// The tabs' forms as framecalc-forms prints them (form/forms_json.h), and
// what the tests take from them: each tab's request fields with their kind,
// their names and the form's default, so that no test keeps its own list
// of fields or tabs. FRAMECALC_FORMS is the program (a .cjs runs under
// this Node).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';

export function loadForms() {
    const program = process.env.FRAMECALC_FORMS;
    assert.ok(program, 'FRAMECALC_FORMS names no framecalc-forms program');
    const [command, ...args] = program.endsWith('.cjs') ? [process.execPath, program] : [program];
    return JSON.parse(execFileSync(command, args, { encoding: 'utf8' }));
}

// { tab: [{ key, kind: 'text' | 'named' | 'flag', names, value }] }: the
// fields each tab's form fills, from top to bottom. `value` is the form's
// default of a number edit, and `names` a named field's values.
export function tabFields(forms) {
    const fields = {};
    for (const form of forms.tabs) {
        const list = (fields[form.tab] = []);
        for (const section of form.sections) {
            for (const field of section.fields ?? []) {
                list.push({ key: field.key, kind: 'text', value: field.value });
            }
            if (section.key === '') {
                continue;
            }
            if (section.kind === 'check') {
                list.push({ key: section.key, kind: 'flag' });
            } else if (section.choices !== undefined) {
                list.push({ key: section.key, kind: 'named',
                    names: section.choices.map((choice) => choice.value) });
            } else {
                list.push({ key: section.key, kind: 'text' });
            }
            if (section.applies) {
                list.push({ key: section.applies, kind: 'flag' });
            }
        }
    }
    return fields;
}
