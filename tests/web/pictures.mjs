// Pictures for comparing the page's canvas with the native game's: the PNG files the headless
// game writes (8-bit RGB, unfiltered rows), the canvas's own pixels, and a fingerprint of a
// picture cheap enough to take of every picture the page shows.
import fs from 'node:fs';
import zlib from 'node:zlib';

// A PNG file (the headless game's writer makes 8-bit RGB, unfiltered), as red, green, blue,
// alpha bytes.
export function readPng(file) {
  try {
    return decodePng(fs.readFileSync(file));
  } catch (error) {
    throw new Error(`${file}: ${error.message}`);
  }
}

// Any 8-bit RGB or RGBA PNG without interlacing (Chromium's screenshots), as red, green, blue,
// alpha bytes: the rows' filters undone.
export function decodePng(bytes) {
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = { 2: 3, 6: 4 }[body[9]];
      if (body[8] !== 8 || !channels || body[12] !== 0) throw new Error('not an 8-bit RGB(A) PNG');
    }
    if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const left = i >= channels ? rows[y * stride + i - channels] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const upLeft = y > 0 && i >= channels ? rows[(y - 1) * stride + i - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const [a, b, c] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
        predicted = a <= b && a <= c ? left : b <= c ? up : upLeft;
      }
      rows[y * stride + i] = (line[i] + predicted) & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4, 255);
  for (let pixel = 0; pixel < width * height; pixel++) {
    rows.copy(rgba, pixel * 4, pixel * channels, pixel * channels + 3);
  }
  return { width, height, rgba };
}

// How `shown` (the picture on the screen, scaled by `scale`) keeps the rows of `frame` (the
// game's own picture): for every row of the frame that differs from both of its neighbours, a
// row of the screen where it is nearer than either neighbour, compared across a nearest-pixel
// scaling of each. Gives the rows missing, and the mean difference of each screen row from the
// frame's row a nearest-pixel scaling would put there, per channel.
export function rowsKept(shown, frame, scale) {
  const columns = Array.from({ length: shown.width },
    (_, x) => Math.min(frame.width - 1, Math.floor((x + 0.5) / scale)));
  const distance = (y, row) => {
    let sum = 0;
    for (let x = 0; x < shown.width; x++) {
      const a = 4 * (y * shown.width + x);
      const b = 4 * (row * frame.width + columns[x]);
      for (let c = 0; c < 3; c++) sum += Math.abs(shown.rgba[a + c] - frame.rgba[b + c]);
    }
    return sum / (3 * shown.width);
  };
  const sameRows = (a, b) => frame.rgba.compare(frame.rgba, 4 * a * frame.width,
    4 * (a + 1) * frame.width, 4 * b * frame.width, 4 * (b + 1) * frame.width) === 0;
  const missing = [];
  for (let row = 1; row < frame.height - 1; row++) {
    if (sameRows(row, row - 1) || sameRows(row, row + 1)) continue;
    const first = Math.max(0, Math.floor(row * scale) - 1);
    const last = Math.min(shown.height - 1, Math.ceil((row + 1) * scale));
    let kept = false;
    for (let y = first; y <= last && !kept; y++) {
      const own = distance(y, row);
      kept = own < distance(y, row - 1) && own < distance(y, row + 1);
    }
    if (!kept) missing.push(row);
  }
  let total = 0;
  for (let y = 0; y < shown.height; y++) {
    total += distance(y, Math.min(frame.height - 1, Math.floor((y + 0.5) / scale)));
  }
  return { missing, meanDifference: total / shown.height };
}

// FNV-1a over the picture's 32-bit words. Runs in the page too (it is passed as source), so
// it uses nothing but its argument.
export function fingerprint(rgba) {
  const words = new Uint32Array(rgba.buffer, rgba.byteOffset, rgba.byteLength >> 2);
  let hash = 0x811c9dc5;
  for (let i = 0; i < words.length; i++) hash = Math.imul(hash ^ words[i], 0x01000193) >>> 0;
  return hash;
}

// The canvas as it stands: its size and its pixels.
export async function canvasPicture(page) {
  const { width, height, data } = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < pixels.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    }
    return { width: canvas.width, height: canvas.height, data: btoa(text) };
  });
  return { width, height, rgba: Buffer.from(data, 'base64') };
}

// How two pictures differ: the number of pixels and the first of them, for a failure message.
export function differences(got, want) {
  if (got.width !== want.width || got.height !== want.height) {
    return `${got.width} x ${got.height} instead of ${want.width} x ${want.height}`;
  }
  let count = 0;
  let first = '';
  for (let i = 0; i < want.rgba.length; i += 4) {
    if (got.rgba.compare(want.rgba, i, i + 4, i, i + 4) === 0) continue;
    if (count++ === 0) {
      const pixel = i / 4;
      first = ` first at (${pixel % want.width}, ${Math.floor(pixel / want.width)}):` +
        ` ${[...got.rgba.subarray(i, i + 3)]} instead of ${[...want.rgba.subarray(i, i + 3)]}`;
    }
  }
  return count === 0 ? '' : `${count} pixels differ,${first}`;
}

// From now on, the page keeps the fingerprint of every picture that reaches its canvas, read
// back from the canvas itself, and the animation frame it came in (`animationFrameNow`, where
// the page's frames are watched).
export async function fingerprintEveryPicture(page) {
  await page.evaluate(`window.fingerprint = ${fingerprint.toString()}`);
  await page.evaluate(() => {
    window.shownFingerprints = [];
    window.shownInFrames = [];
    korva.onPicture = (canvas) => {
      shownInFrames.push(window.animationFrameNow ?? null);
      const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      shownFingerprints.push(fingerprint(pixels));
    };
  });
}
