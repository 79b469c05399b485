// Lists the browser tests' cases without running them: loaded with `node --import` before a
// test file, it hands the file a node:test whose describe() runs its body at once and whose
// it() and test() print their full names, so every case a file makes (tables included) is
// named and none is run. scripts/list_tests prints them for every file.
import { register } from 'node:module';

register('data:text/javascript,' + encodeURIComponent(`
export async function resolve(specifier, context, next) {
  if (specifier === 'node:test' || specifier === 'test') {
    return { url: ${JSON.stringify(new URL('./list_cases_runner.mjs', import.meta.url).href)},
             shortCircuit: true };
  }
  return next(specifier, context);
}`));
