// The page's script: loads the program, starts the demo, or at index.html?play the cut with its music once the page
// has been clicked (index.html?play&song=URL plays the song at URL, a
// container or a song text, instead of the built-in one; a browser plays sound only after the user has done
// something), then runs one iteration of the program's frame loop per
// animation frame and shows how the program ended: "mornbrake ended with
// status N" beside the screen and data-exit-status="N" on the body.
//
// The program comes in two builds: mornbrake-simd.js and .wasm, with the
// fast forms of the effects and the synthesizer on WebAssembly SIMD, and
// mornbrake.js and .wasm with the plain forms only, for browsers without
// SIMD. The page loads the first where the browser validates a small SIMD
// module, the second otherwise; both draw and play the same bits.
//
// window.mornbrake tells a test, or a curious reader, what is going on:
//   build          'simd' or 'plain': the build loaded
//   program        'demo' or 'cut'
//   song, songError the URL of the song the cut plays, or why it could not
//   started        true once the program has been started
//   status         null while it runs, then its exit status
//   framesDrawn    frames drawn so far; step: step_counter
//   frameSteps()   the steps that had passed before each drawn frame
//   played()       the sound Web Audio has been given from the program's
//                  buffers so far: {frames, underrunFrames, left, right}
//                  (left and right are Float32Arrays), null without sound
//   iterations, busyMs, audioBusyMs, runningMs()
//                  the iterations run, the time spent in them and in the
//                  sound callback, and the time since the start (in ms)
//   frameBusyMs    the time spent in the iterations that drew a frame
//   measure(loop, count)
//                  runs one of the program's measured loops ('title',
//                  'frame' or 'copy', see web/page_measure.cpp) `count`
//                  times while the program runs and returns the
//                  milliseconds it took (null once it has ended)
'use strict';

const mornbrakePage = (() => {
  const running = -1;
  const programs = { demo: 0, cut: 1 };
  const query = new URLSearchParams(location.search);
  const wantsCut = query.has('play');
  const songUrl = wantsCut ? query.get('song') : null;
  // A function returning a v128 made by i8x16.splat: valid only where the
  // browser has WebAssembly SIMD.
  const simdProbe = new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,  // the header
    0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b,        // type () -> v128
    0x03, 0x02, 0x01, 0x00,                          // one function of it
    0x0a, 0x08, 0x01, 0x06, 0x00, 0x41, 0x00, 0xfd, 0x0f, 0x0b,  // i32.const 0, i8x16.splat
  ]);
  const build = typeof WebAssembly === 'object' && WebAssembly.validate(simdProbe) ? 'simd' : 'plain';
  const buildScript = build === 'simd' ? 'mornbrake-simd.js' : 'mornbrake.js';
  const measuredLoops = {
    title: '_mornbrake_measure_title', frame: '_mornbrake_measure_frame', copy: '_mornbrake_measure_copy',
  };

  let program = null;  // the loaded module
  let startedAt = 0;
  const state = {
    build,
    program: wantsCut ? 'cut' : 'demo',
    started: false,
    status: null,
    framesDrawn: 0,
    step: 0,
    iterations: 0,
    busyMs: 0,
    frameBusyMs: 0,
    get audioBusyMs() {
      return program && program.webAudioPlayed ? program.webAudioPlayed.busyMs : 0;
    },
    runningMs() {
      return state.started ? performance.now() - startedAt : 0;
    },
    frameSteps() {
      if (!program) return [];
      const kept = Math.min(state.framesDrawn, 1 << 16);
      const at = program._mornbrake_frame_steps() >> 2;
      return Array.from(program.HEAPU32.subarray(at, at + kept));
    },
    measure(loop, count) {
      if (!program || !state.started || state.status !== null || !(loop in measuredLoops)) return null;
      const before = performance.now();
      program[measuredLoops[loop]](count);
      return performance.now() - before;
    },
    played() {
      const played = program && program.webAudioPlayed;
      if (!played) return null;
      return {
        frames: played.frames,
        underrunFrames: played.underrunFrames,
        left: played.left.subarray(0, played.frames),
        right: played.right.subarray(0, played.frames),
      };
    },
  };
  window.mornbrake = state;

  function say(text) {
    document.getElementById('status').textContent = text;
  }

  function ended(status) {
    state.status = status;
    document.body.dataset.exitStatus = String(status);
    say(`mornbrake ended with status ${status}`);
  }

  function iterate() {
    const before = performance.now();
    const status = program._mornbrake_iterate();
    const busy = performance.now() - before;
    state.busyMs += busy;
    state.iterations += 1;
    const drawn = program._mornbrake_frames_drawn();
    if (drawn !== state.framesDrawn) state.frameBusyMs += busy;
    state.framesDrawn = drawn;
    state.step = program._mornbrake_step();
    if (status === running) {
      requestAnimationFrame(iterate);
    } else {
      ended(status);
    }
  }

  function start() {
    state.started = true;
    startedAt = performance.now();
    say(wantsCut ? 'the title with its music, then the sphere: any key ends it' : 'any key ends it');
    const status = program._mornbrake_start(programs[state.program]);
    state.step = program._mornbrake_step();
    if (status === running) {
      requestAnimationFrame(iterate);
    } else {
      ended(status);
    }
  }

  function offerStart() {
    const overlay = document.getElementById('start');
    const button = overlay.querySelector('button');
    if (state.songError) {
      say(`the built-in song plays instead: ${state.songError}`);
    } else {
      say('the title with its music, then the sphere');
    }
    overlay.hidden = false;
    button.focus();
    overlay.addEventListener('click', () => {
      overlay.hidden = true;
      button.blur();
      start();
    }, { once: true });
  }

  function linkOtherPage() {
    const link = document.getElementById('other-page');
    if (wantsCut) {
      link.href = location.pathname;
      link.textContent = 'the demo';
    }
  }

  // Hands the song at songUrl to the program; a song that cannot be had or
  // read leaves the built-in one, and the reason is shown.
  async function giveSong() {
    if (!songUrl) return;
    try {
      const response = await fetch(songUrl);
      if (!response.ok) throw new Error(`${songUrl}: ${response.status} ${response.statusText}`);
      const bytes = new Uint8Array(await response.arrayBuffer());
      const at = program._mornbrake_song_buffer(bytes.length);
      if (at === 0) throw new Error(`${songUrl}: ${bytes.length} bytes is no song's size`);
      program.HEAPU8.set(bytes, at);
      if (!program._mornbrake_use_song(bytes.length)) {
        const text = program._mornbrake_song_error();
        const end = program.HEAPU8.indexOf(0, text);
        throw new Error(new TextDecoder().decode(program.HEAPU8.subarray(text, end)));
      }
      state.song = songUrl;
    } catch (error) {
      state.songError = String(error.message || error);
    }
  }

  const page = {
    load() {
      const script = document.createElement('script');
      script.src = buildScript;
      script.onload = page.loaded;
      script.onerror = page.missing;
      document.body.appendChild(script);
    },
    loaded() {
      linkOtherPage();
      createMornbrake({
        print: (line) => console.log(line),
        printErr: (line) => console.warn(line),
      }).then(async (module) => {
        program = module;
        await giveSong();
        if (wantsCut) offerStart(); else start();
      }, (error) => {
        say(`mornbrake cannot run in this browser: ${error}`);
      });
    },
    missing() {
      linkOtherPage();
      say(`${buildScript} is missing beside this page: build it with scripts/build-web`);
    },
  };
  return page;
})();
mornbrakePage.load();
