// The node:test that list_cases.mjs gives a test file: it names each case instead of running
// it, inside the names of the describe() blocks around it.
import path from 'node:path';

const file = path.basename(process.argv[1] ?? '');
const within = [];

function parts(args) {
  const name = typeof args[0] === 'string' ? args[0] : '';
  const options = args.find((arg) => arg !== null && typeof arg === 'object') ?? {};
  const body = args.find((arg) => typeof arg === 'function');
  return { name, options, body };
}

function skipNote(options) {
  if (!options.skip && !options.todo) return '';
  const why = typeof options.skip === 'string' ? options.skip : 'skipped';
  return `  (not run here: ${why})`;
}

// With KORVA_LIST_CASES_AS=patterns, each case is named as the pattern that node's
// --test-name-pattern runs it by (its own name, whole): for running a file's cases apart.
const asPatterns = process.env.KORVA_LIST_CASES_AS === 'patterns';

function named(...args) {
  const { name, options } = parts(args);
  if (asPatterns) {
    console.log(`^${name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
    return;
  }
  console.log(`${file}: ${[...within, name].join(' > ')}${skipNote(options)}`);
}

function group(...args) {
  const { name, options, body } = parts(args);
  within.push(name + skipNote(options));
  try {
    body?.();
  } finally {
    within.pop();
  }
}

const hook = () => {};
for (const f of [named, group]) {
  f.skip = (...args) => f(...args, { skip: true });
  f.todo = (...args) => f(...args, { todo: true });
  f.only = f;
}

export const it = named;
export const test = named;
export const describe = group;
export const suite = group;
export const before = hook;
export const after = hook;
export const beforeEach = hook;
export const afterEach = hook;
export const mock = {};
export default named;
