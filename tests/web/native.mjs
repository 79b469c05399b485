// The native game, run headless as the browser tests' reference.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { assets, nativeBuild, scratchFolder } from './browser.mjs';

function run(program, args, cwd = undefined) {
  const result = spawnSync(program, args, {
    encoding: 'utf8', env: { ...process.env, KORVA_DATA_DIR: assets }, cwd,
  });
  if (result.error) throw result.error;
  return {
    status: result.status,
    lines: result.stdout.split('\n').filter((line) => line !== ''),
    errors: result.stderr,
  };
}

// `korva --replay FILE --headless`: the round lines and the exit status.
export function replayHeadless(recording) {
  return run(path.join(nativeBuild, 'korva'), ['--replay', recording, '--headless']);
}

// The title, and with a recording each round's finished arena, as the headless game draws
// them: {folder, lines, status}; the pictures are title.png and round-N.png in the folder.
export function referencePictures(recording) {
  const folder = scratchFolder('korva-reference-');
  const args = [assets, folder];
  if (recording) args.push(recording);
  const result = run(path.join(nativeBuild, 'tests', 'web', 'web_reference_pictures'), args);
  return { folder, ...result };
}

// The screen the headless game stops on with the digit files of `digitsFolder`, looked for by
// bare name as the page's program does: {folder, lines, errors, status}; the picture is
// stopped.png in the folder.
export function stopPicture(digitsFolder) {
  const folder = scratchFolder('korva-reference-');
  const program = path.join(nativeBuild, 'tests', 'web', 'web_reference_pictures');
  return { folder, ...run(program, ['', folder], digitsFolder) };
}

// A recording's text as a file, for the native game to read.
export function recordingFile(text) {
  const file = path.join(scratchFolder('korva-recording-'), 'r.korva');
  fs.writeFileSync(file, text);
  return file;
}

// `korva --share FILE --page PAGE`: the link, or {status, errors} when it is refused.
export function shareLink(recording, page) {
  return run(path.join(nativeBuild, 'korva'), ['--share', recording, '--page', page]);
}

// What the desktop reads from a link: {status, text, errors}.
export function linkRecording(link) {
  const result = spawnSync(path.join(nativeBuild, 'tests', 'web', 'web_link_recording'), [link],
    { encoding: 'utf8' });
  if (result.error) throw result.error;
  return { status: result.status, text: result.stdout, errors: result.stderr };
}

// The pictures of `recording` at each of `places` (numbered as the replay's seek bar numbers
// them) as the headless game draws them: {folder, lines, status}; place-N.png in the folder.
export function placePictures(recording, places) {
  const folder = scratchFolder('korva-places-');
  const result = run(path.join(nativeBuild, 'tests', 'web', 'web_reference_pictures'),
    [assets, folder, recording, ...places.map(String)]);
  return { folder, ...result };
}

// `korva --headless --rounds N --seed S --record FILE`, in a scratch folder: the file.
export function computerRounds(rounds, seed) {
  const file = path.join(scratchFolder('korva-rounds-'), `rounds-${rounds}.korva`);
  const result = run(path.join(nativeBuild, 'korva'),
    ['--headless', '--rounds', String(rounds), '--seed', String(seed), '--record', file]);
  if (result.status !== 0) throw new Error(`korva --headless --rounds ${rounds}: ${result.errors}`);
  return file;
}
