// Recordings carried in links: the page's address holding a whole recording after
// "#replay=" (as `korva --share` makes it, and as Copy link makes it here), read back into the
// recording's bytes, with a cut or damaged link said in one line. After the marker, in
// base64url: a form byte (1), the recording's length, its CRC-32 and the deflated stream's
// length (four bytes each, the highest first), then the recording raw-deflated.
(function () {
  'use strict';
  const MARKER = '#replay=';
  const FORM = 1;
  const HEADER = 13;
  // The largest recording the game reads from a file.
  const LARGEST = 64 * 1024 * 1024;
  const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
  const CUT_SHORT = 'korva: the replay link is cut short: copy the whole link';
  const DAMAGED = 'korva: the replay link is damaged: it is not one the game made';

  const VALUES = new Int16Array(128).fill(-1);
  for (let i = 0; i < ALPHABET.length; i++) VALUES[ALPHABET.charCodeAt(i)] = i;

  // The bytes of base64url text; bits of a byte cut in two are dropped, since the stream's own
  // length then tells the cut. Null for any other character.
  function bytesOf(text) {
    const bytes = new Uint8Array(Math.floor(text.length * 3 / 4));
    let group = 0;
    let bits = 0;
    let at = 0;
    for (let i = 0; i < text.length; i++) {
      const code = text.charCodeAt(i);
      const value = code < 128 ? VALUES[code] : -1;
      if (value < 0) return null;
      group = ((group << 6) | value) & 0xFFFFFF;
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        bytes[at++] = (group >> bits) & 0xFF;
      }
    }
    return bytes.subarray(0, at);
  }

  function textOf(bytes) {
    let text = '';
    let i = 0;
    for (; i + 3 <= bytes.length; i += 3) {
      const group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
      text += ALPHABET[group >> 18] + ALPHABET[(group >> 12) & 63] + ALPHABET[(group >> 6) & 63] +
        ALPHABET[group & 63];
    }
    if (bytes.length - i === 1) {
      text += ALPHABET[bytes[i] >> 2] + ALPHABET[(bytes[i] & 3) << 4];
    } else if (bytes.length - i === 2) {
      const group = (bytes[i] << 8) | bytes[i + 1];
      text += ALPHABET[group >> 10] + ALPHABET[(group >> 4) & 63] + ALPHABET[(group & 15) << 2];
    }
    return text;
  }

  // CRC-32 as zlib has it (the reflected polynomial 0xEDB88320).
  const CRC_TABLE = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    CRC_TABLE[n] = c >>> 0;
  }
  function crc32(bytes) {
    let crc = 0xFFFFFFFF;
    for (let i = 0; i < bytes.length; i++) crc = CRC_TABLE[(crc ^ bytes[i]) & 0xFF] ^ (crc >>> 8);
    return (crc ^ 0xFFFFFFFF) >>> 0;
  }

  const wordAt = (bytes, at) =>
    ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
  function putWord(bytes, at, word) {
    bytes[at] = word >>> 24;
    bytes[at + 1] = (word >>> 16) & 0xFF;
    bytes[at + 2] = (word >>> 8) & 0xFF;
    bytes[at + 3] = word & 0xFF;
  }

  // Exactly `size` bytes from a raw deflate stream, or null: it stops reading as soon as the
  // stream gives more, so no link can make the page take more memory than it says.
  async function inflate(stream, size) {
    const inflater = new DecompressionStream('deflate-raw');
    const writer = inflater.writable.getWriter();
    writer.write(stream).catch(() => {});
    writer.close().catch(() => {});
    const reader = inflater.readable.getReader();
    const out = new Uint8Array(size);
    let given = 0;
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        if (given + value.length > size) {
          reader.cancel().catch(() => {});
          return null;
        }
        out.set(value, given);
        given += value.length;
      }
    } catch (error) {
      return null;
    }
    return given === size ? out : null;
  }

  async function deflate(bytes) {
    const deflater = new CompressionStream('deflate-raw');
    const writer = deflater.writable.getWriter();
    writer.write(bytes);
    writer.close();
    return new Uint8Array(await new Response(deflater.readable).arrayBuffer());
  }

  // What a link (or the page's own address) holds: {bytes} of the recording, {refused: one
  // line}, or null when it holds no recording at all.
  async function recordingFromLink(link) {
    const marker = link.indexOf(MARKER);
    if (marker < 0) return null;
    const encoded = link.slice(marker + MARKER.length);
    if (encoded.length % 4 === 1) return { refused: CUT_SHORT };
    const payload = bytesOf(encoded);
    if (payload === null) return { refused: DAMAGED };
    if (payload.length < HEADER) return { refused: CUT_SHORT };
    if (payload[0] !== FORM) return { refused: DAMAGED };
    const size = wordAt(payload, 1);
    const crc = wordAt(payload, 5);
    const streamSize = wordAt(payload, 9);
    const stream = payload.subarray(HEADER);
    if (stream.length < streamSize) return { refused: CUT_SHORT };
    if (stream.length > streamSize || size === 0 || size > LARGEST) return { refused: DAMAGED };
    const bytes = await inflate(stream, size);
    if (bytes === null || crc32(bytes) !== crc) return { refused: DAMAGED };
    return { bytes };
  }

  // The link to `page` (an address without its own #) that holds the recording `bytes`.
  async function linkFor(page, bytes) {
    const stream = await deflate(bytes);
    const payload = new Uint8Array(HEADER + stream.length);
    payload[0] = FORM;
    putWord(payload, 1, bytes.length);
    putWord(payload, 5, crc32(bytes));
    putWord(payload, 9, stream.length);
    payload.set(stream, HEADER);
    return page + MARKER + textOf(payload);
  }

  // The page's own address, as a link's page: without its query's replay name and its #.
  function pageAddress(location) {
    return location.origin + location.pathname;
  }

  window.korvaLink = { MARKER, recordingFromLink, linkFor, pageAddress };
})();
