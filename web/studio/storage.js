// The studio's keeping of the work, in the browser's localStorage: the text
// of every change, restored on load, and the last ten songs edited with the
// time of their last change, for the Recent list. A song opened (a file, an
// example, a link, one of Recent) becomes the song edited; one whose text is
// already kept is that one again, so reloads do not fill the list.
//
// Each song is kept under a key of its own (mornbrake-studio:song:ID), the
// list under mornbrake-studio:recent, newest first, [{id, time, title,
// kept}]; kept says whether the text was last downloaded or shared as it
// stands, so that the leave warning holds across reloads.
//
//   const store = createStore(say);
//   store.current()          the song edited last: {id, time, title, text}, or null
//   store.recent()           the list, newest first, each with its text
//   store.open(text)         the song edited from now on (as opened: kept)
//   store.save(text)         the song edited changed (every change)
//   store.kept(text)         the text was downloaded or shared
//   store.unsaved(text)      whether it changed since it was last opened,
//                            downloaded or shared
const prefix = 'mornbrake-studio:';
const listKey = `${prefix}recent`;
const mostSongs = 10;

// The first comment's words, else the first line that says something.
export function songTitle(text) {
  const lines = text.split('\n').map((line) => line.trim()).filter((line) => line);
  const comment = lines.find((line) => line.startsWith('#') && line.replace(/^#+\s*/, ''));
  const title = comment ? comment.replace(/^#+\s*/, '') : lines[0] || 'an empty song';
  return title.length > 48 ? `${title.slice(0, 47)}…` : title;
}

export function createStore(say) {
  let storage = null;
  try {
    storage = window.localStorage;
  } catch {
    storage = null;  // storage turned off: the work is not kept
  }
  let warned = false;
  let currentId = null;
  let keptText = null;

  function write(key, value) {
    if (!storage) return;
    try {
      storage.setItem(key, value);
    } catch (error) {
      if (!warned) say(`the browser would not keep the work (${error.name}): download it to keep it`);
      warned = true;
    }
  }

  function readList() {
    try {
      const list = JSON.parse(storage?.getItem(listKey) ?? '[]');
      return Array.isArray(list) ? list.filter((entry) => entry && typeof entry.id === 'string') : [];
    } catch {
      return [];
    }
  }

  const textOf = (id) => storage?.getItem(`${prefix}song:${id}`) ?? null;

  // Puts the entry first and drops what is past the tenth.
  function putFirst(entry) {
    const list = [entry, ...readList().filter((other) => other.id !== entry.id)];
    for (const gone of list.splice(mostSongs)) storage?.removeItem(`${prefix}song:${gone.id}`);
    write(listKey, JSON.stringify(list));
  }

  function recent() {
    return readList().map((entry) => ({ ...entry, text: textOf(entry.id) })).filter((entry) => entry.text !== null);
  }

  function current() {
    const [first] = recent();
    if (!first) return null;
    currentId = first.id;
    keptText = first.kept ? first.text : null;
    return first;
  }

  function save(text) {
    if (currentId === null) currentId = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}`;
    write(`${prefix}song:${currentId}`, text);
    putFirst({ id: currentId, time: Date.now(), title: songTitle(text), kept: text === keptText });
  }

  return {
    current,
    recent,
    open(text) {
      const same = recent().find((entry) => entry.text === text);
      currentId = same ? same.id : null;
      keptText = text;
      save(text);
    },
    save,
    kept(text) {
      keptText = text;
      save(text);
    },
    unsaved: (text) => text !== keptText,
  };
}
