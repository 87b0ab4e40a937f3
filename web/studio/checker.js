// The studio's clipping check, in a Worker of its own so that rendering a
// whole pass of the song never holds up typing: the page sends the compiled
// engine once ({module}), then each container that built ({id, container});
// the worker answers {id, clippedSamples, firstClippedFrame, frames}.
import { instantiateEngine } from './engine.js';

let engine = null;

self.onmessage = (event) => {
  const { module, id, container } = event.data;
  if (module) {
    engine = instantiateEngine(module);
    return;
  }
  if (!engine || !engine.read(container, true).ok) {
    self.postMessage({ id, clippedSamples: 0, firstClippedFrame: -1, frames: 0 });
    return;
  }
  // A second after the song's last row: its tails.
  self.postMessage({ id, ...engine.clipping(engine.constants.sampleRate) });
};
