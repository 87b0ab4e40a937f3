// The studio's keys, all in one place: one keydown listener on the page (in
// the capture phase, so that a key meant for the studio reaches it before
// the editor's own keymap), and the parts that want keys add a handler. A
// handler gets the event and where the focus is, and returns true when it
// took the key (the event then goes no further).
//
//   const keys = createKeys();
//   keys.add((event, focus) => ..., legend);
//     focus: 'editor' (the song text), 'control' (a button, a field, a
//     list) or 'page'; legend: [['Space', 'play / pause'], ...], shown with
//     every other handler's in the page's key legend (#keys-legend)
const $ = (id) => document.getElementById(id);

function focusOf(target) {
  if (!(target instanceof Element)) return 'page';
  if (target.closest('.cm-editor')) return 'editor';
  if (target.closest('button, input, select, textarea, a, summary, [contenteditable="true"]')) return 'control';
  return 'page';
}

export function createKeys() {
  const handlers = [];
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
  return {
    add(handler, legend = []) {
      handlers.push(handler);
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
