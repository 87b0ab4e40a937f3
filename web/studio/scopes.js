// The studio's scopes: the oscilloscope of the last frames the worklet
// reported, the spectrum from the sound's AnalyserNode, the level meter with
// its clipping light, and the count of samples heard at full scale (kept in
// studio.clippedSamples, counted by the worklet). They are drawn on animation
// frames that have new frames to show, only while the sound plays, the page
// is shown and the scopes are on the screen (an IntersectionObserver watches
// them); otherwise nothing is drawn, and the worklet is told that nobody
// wants its samples.
//
//   const scopes = createScopes(studio);
//   scopes.take(samples)     the worklet's latest interleaved 16-bit frames
//   scopes.heard(clipped)    the worklet's count of samples at full scale
//   scopes.listen(analyser)  the AnalyserNode the sound goes through, once
//                            there is sound
//   scopes.playing(on)       whether the sound plays
//   scopes.wanted(tell)      tell(on) is called whenever drawing starts or
//                            stops; scopes.drawing() says whether it draws
//   scopes.start()           draws once, then as said above
const $ = (id) => document.getElementById(id);

const scopeFrames = 4096;
const meterFrames = 1024;  // the latest frames the meter shows the peak of

export function createScopes(studio) {
  const scopeRing = new Int16Array(2 * scopeFrames);
  let scopeAt = 0;
  let clipUntil = 0;
  let analyser = null;

  let playing = false;
  let onScreen = false;
  let drawing = false;
  let frame = null;  // the animation frame asked for
  let tell = () => {};

  let fresh = true;  // frames came since the last drawing

  function take(samples) {
    fresh = true;
    for (let i = 0; i < samples.length; ++i) {
      scopeRing[scopeAt] = samples[i];
      scopeAt = (scopeAt + 1) % scopeRing.length;
    }
  }

  function heard(clipped) {
    if (clipped === undefined || clipped <= studio.clippedSamples) return;
    studio.clippedSamples = clipped;
    clipUntil = performance.now() + 1000;
    $('clipping').textContent = `clipping: ${studio.clippedSamples} samples at full scale`;
  }

  function update() {
    const on = playing && onScreen && document.visibilityState === 'visible';
    if (on === drawing) return;
    drawing = on;
    tell(on);
    if (on && frame === null) frame = requestAnimationFrame(draw);
    if (!on && frame !== null) {
      cancelAnimationFrame(frame);
      frame = null;
    }
  }

  function draw() {
    frame = drawing ? requestAnimationFrame(draw) : null;
    // An animation frame with no new frames to show draws nothing.
    if (!fresh) return;
    fresh = false;
    studio.scopesDrawn += 1;
    const scope = $('scope').getContext('2d');
    const { width, height } = scope.canvas;
    scope.fillStyle = '#000';
    scope.fillRect(0, 0, width, height);
    for (const [channel, colour] of [[0, '#6cf'], [1, '#fc6']]) {
      scope.strokeStyle = colour;
      scope.beginPath();
      for (let x = 0; x < width; ++x) {
        const frame = Math.floor(x * scopeFrames / width);
        const value = scopeRing[(scopeAt + 2 * frame + channel) % scopeRing.length];
        const y = height / 2 - value / 32768 * height / 2;
        if (x === 0) scope.moveTo(x, y); else scope.lineTo(x, y);
      }
      scope.stroke();
    }
    const spectrum = $('spectrum').getContext('2d');
    spectrum.fillStyle = '#000';
    spectrum.fillRect(0, 0, width, height);
    if (analyser) {
      const bins = new Uint8Array(analyser.frequencyBinCount);
      analyser.getByteFrequencyData(bins);
      spectrum.fillStyle = '#8d8';
      for (let x = 0; x < width; ++x) {
        // A logarithmic frequency axis from about 20 Hz.
        const bin = Math.min(bins.length - 1, Math.floor(Math.pow(bins.length, x / width)));
        const h = bins[bin] / 255 * height;
        spectrum.fillRect(x, height - h, 1, h);
      }
    }
    const meter = $('meter').getContext('2d');
    meter.fillStyle = '#000';
    meter.fillRect(0, 0, width, 24);
    for (const channel of [0, 1]) {
      let peak = 0;
      for (let f = scopeFrames - meterFrames; f < scopeFrames; ++f) {
        peak = Math.max(peak, Math.abs(scopeRing[(scopeAt + 2 * f + channel) % scopeRing.length]));
      }
      meter.fillStyle = peak >= 32767 ? '#f33' : peak > 26000 ? '#fc3' : '#3c3';
      meter.fillRect(0, channel * 12 + 1, peak / 32768 * (width - 30), 10);
    }
    meter.fillStyle = performance.now() < clipUntil ? '#f33' : '#411';
    meter.fillRect(width - 26, 1, 24, 22);
  }

  return {
    take,
    heard,
    listen(node) { analyser = node; },
    playing(on) {
      playing = on;
      update();
    },
    wanted(callback) { tell = callback; },
    drawing: () => drawing,
    start() {
      frame = requestAnimationFrame(draw);
      const sound = $('scope').closest('fieldset');
      new IntersectionObserver((entries) => {
        onScreen = entries.at(-1).isIntersecting;
        update();
      }).observe(sound);
      document.addEventListener('visibilitychange', update);
    },
  };
}
