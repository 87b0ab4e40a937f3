// The studio's scopes, drawn on every animation frame: the oscilloscope of
// the last frames the worklet reported, the spectrum from the sound's
// AnalyserNode, the level meter with its clipping light, and the count of
// samples heard at full scale (kept in studio.clippedSamples).
//
//   const scopes = createScopes(studio);
//   scopes.take(samples)     the worklet's latest interleaved 16-bit frames
//   scopes.listen(analyser)  the AnalyserNode the sound goes through, once
//                            there is sound
//   scopes.start()           starts drawing
const $ = (id) => document.getElementById(id);

const scopeFrames = 4096;
const meterFrames = 1024;  // the latest frames the meter shows the peak of

export function createScopes(studio) {
  const scopeRing = new Int16Array(2 * scopeFrames);
  let scopeAt = 0;
  let clipUntil = 0;
  let analyser = null;

  function take(samples) {
    let clipped = 0;
    for (let i = 0; i < samples.length; ++i) {
      scopeRing[scopeAt] = samples[i];
      scopeAt = (scopeAt + 1) % scopeRing.length;
      if (samples[i] === 32767 || samples[i] === -32768) clipped += 1;
    }
    if (clipped) {
      studio.clippedSamples += clipped;
      clipUntil = performance.now() + 1000;
      $('clipping').textContent = `clipping: ${studio.clippedSamples} samples at full scale`;
    }
  }

  function draw() {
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
    requestAnimationFrame(draw);
  }

  return {
    take,
    listen(node) { analyser = node; },
    start() { requestAnimationFrame(draw); },
  };
}
