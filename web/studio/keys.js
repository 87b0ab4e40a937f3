// The studio's keys, all in one place: one keydown listener on the page (in
// the capture phase, so that a key meant for the studio reaches it before
// the editor's own keymap), one keyup listener, and the parts that want keys
// add a handler. A handler gets the event and where the focus is, and
// returns true when it took the key (the event then goes no further).
//
//   const keys = createKeys();
//   keys.add((event, focus) => ..., legend, { up, lost });
//     focus: 'editor' (the song text), 'field' (a text field or a list,
//     whose keys type or choose), 'control' (a button, a link), 'piano' (an
//     element marked data-keys="piano": the Piano button, which gives the
//     piano the keys) or 'page'; legend: [['Space', 'play / pause'], ...],
//     shown with every other handler's in the page's key legend
//     (#keys-legend); up(event): every key released, wherever the focus is
//     (a note started on the page ends when its key is let go in a field);
//     lost(): the page lost the keys (the window its focus), so that what
//     the keys held can be let go.
const $ = (id) => document.getElementById(id);

function focusOf(target) {
  if (!(target instanceof Element)) return 'page';
  if (target.closest('.cm-editor')) return 'editor';
  const marked = target.closest('[data-keys]');
  if (marked) return marked.dataset.keys;
  if (target.closest('input, select, textarea, [contenteditable="true"]')) return 'field';
  if (target.closest('button, a, summary')) return 'control';
  return 'page';
}

export function createKeys() {
  const handlers = [];
  const releases = [];
  const losses = [];
  const entries = [];
  document.addEventListener('keydown', (event) => {
    if (event.isComposing || event.defaultPrevented) return;
    const focus = focusOf(event.target);
    for (const handler of handlers) {
      if (handler(event, focus)) {
        event.preventDefault();
        event.stopPropagation();
        return;
      }
    }
  }, true);
  document.addEventListener('keyup', (event) => {
    for (const up of releases) up(event);
  }, true);
  window.addEventListener('blur', () => {
    for (const lost of losses) lost();
  });
  return {
    add(handler, legend = [], { up = null, lost = null } = {}) {
      handlers.push(handler);
      if (up) releases.push(up);
      if (lost) losses.push(lost);
      entries.push(...legend);
      const list = $('keys-legend');
      if (list) {
        list.replaceChildren(...entries.map(([key, what]) => {
          const item = document.createElement('li');
          const name = document.createElement('kbd');
          name.textContent = key;
          item.append(name, ` ${what}`);
          return item;
        }));
      }
    },
  };
}
