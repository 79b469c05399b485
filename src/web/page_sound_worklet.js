// The page's sound on the browser's audio thread: plays the blocks of samples the game hands
// over ahead of need, each at the frame it was made for. The game runs on the page's own
// thread, which a busy browser holds up now and then; the audio thread is never held up by it.
class KorvaTones extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];      // blocks to play, in order: {at: their first frame, samples, begun}
    this.shift = 0;       // how much later than their frames the blocks now play
    this.streamEnd = 0;   // the frame after the last block's, as it was made
    this.tapping = false; // the tests' tap: every quantum that is not silent goes back
    this.sounding = false;
    this.next = currentFrame; // the first frame of the next quantum to make
    this.ran = false;         // whether process() has been called yet
    this.port.onmessage = (event) => this.take(event.data);
  }

  take(message) {
    if (message.samples) {
      this.place(message.frame, message.samples);
    } else if ('tap' in message) {
      this.tapping = message.tap;
    } else if (message.flush) {
      this.queue = [];
      this.shift = 0;
    }
  }

  // At its frame, or as soon as possible when that has passed (never over what is still to
  // play); a block that goes on from the one before stays behind it, so a tone the game asked
  // for late still follows its predecessor, and only its lateness is lost. The silence a block
  // begins with is kept whole even when late: it is the lead that lets the tones after it
  // arrive before they are due.
  place(frame, samples) {
    const goesOn = frame === this.streamEnd;
    this.streamEnd = frame + samples.length;
    const last = this.queue.at(-1);
    const next = Math.max(this.next, currentFrame);
    const free = last ? Math.max(last.at + last.samples.length, next) : next;
    const at = Math.max(goesOn ? frame + this.shift : frame, free);
    this.shift = at - frame;
    this.queue.push({ at: at, samples: samples, begun: false });
  }

  process(inputs, outputs) {
    const output = outputs[0][0];
    const start = currentFrame;
    const end = start + output.length;
    const expected = this.ran ? this.next : null;
    this.ran = true;
    this.next = end;
    output.fill(0);
    // What should have played before this quantum and did not (a block placed before this
    // node's first quantum; quanta the browser skipped while its audio thread was starved)
    // plays from now, it and all after it later by as much: late, but none of it lost.
    const first = this.queue[0];
    if (first) {
      const due = expected === null ? first.at : Math.max(first.at, expected);
      if (due < start) {
        for (const block of this.queue) block.at += start - due;
        this.shift += start - due;
      }
    }
    let heard = false;
    while (this.queue.length > 0) {
      const block = this.queue[0];
      const blockEnd = block.at + block.samples.length;
      if (block.at >= end) break;
      const from = Math.max(block.at, start);
      const until = Math.min(blockEnd, end);
      block.begun = true;
      for (let frame = from; frame < until; frame++) {
        const sample = block.samples[frame - block.at];
        output[frame - start] = sample;
        if (sample !== 0) heard = true;
      }
      if (blockEnd > end) break;
      this.queue.shift();
    }
    if (this.queue.length === 0) this.shift = 0;
    // The first sound after a silence is told, so the page can see how soon a tone sounded.
    if (heard && !this.sounding) this.port.postMessage({ sounded: start });
    if (heard) this.sounding = true;
    else if (this.queue.length === 0) this.sounding = false;
    if (heard && this.tapping) this.port.postMessage({ tap: start, samples: output.slice() });
    return true;
  }
}

registerProcessor('korva-tones', KorvaTones);
