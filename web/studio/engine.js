// The studio's engine (studio-engine-simd.wasm or studio-engine.wasm, see
// engineBuild below) instantiated from its compiled module, with the few WASI
// calls it imports answered (it prints nothing and opens no file), and its
// exports wrapped for JavaScript. The page, the
// AudioWorklet and the checker's Worker use it, each with an instance of its
// own: const engine = instantiateEngine(module).
//
// engine.newSession() makes a music session of the instance's own, which
// plays the song read last (the worklet plays one).
//
// engine.constants holds the numbers the timing rests on, read from the
// engine once, as its C++ has them: sampleRate, blockFrames (the frames of a
// 5600-byte block), rowFrames (a row of a song without a tempo: a
// session's position and the clipping measure give its song's own as
// songRowFrames), rowsPerStep (the rows of a master step),
// mostSteps (the master steps a song can have), mostWavBlocks (the most
// blocks wav() renders) and mostRenderFrames (the most render() gives).

// The engine comes in two builds, as the page's program does (scripts/
// build-web): studio-engine-simd.wasm, the synthesizer's fast forms on
// WebAssembly SIMD, and studio-engine.wasm, its plain forms, for browsers
// without SIMD. Both give the same samples. engineBuild(search) says which
// this browser loads: 'simd' where it validates a SIMD instruction, unless
// the page's query (search) asks for the other with "plain"; engineFiles
// names their files.
export const engineFiles = Object.freeze({ simd: 'studio-engine-simd.wasm', plain: 'studio-engine.wasm' });

// A module whose one function returns i8x16.splat(0): valid only with SIMD.
const simdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 8, 1, 6, 0,
  65, 0, 253, 15, 11]);

export function engineBuild(search = '') {
  if (new URLSearchParams(search).has('plain')) return 'plain';
  return typeof WebAssembly === 'object' && WebAssembly.validate(simdProbe) ? 'simd' : 'plain';
}

// The transport's commands (session/transport.h, TransportKind), by number.
const transport = Object.freeze({
  playPause: 0, pause: 1, stepBack: 2, stepOn: 3, toTop: 4, seek: 5, loopStep: 6, loop: 7, loopOff: 8,
});

// The engine's table of constants, read once after it is instantiated.
function readConstants(memory, at) {
  const names = ['sampleRate', 'blockFrames', 'rowFrames', 'rowsPerStep', 'mostSteps', 'mostWavBlocks',
    'mostRenderFrames'];
  const count = new Int32Array(memory.buffer, at, 1)[0];
  if (count !== names.length + 1) throw new Error(`the studio engine has ${count} constants, not ${names.length + 1}`);
  const table = new Int32Array(memory.buffer, at, count);
  return Object.freeze(Object.fromEntries(names.map((name, i) => [name, table[i + 1]])));
}

export function instantiateEngine(module) {
  let memory = null;
  const nothing = () => 0;
  const imports = {
    env: { emscripten_notify_memory_growth: () => {}, __syscall_ftruncate64: () => -1 },
    wasi_snapshot_preview1: {
      proc_exit: () => { throw new Error('the studio engine stopped'); },
      fd_close: nothing, fd_read: nothing, fd_seek: nothing,
      // Takes nothing: the engine is built to print nothing.
      fd_write: (fd, iovs, count, written) => {
        const view = new DataView(memory.buffer);
        let total = 0;
        for (let i = 0; i < count; ++i) total += view.getUint32(iovs + 8 * i + 4, true);
        view.setUint32(written, total, true);
        return 0;
      },
    },
  };
  const instance = new WebAssembly.Instance(module, imports);
  const e = instance.exports;
  memory = e.memory;
  e._initialize();
  const bytes = () => new Uint8Array(memory.buffer);
  const text = (at, size) => {
    const all = bytes();
    const end = size === undefined ? all.indexOf(0, at) : at + size;
    return new TextDecoder().decode(all.slice(at, end));
  };
  const put = (data) => {
    const at = e.studio_buffer(data.length);
    if (at === 0) return false;
    bytes().set(data, at);
    return true;
  };
  const diagnostics = () => {
    const list = [];
    for (let i = 0, n = e.studio_diagnostic_count(); i < n; ++i) {
      list.push({
        line: e.studio_diagnostic_line(i), column: e.studio_diagnostic_column(i),
        error: e.studio_diagnostic_error(i) === 1, message: text(e.studio_diagnostic_message(i)),
      });
    }
    return list;
  };
  return {
    constants: readConstants(memory, e.studio_constants()),
    // Reads a song: {ok, diagnostics, container (a copy), error}.
    read(data, asContainer = false) {
      if (!put(data)) return { ok: false, error: `${data.length} bytes is too big for a song`, diagnostics: [] };
      const ok = e.studio_read(data.length, asContainer ? 1 : 0) === 1;
      return {
        ok, diagnostics: diagnostics(), error: ok ? null : text(e.studio_error()),
        container: ok ? bytes().slice(e.studio_song_bytes(), e.studio_song_bytes() + e.studio_song_size()) : null,
      };
    },
    readBuiltin() {
      const ok = e.studio_builtin() === 1;
      return { ok, diagnostics: diagnostics(), container: bytes().slice(e.studio_song_bytes(), e.studio_song_bytes() + e.studio_song_size()) };
    },
    // The song read last, written out as text.
    songText() {
      const at = e.studio_text();
      return text(at, e.studio_text_size());
    },
    // The lines each row of the song read runs, row by row from its top.
    rowLines(most) {
      const rows = e.studio_rows(most);
      const starts = new Int32Array(memory.buffer, e.studio_row_starts(), rows + 1).slice();
      const lines = new Int32Array(memory.buffer, e.studio_row_lines(), starts[rows]).slice();
      const table = [];
      for (let r = 0; r < rows; ++r) table.push(Array.from(lines.subarray(starts[r], starts[r + 1])));
      return table;
    },
    // How loud the song read plays: one pass and tailFrames more rendered.
    clipping(tailFrames) {
      const c = new Int32Array(memory.buffer, e.studio_clipping(tailFrames), 7);
      const whole = (i) => (c[2 * i] >>> 0) + c[2 * i + 1] * 4294967296;
      return { clippedSamples: whole(0), firstClippedFrame: whole(1), frames: whole(2), songRowFrames: c[6] };
    },
    // A WAV of the song read, `blocks` blocks of 5600 bytes from its top.
    wav(blocks) {
      const at = e.studio_wav(blocks);
      if (at === 0) return null;
      return bytes().slice(at, at + e.studio_wav_size());
    },
    // Every event of the song text, as `song events` lists them:
    // [{name, argument, what}].
    events() {
      return text(e.studio_events()).split('\n').filter((line) => line).map((line) => {
        const [name, argument, what] = line.split('\t');
        return { name, argument, what };
      });
    },
    // A Standard MIDI File made into a song text, as `song import` makes it:
    // {ok, text, error}.
    midiImport(data) {
      if (!put(data)) return { ok: false, error: `${data.length} bytes is too big for a MIDI file` };
      const ok = e.studio_midi_import(data.length) === 1;
      return ok ? { ok, text: text(e.studio_text_written(), e.studio_text_size()) } : { ok, error: text(e.studio_error()) };
    },
    // The song read as a Standard MIDI File, as `song export` writes it.
    midiExport() {
      const at = e.studio_midi_export();
      return bytes().slice(at, at + e.studio_midi_size());
    },
    // A session of its own (the engine's sessions are values: any number
    // may play in one instance), with the transport's commands.
    newSession() {
      const at = e.studio_session_create();
      if (at === 0) throw new Error('the studio engine has no memory for another session');
      const command = (kind, step = 0, row = 0, last = 0, paused = 0) => e.studio_command(at, kind, step, row, last, paused);
      const outcome = (bits) => {
        const [step, row] = new Int32Array(memory.buffer, e.studio_sought(), 2);
        return { sought: (bits & 1) !== 0, pastEnd: (bits & 2) !== 0, looping: (bits & 4) !== 0, step, row };
      };
      return {
        // Starts it on the song read last (or the built-in one).
        start(looping) { e.studio_start(at, looping ? 1 : 0); },
        // Puts a container in play from the next row; false when it is none.
        replace(container) { return put(container) && e.studio_replace(at, container.length) === 1; },
        // Each command answers its outcome: {sought, pastEnd, looping, step,
        // row} (where it sought to). A seek leaves its way to seekAdvance.
        seek(step, row) { return outcome(command(transport.seek, step, row)); },
        stepBack() { return outcome(command(transport.stepBack)); },
        stepOn() { return outcome(command(transport.stepOn)); },
        toTop() { return outcome(command(transport.toTop)); },
        loopStep() { return outcome(command(transport.loopStep)); },
        loop(first, last) { command(transport.loop, first, 0, last); },
        loopOff() { command(transport.loopOff); },
        pause(paused) { command(transport.pause, 0, 0, 0, paused ? 1 : 0); },
        // At most `blocks` blocks of an unfinished seek's way: the blocks
        // rendered. seeking() is true while some are left; render() renders
        // them all before its frames.
        seekAdvance(blocks) { return e.studio_seek_advance(at, blocks); },
        seeking() { return e.studio_seeking(at) === 1; },
        // `frames` of silence, where render() puts its frames (for live play
        // to mix into while a seek's way is rendered).
        silence(frames) { return new Int16Array(memory.buffer, e.studio_silence(frames), 2 * frames); },
        // The next frames as interleaved 16-bit stereo; a view into the engine.
        render(frames) {
          const from = e.studio_render(at, frames);
          return new Int16Array(memory.buffer, from, 2 * frames);
        },
        position() {
          const p = new Int32Array(memory.buffer, e.studio_position(at), 9);
          return {
            step: p[0], row: p[1], frames: (p[2] >>> 0) + p[3] * 4294967296,
            ended: p[4] === 1, paused: p[5] === 1, looping: p[6] === 1, rowFrames: p[7],
            songRowFrames: p[8],
          };
        },
        destroy() { e.studio_session_destroy(at); },
        // An instrument beside the session (studio_live.cpp), played by MIDI
        // messages: take(bytes) gives the byte-code event played, or null;
        // mix(samples) adds its sound into what render() gave.
        newLive() {
          const live = e.studio_live_create();
          if (live === 0) throw new Error('the studio engine has no memory for live play');
          return {
            take(message) {
              if (message.length < 1 || message.length > 16) return null;
              bytes().set(message, e.studio_live_message());
              const length = e.studio_live_take(live, at, message.length);
              return length === 0 ? null : Array.from(bytes().subarray(e.studio_live_event(), e.studio_live_event() + length));
            },
            sounding() { return e.studio_live_sounding(live); },
            mix(samples) { e.studio_live_mix(live, samples.byteOffset, samples.length / 2); },
            destroy() { e.studio_live_destroy(live); },
          };
        },
      };
    },
    // The song of `data` (a text or a container) with the events played,
    // [{songFrame, event}], recorded into it: {ok, text, notes, farthestMs,
    // merged, dropped, why}.
    record(data, played) {
      const room = e.studio_record_events(played.length);
      if (room === 0 || !put(data)) return { ok: false, why: 'too much to record' };
      const view = new DataView(memory.buffer);
      played.forEach(({ songFrame, event }, i) => {
        const at = room + 16 * i;
        view.setUint32(at, songFrame % 4294967296, true);
        view.setInt32(at + 4, Math.floor(songFrame / 4294967296), true);
        view.setUint8(at + 8, event.length);
        bytes().set(event, at + 9);
      });
      const ok = e.studio_record(data.length, played.length) === 1;
      const why = text(e.studio_record_why());
      if (!ok) return { ok, why };
      const s = new Int32Array(memory.buffer, e.studio_record_summary(), 4);
      return {
        ok, text: text(e.studio_record_text(), e.studio_record_text_size()),
        notes: s[0], farthestMs: s[1] / 1000, merged: s[2], dropped: s[3], why,
      };
    },
  };
}
